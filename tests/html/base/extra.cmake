# line_break_table_current: the checked-in line-breaking table matches a
# fresh run of its generator over the Unicode data (skipped without it).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_test(NAME line_break_table_current
           COMMAND ${Python3_EXECUTABLE} ${ORVELLE_ROOT}/html/base/make_line_break_table.py --check)
  set_tests_properties(line_break_table_current PROPERTIES LABELS ${T_LABEL})
  orvelle_test_data_program(line_break_table_current)
endif()
