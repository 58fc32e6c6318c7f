# paint_reference: renders the documents of tests/html/paint/reference with
# html_render and compares them with the browser's pictures beside them.
add_executable(paint_reference ${ORVELLE_ROOT}/tests/html/paint/reference/paint_reference.cpp)
target_link_libraries(paint_reference PRIVATE Qt6::Core Qt6::Gui)
add_dependencies(paint_reference html_render)
add_test(NAME paint_reference
         COMMAND paint_reference --render $<TARGET_FILE:html_render>
                 --dir ${ORVELLE_ROOT}/tests/html/paint/reference
                 --out ${CMAKE_BINARY_DIR}/paint_reference)
set_tests_properties(paint_reference PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${T_ENV}")

# The view widget tests drive a real widget offscreen with the QTest helpers;
# the scaled cases run once more at twice the scale.
target_link_libraries(${exe} PRIVATE Qt6::Test)
add_test(NAME HtmlViewWidgetScaled.AtScaleFactor2
         COMMAND ${exe} --gtest_filter=HtmlViewWidgetScaled.*)
set_tests_properties(HtmlViewWidgetScaled.AtScaleFactor2 PROPERTIES
  LABELS ${T_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")
