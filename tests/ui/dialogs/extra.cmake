# The dialog tests type into real widgets offscreen with the QTest helpers.
foreach(t IN LISTS tests)
  get_filename_component(stem ${t} NAME_WE)
  target_link_libraries(${T_LABEL}_${stem} PRIVATE Qt6::Test)
  target_compile_definitions(${T_LABEL}_${stem} PRIVATE
                             ORVELLE_TEST_PROJECT_VERSION="${PROJECT_VERSION}")
endforeach()
