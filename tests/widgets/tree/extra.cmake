# The tree tests drive real widgets offscreen and use the QTest helpers.
foreach(p IN LISTS programs)
  target_link_libraries(${p} PRIVATE Qt6::Test)
endforeach()

# The scaled cases run once more at twice the scale.
add_test(NAME ArborScaled.AtScaleFactor2 COMMAND ${exe} --gtest_filter=ArborScaled.*)
set_tests_properties(ArborScaled.AtScaleFactor2 PROPERTIES
  LABELS tree ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")

# The screen cases run once more on three offscreen screens: one plain, one
# of device pixel ratio 2 and one of logical resolution 192. Qt's own
# scaling is off so that the logical resolution reaches the widgets.
add_test(NAME ArborScreens.OnThreeScreens COMMAND ${exe} --gtest_filter=ArborScreens.*)
set_tests_properties(ArborScreens.OnThreeScreens PROPERTIES
  LABELS tree ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${ORVELLE_ROOT}/tests/widgets/tree/support/three_screens.json;QT_ENABLE_HIGHDPI_SCALING=0")
