# The window tests drive real widgets offscreen with the QTest helpers.
foreach(p IN LISTS programs)
  target_link_libraries(${p} PRIVATE Qt6::Test)
endforeach()

# The program tests run the built program and the screenshot tool.
add_dependencies(${exe} orvelle orvelle_screenshot)
target_compile_definitions(${exe} PRIVATE
  ORVELLE_PROGRAM="$<TARGET_FILE:orvelle>"
  ORVELLE_SCREENSHOT_TOOL="$<TARGET_FILE:orvelle_screenshot>")
