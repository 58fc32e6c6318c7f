# The tree tests drive real widgets offscreen and use the QTest helpers.
foreach(t IN LISTS tests)
  get_filename_component(stem ${t} NAME_WE)
  target_link_libraries(${T_LABEL}_${stem} PRIVATE Qt6::Test)
endforeach()

# One program runs once more at twice the scale.
if(TARGET tree_tree_scaled_test)
  add_test(NAME ArborScaled.AtScaleFactor2 COMMAND tree_tree_scaled_test)
  set_tests_properties(ArborScaled.AtScaleFactor2 PROPERTIES
    LABELS tree ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")
endif()
