# The window tests drive real widgets offscreen with the QTest helpers.
foreach(p IN LISTS programs)
  target_link_libraries(${p} PRIVATE Qt6::Test)
endforeach()

# The host commands' rounds check against a loopback port that refuses.
target_sources(${exe} PRIVATE ${ORVELLE_ROOT}/tests/security/tls/transport/support/loopback.cpp)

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

# The window's keys once more on the desktops' own key bindings: Qt expands
# a standard key (Delete, Refresh, ...) by the desktop's keyboard scheme,
# which the offscreen platform does not have. Each run is a program of its
# own on the X11 platform under xvfb-run (with its own server number), with
# the generic X11, the KDE and the GNOME theme.
find_program(ORVELLE_XVFB_RUN xvfb-run)
if(ORVELLE_XVFB_RUN)
  foreach(theme generic kde gnome)
    add_test(NAME MainWindowShortcuts.DesktopKeys.${theme}
             COMMAND ${ORVELLE_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                     $<TARGET_FILE:${exe}> --gtest_filter=MainWindowShortcuts.*)
    # One X server starts at a time: xvfb-run -a picks the first free
    # number, and two started together may pick the same one.
    set_tests_properties(MainWindowShortcuts.DesktopKeys.${theme} PROPERTIES
      LABELS ui TIMEOUT 120 RESOURCE_LOCK xvfb_run ENVIRONMENT
      "QT_QPA_PLATFORM=xcb;QT_QPA_PLATFORMTHEME=${theme};KDE_SESSION_VERSION=5;ORVELLE_TEST_DESKTOP_KEYS=1;LSAN_OPTIONS=suppressions=${ORVELLE_ROOT}/tests/ui/views/xvfb_lsan.supp")
  endforeach()
endif()
