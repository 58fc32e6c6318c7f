# The dialog tests type into real widgets offscreen with the QTest helpers.
foreach(p IN LISTS programs)
  target_link_libraries(${p} PRIVATE Qt6::Test)
  target_compile_definitions(${p} PRIVATE
                             ORVELLE_TEST_PROJECT_VERSION="${PROJECT_VERSION}")
endforeach()
