# The view tests drive real widgets offscreen with the QTest helpers.
foreach(t IN LISTS tests)
  get_filename_component(stem ${t} NAME_WE)
  target_link_libraries(${T_LABEL}_${stem} PRIVATE Qt6::Test)
endforeach()

# The grade badge once more at twice the scale: it must be drawn in device
# pixels, not stretched.
if(TARGET ui_table_view_test)
  add_test(NAME TableViewBadge.AtScaleFactor2
           COMMAND ui_table_view_test --gtest_filter=TableViewBadge.*)
  set_tests_properties(TableViewBadge.AtScaleFactor2 PROPERTIES
    LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVELLE_UI_TEST_SCALE_FACTOR=2")
endif()
