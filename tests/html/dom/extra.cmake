# html5lib_conformance: runs the html5lib tokenizer and tree-construction
# files against the parser, with the known deviations listed beside it.
# named_entities_table_current: the checked-in entity table matches a fresh
# run of its generator over the same data.

set(_h5_dir ${ORVELLE_ROOT}/${T_DIR}/html5lib)
file(GLOB _h5_sources CONFIGURE_DEPENDS ${_h5_dir}/*.cpp)
find_package(nlohmann_json 3 REQUIRED)
add_executable(html5lib_conformance ${_h5_sources})
target_include_directories(html5lib_conformance PRIVATE ${ORVELLE_ROOT} ${ORVELLE_ROOT}/tests)
target_link_libraries(html5lib_conformance PRIVATE ${libs} nlohmann_json::nlohmann_json)
target_compile_definitions(html5lib_conformance PRIVATE
  ORVELLE_TESTDATA_DIR="${ORVELLE_ROOT}/../shared/testdata"
  ORVELLE_HTML5LIB_DEVIATIONS="${_h5_dir}/deviations.txt")
add_test(NAME html5lib_conformance COMMAND html5lib_conformance)
set_tests_properties(html5lib_conformance PROPERTIES LABELS ${T_LABEL})
orvelle_test_data_program(html5lib_conformance)

find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_test(NAME named_entities_table_current
           COMMAND ${Python3_EXECUTABLE} ${ORVELLE_ROOT}/html/dom/make_named_entities.py --check)
  set_tests_properties(named_entities_table_current PROPERTIES LABELS ${T_LABEL})
  orvelle_test_data_program(named_entities_table_current)
endif()
