# The window tests drive real widgets offscreen with the QTest helpers.
foreach(p IN LISTS programs)
  target_link_libraries(${p} PRIVATE Qt6::Test)
endforeach()

# The program tests run the built program and the screenshot tool.
add_dependencies(${exe} orvelle orvelle_screenshot)
target_compile_definitions(${exe} PRIVATE
  ORVELLE_PROGRAM="$<TARGET_FILE:orvelle>"
  ORVELLE_SCREENSHOT_TOOL="$<TARGET_FILE:orvelle_screenshot>")

# The CJK window test once more in Chinese (Simplified), in a process of its
# own: Qt keeps the fonts it made for a family's first fallback list.
add_test(NAME TranslatedWindowTest.ChineseSimplified
         COMMAND ${exe} --gtest_filter=TranslatedWindowTest.CjkLanguageIsDrawnWithItsOwnFace)
set_tests_properties(TranslatedWindowTest.ChineseSimplified PROPERTIES
  LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVELLE_TEST_CJK_LANGUAGE=Chinese (Simplified)")
