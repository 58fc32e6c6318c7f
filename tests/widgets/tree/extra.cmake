# The tree tests drive real widgets offscreen and use the QTest helpers.
foreach(p IN LISTS programs)
  target_link_libraries(${p} PRIVATE Qt6::Test)
endforeach()

# The scaled cases run once more at twice the scale.
add_test(NAME ArborScaled.AtScaleFactor2 COMMAND ${exe} --gtest_filter=ArborScaled.*)
set_tests_properties(ArborScaled.AtScaleFactor2 PROPERTIES
  LABELS tree ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")
