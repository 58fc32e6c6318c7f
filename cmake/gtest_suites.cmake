# Run by CTest before the tests (see orvelle_gtest_suites in orvelle.cmake):
# lists the cases of one GoogleTest program and adds one CTest test per test
# suite, which runs that suite's cases in one process, and one test that runs
# the whole program shuffled (below). The list is made again only when the
# program is newer than it.
#
# Input variables: CMAKE_PROGRAM, PROGRAM, LIST_FILE, WORKING_DIRECTORY, LABEL, TIMEOUT,
# WHOLE_SHARDS (the number of parts of the whole run, 1 or more), ENVIRONMENT
# (a list of NAME=VALUE), GIT_PROGRAM (empty when git was not found) and
# SOURCE_DIR (the checkout).

set(_env "${ENVIRONMENT}")

if(NOT EXISTS "${PROGRAM}")
  # A program that was not built fails as one test instead of vanishing.
  get_filename_component(_name "${PROGRAM}" NAME)
  add_test("${_name}_NOT_BUILT" "${_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${LIST_FILE}" OR "${PROGRAM}" IS_NEWER_THAN "${LIST_FILE}")
  execute_process(
    COMMAND "${CMAKE_PROGRAM}" -E env ${_env} "${PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_VARIABLE _listing
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${_result}):\n${_listing}\n${_errors}")
  endif()
  # A suite line starts in column one and ends with a dot, maybe followed by
  # a comment naming its type parameter: "Suite.", "Prefix/Suite/0.  # TypeParam = int".
  string(REPLACE ";" "\\;" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_found "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      string(APPEND _found "${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  file(WRITE "${LIST_FILE}" "${_found}")
endif()

# The suites of every program share one name space: a suite name in two
# programs would make two tests of one name, so it stops the run.
file(STRINGS "${LIST_FILE}" _suites)
foreach(_suite IN LISTS _suites)
  if(DEFINED "_orvelle_suite_${_suite}")
    message(FATAL_ERROR "The test suite ${_suite} is in both ${_orvelle_suite_${_suite}} and "
                        "${PROGRAM}: rename one of them.")
  endif()
  set("_orvelle_suite_${_suite}" "${PROGRAM}")
  add_test("${_suite}" "${PROGRAM}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_suite}" PROPERTIES
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    LABELS "${LABEL}" TIMEOUT "${TIMEOUT}" SKIP_RETURN_CODE 77
    ENVIRONMENT "${_env}" RESOURCE_LOCK "${_suite}")
endforeach()

# The seed of the whole runs below: the same commit always shuffles the same
# way and a new commit another way, so an order that fails on a commit fails
# again on it, for everyone. The seed is the commit's hash folded into
# GoogleTest's range (1 to 99999); checked out without git history, a run
# takes a random one. Asked once per CTest run (the variable outlives this
# program's part of the test file, as the suite names above do).
if(NOT DEFINED _orvelle_commit_seed)
  set(_orvelle_commit_seed "")
  if(GIT_PROGRAM)
    execute_process(
      COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --verify HEAD
      TIMEOUT 20
      OUTPUT_VARIABLE _commit
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET
      RESULT_VARIABLE _git_result)
    if(_git_result EQUAL 0 AND _commit MATCHES "^[0-9a-f]+$")
      string(SHA256 _commit_hash "${_commit}")
      string(SUBSTRING "${_commit_hash}" 0 8 _commit_hash)
      math(EXPR _orvelle_commit_seed "0x${_commit_hash} % 99999 + 1")
    endif()
  endif()
endif()

# The whole program once more: every case in one process, in an order
# shuffled with the commit's seed, so that a case that passes only in a fresh
# process or only after another one fails here. Its label is "whole" alone (a
# layer's label still selects just its suites), and it never runs beside its
# own suites, whose cases it repeats (their resource locks).
# ORVELLE_SHUFFLE_SEED chooses another order; a failing run names its seed
# (tests/support/run_all_tests.h) and shows only the failing cases.
# A program whose whole run would take too long for its time limit runs whole
# in WHOLE_SHARDS parts instead, <program>.whole.1 to .whole.N: GoogleTest's
# sharding gives part i every N-th case of the program's list (from the i-th
# on) whatever the seed, so the parts together run every case once, each part
# shuffled in one process. The parts lock the same suites, so they run one
# after another and never beside the suites.
if(_suites)
  get_filename_component(_program_name "${PROGRAM}" NAME)
  if(NOT "$ENV{ORVELLE_SHUFFLE_SEED}" STREQUAL "")
    set(_seed "$ENV{ORVELLE_SHUFFLE_SEED}")
  elseif(NOT _orvelle_commit_seed STREQUAL "")
    set(_seed "${_orvelle_commit_seed}")
  else()
    string(RANDOM LENGTH 5 ALPHABET 123456789 _seed)
  endif()
  math(EXPR _whole_timeout "2 * ${TIMEOUT}")
  if(NOT WHOLE_SHARDS OR WHOLE_SHARDS LESS 2)
    set(_parts "${_program_name}.whole")
  else()
    set(_parts "")
    foreach(_part RANGE 1 ${WHOLE_SHARDS})
      list(APPEND _parts "${_program_name}.whole.${_part}")
    endforeach()
  endif()
  set(_index 0)
  foreach(_test IN LISTS _parts)
    set(_part_env "${_env}")
    if(WHOLE_SHARDS GREATER 1)
      list(APPEND _part_env "GTEST_TOTAL_SHARDS=${WHOLE_SHARDS}" "GTEST_SHARD_INDEX=${_index}")
    endif()
    add_test("${_test}" "${PROGRAM}" --gtest_shuffle "--gtest_random_seed=${_seed}"
             --gtest_brief=1)
    set_tests_properties("${_test}" PROPERTIES
      WORKING_DIRECTORY "${WORKING_DIRECTORY}"
      LABELS whole TIMEOUT "${_whole_timeout}" SKIP_RETURN_CODE 77
      ENVIRONMENT "${_part_env}" RESOURCE_LOCK "${_suites}")
    math(EXPR _index "${_index} + 1")
  endforeach()
endif()
