# The view tests drive real widgets offscreen with the QTest helpers.
foreach(p IN LISTS programs)
  target_link_libraries(${p} PRIVATE Qt6::Test)
endforeach()

# The grade badge once more at twice the scale: it must be drawn in device
# pixels, not stretched.
add_test(NAME TableViewBadge.AtScaleFactor2
         COMMAND ${exe} --gtest_filter=TableViewBadge.*)
set_tests_properties(TableViewBadge.AtScaleFactor2 PROPERTIES
  LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVELLE_UI_TEST_SCALE_FACTOR=2")

# The detail panel's end-to-end tests check hosts against a loopback
# openssl s_server, and a loopback port that refuses, with the check thread's
# own support.
target_sources(${exe} PRIVATE
  ${ORVELLE_ROOT}/tests/core/check/support/check_support.cpp
  ${ORVELLE_ROOT}/tests/security/tls/support/test_pki.cpp
  ${ORVELLE_ROOT}/tests/security/tls/support/peer_process.cpp
  ${ORVELLE_ROOT}/tests/security/tls/transport/support/loopback.cpp
  ${ORVELLE_ROOT}/tests/security/support/test_folders.cpp
  ${ORVELLE_ROOT}/tests/security/support/test_pki_files.cpp
  ${ORVELLE_ROOT}/tests/security/support/test_programs.cpp)
target_include_directories(${exe} PRIVATE
  ${ORVELLE_ROOT}/tests/core/check ${ORVELLE_ROOT}/tests/security/tls/support)

# The notification's focus test needs a real X server: the program runs once
# more under xvfb-run (with its own server number) for that test alone. On the
# offscreen platform the test skips itself with a message.
find_program(ORVELLE_XVFB_RUN xvfb-run)
if(ORVELLE_XVFB_RUN)
  add_test(NAME NotificationFocus.UnderXvfb
           COMMAND ${ORVELLE_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   $<TARGET_FILE:${exe}> --gtest_filter=NotificationFocus.*)
  set_tests_properties(NotificationFocus.UnderXvfb PROPERTIES
    LABELS ui TIMEOUT 120 RESOURCE_LOCK xvfb_run ENVIRONMENT
    "QT_QPA_PLATFORM=xcb;LSAN_OPTIONS=suppressions=${ORVELLE_ROOT}/tests/ui/views/xvfb_lsan.supp")
endif()
