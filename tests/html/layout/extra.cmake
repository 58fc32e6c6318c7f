# reference_goldens_current (label browser, opt-in with
# -DORVELLE_BROWSER_TESTS=ON, needs Debian's chromium and python3-fonttools):
# makes the Chromium reference boxes of reference/ afresh and compares them
# with the committed golden/ files.
option(ORVELLE_BROWSER_TESTS "Add the tests that run headless Chromium" OFF)
if(ORVELLE_BROWSER_TESTS)
  add_test(NAME reference_goldens_current
           COMMAND ${ORVELLE_ROOT}/${T_DIR}/reference/make_goldens.sh --check)
  set_tests_properties(reference_goldens_current PROPERTIES LABELS browser TIMEOUT 600)
endif()
