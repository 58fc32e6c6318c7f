# The header check: every header of the libraries, the benchmarks and the
# fuzz targets compiles on its own, as the first and only include of a unit,
# since a new program may include any of them first. Each header gets a
# one-line unit, which the compiler only parses (cmake/syntax_only.sh).
# Defined in every test build, built on request:
#   cmake --build build/asan --target header_check
# It parses some four hundred headers, each with all it includes: about a
# quarter of an hour of CPU time, too much for every CI run. CI builds
# every program instead, so a header that breaks one of them fails there.
#
# No unit takes a precompiled header, which would hide what a header forgot
# to include (and here costs more to load than it saves). The test
# programs' own headers are left out: only the test programs include them,
# and every one of those is built.
function(orvelle_header_check)
  set(headers)
  set(dirs security core widgets html ui fuzz)
  if(ORVELLE_BENCH)
    list(APPEND dirs bench)
  endif()
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${ORVELLE_ROOT} ${ORVELLE_ROOT}/${dir}/*.h)
    list(APPEND headers ${found})
  endforeach()
  set(units)
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "[^A-Za-z0-9_]" "_" stem ${header})
    set(unit ${CMAKE_BINARY_DIR}/header_check/${stem}.cpp)
    # Written only when missing or different, so that a configure run does
    # not make every unit parse again.
    set(text "#include \"${header}\"\n")
    if(EXISTS ${unit})
      file(READ ${unit} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${unit} "${text}")
    endif()
    list(APPEND units ${unit})
  endforeach()
  add_library(header_check OBJECT EXCLUDE_FROM_ALL ${units})
  set_target_properties(header_check PROPERTIES
    CXX_COMPILER_LAUNCHER ${ORVELLE_ROOT}/cmake/syntax_only.sh
    DISABLE_PRECOMPILE_HEADERS ON UNITY_BUILD OFF)
  # Parsing needs neither debug information nor the sanitizers (which cost
  # a third of the parse).
  set(options -Wall -Wextra -g0)
  if(ORVELLE_WERROR)
    list(APPEND options -Werror)
  endif()
  set_property(TARGET header_check PROPERTY COMPILE_OPTIONS ${options})
  target_include_directories(header_check PRIVATE ${ORVELLE_ROOT} ${ORVELLE_ROOT}/tests)
  # Every library, so that each header finds what it includes; the layer
  # rules of what may include what are the include-direction test's.
  get_property(layers GLOBAL PROPERTY ORVELLE_LAYER_TARGETS)
  foreach(lib IN LISTS layers ITEMS html_test_support GTest::gtest GTest::gmock Qt6::Test
                                    nlohmann_json::nlohmann_json benchmark::benchmark)
    if(TARGET ${lib})
      target_link_libraries(header_check PRIVATE ${lib})
    endif()
  endforeach()
  target_compile_definitions(header_check PRIVATE
    ORVELLE_SOURCE_DIR="${ORVELLE_ROOT}"
    ORVELLE_TESTDATA_DIR="${ORVELLE_ROOT}/../shared/testdata")
endfunction()
