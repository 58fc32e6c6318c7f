# The css-parsing-tests conformance runner: one program over every file of
# the published suite (see conformance/main.cpp). The test does not set
# CSS_PARSING_TESTS_DIR: the program falls back to the shared test data.
find_package(nlohmann_json 3 QUIET)
set(_css_conf_dir ${ORVELLE_ROOT}/${T_DIR}/conformance)
add_executable(css_conformance ${_css_conf_dir}/main.cpp ${_css_conf_dir}/conformance.cpp)
target_include_directories(css_conformance PRIVATE ${ORVELLE_ROOT} ${ORVELLE_ROOT}/tests
                           ${ORVELLE_ROOT}/${T_DIR})
target_link_libraries(css_conformance PRIVATE ${libs})
target_compile_definitions(css_conformance PRIVATE
  ORVELLE_SOURCE_DIR="${ORVELLE_ROOT}"
  ORVELLE_TESTDATA_DIR="${ORVELLE_ROOT}/../shared/testdata"
  ORVELLE_CSS_DEVIATIONS="${_css_conf_dir}/deviations.txt")
add_test(NAME css_syntax_conformance COMMAND css_conformance)
set_tests_properties(css_syntax_conformance PROPERTIES LABELS ${T_LABEL} SKIP_RETURN_CODE 77)

# The adapter's own tests feed it the formats whose files the suite copy may
# lack.
target_sources(${exe} PRIVATE ${_css_conf_dir}/conformance.cpp)
target_include_directories(${exe} PRIVATE ${ORVELLE_ROOT}/${T_DIR})
foreach(_lib nlohmann_json::nlohmann_json)
  if(TARGET ${_lib})
    target_link_libraries(css_conformance PRIVATE ${_lib})
  endif()
endforeach()
