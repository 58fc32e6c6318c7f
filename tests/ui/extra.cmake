# The window tests drive real widgets offscreen with the QTest helpers.
foreach(t IN LISTS tests)
  get_filename_component(stem ${t} NAME_WE)
  target_link_libraries(${T_LABEL}_${stem} PRIVATE Qt6::Test)
endforeach()

# The program tests run the built program and the screenshot tool.
if(TARGET ui_program_test)
  add_dependencies(ui_program_test orvelle orvelle_screenshot)
  target_compile_definitions(ui_program_test PRIVATE
    ORVELLE_PROGRAM="$<TARGET_FILE:orvelle>"
    ORVELLE_SCREENSHOT_TOOL="$<TARGET_FILE:orvelle_screenshot>")
endif()
