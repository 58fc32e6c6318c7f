# Build helpers shared by every layer.
#
# A layer is one static library made of the sources in its folders. Sources
# are globbed so that adding a file needs no edit here; CONFIGURE_DEPENDS
# makes the build notice new files.

set(ORVELLE_ROOT ${CMAKE_SOURCE_DIR})

# orvelle_layer(NAME DIRS dir... [DEPS lib...] [PUBLIC_LIBS lib...])
function(orvelle_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;PUBLIC_LIBS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS L_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${ORVELLE_ROOT}/${d}/*.cpp ${ORVELLE_ROOT}/${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} ${ORVELLE_LIBRARY_TYPE} ${srcs})
  target_compile_options(${name} PRIVATE ${ORVELLE_LAYER_COMPILE_OPTIONS})
  # A layer's sources compile eight to a unit (ORVELLE_UNITY_BATCH_SIZE), as
  # the tests do. GCC then takes each source for a header: a type that a
  # class of the source holds (a pimpl's helper) needs linkage, not a place in
  # an anonymous namespace.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${ORVELLE_UNITY_BATCH_SIZE})
  set_property(GLOBAL APPEND PROPERTY ORVELLE_LAYER_TARGETS ${name})
  if(L_PUBLIC_LIBS MATCHES "Qt6::")
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  target_include_directories(${name} PUBLIC ${ORVELLE_ROOT} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC Threads::Threads ${L_PUBLIC_LIBS})
  if(L_PUBLIC_LIBS MATCHES "Qt6::")
    _orvelle_layer_pch(${name} orvelle_layer_pch_qt precompiled_qt.h ${L_PUBLIC_LIBS})
  else()
    _orvelle_layer_pch(${name} orvelle_layer_pch precompiled_std.h)
  endif()
  foreach(dep IN LISTS L_DEPS)
    if(TARGET ${dep})
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# The layers' precompiled headers, built once for the layers of one kind (with
# Qt or without) and reused by each; half of a layer source's compile time was
# the parsing of standard and Qt headers. The holder is an object library
# compiled as the layers are (position-independent when they are shared), as
# GCC takes a precompiled header only under the same options.
function(_orvelle_layer_pch target holder header)
  if(NOT TARGET ${holder})
    add_library(${holder} OBJECT ${ORVELLE_ROOT}/cmake/precompiled_headers.cpp)
    # GCC takes a precompiled header only under the options it was made with.
    target_compile_options(${holder} PRIVATE ${ORVELLE_LAYER_COMPILE_OPTIONS})
    if(ORVELLE_LIBRARY_TYPE STREQUAL "SHARED")
      set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_include_directories(${holder} PRIVATE ${ORVELLE_ROOT})
    target_link_libraries(${holder} PRIVATE Threads::Threads ${ARGN})
    target_precompile_headers(${holder} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:${ORVELLE_ROOT}/cmake/${header}>)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

macro(orvelle_add_layers)
  set(ORVELLE_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets)
  orvelle_layer(security_runtime DIRS security/runtime)
  orvelle_layer(security_asn1 DIRS security/x509/asn1 DEPS security_runtime)
  orvelle_layer(security_crypto DIRS security/crypto security/crypto/hash security/crypto/mac
                security/crypto/cipher security/crypto/aead security/crypto/bigint security/crypto/ec
                security/crypto/curve25519 security/crypto/random security/crypto/registry
                DEPS security_asn1 security_runtime)
  orvelle_layer(security_x509 DIRS security/x509 security/x509/stores DEPS security_crypto)
  orvelle_layer(security_tls DIRS security/tls security/tls/transport DEPS security_x509 security_crypto)
  find_package(SQLite3 QUIET)
  if(NOT SQLite3_FOUND)
    message(FATAL_ERROR "SQLite 3 was not found: install the Debian package libsqlite3-dev")
  endif()
  orvelle_layer(core DIRS core core/storage core/check core/i18n core/reports
                DEPS security_tls security_x509 security_crypto PUBLIC_LIBS SQLite::SQLite3)
  if(EXISTS ${ORVELLE_ROOT}/core/i18n/CMakeLists.txt)
    include(${ORVELLE_ROOT}/core/i18n/CMakeLists.txt)
  endif()
  # The window layers draw with Qt; everything below them builds without it.
  find_package(Qt6 COMPONENTS Core Gui Widgets Test QUIET)
  if(NOT Qt6_FOUND)
    message(FATAL_ERROR "Qt 6 was not found: install the Debian package qt6-base-dev")
  endif()
  # The bottom of the program's own widgets: Qt's keys and modifiers in the
  # key vocabulary of security/runtime, for the tree control and the HTML view.
  orvelle_layer(widgets_base DIRS widgets/base DEPS security_runtime PUBLIC_LIBS ${ORVELLE_QT_LIBS})
  orvelle_layer(widgets_tree DIRS widgets/tree DEPS widgets_base security_runtime
                PUBLIC_LIBS ${ORVELLE_QT_LIBS})
  if(TARGET widgets_tree AND EXISTS ${ORVELLE_ROOT}/widgets/tree/CMakeLists.txt)
    include(${ORVELLE_ROOT}/widgets/tree/CMakeLists.txt)
  endif()
  # The bottom of the HTML engine, below CSS: block pools, text helpers,
  # content sniffers, image size limits and the WebP decoder.
  orvelle_layer(html_base DIRS html/base DEPS security_runtime PUBLIC_LIBS ${CMAKE_DL_LIBS})
  orvelle_layer(html_css DIRS html/css DEPS html_base security_runtime)
  # The interfaces the engine reaches the program through (the container and
  # the canvas): they speak in CSS values; the computed style reaches the
  # container only as its style host (html/css/style_host.h).
  orvelle_layer(html_seams DIRS html/seams DEPS html_css html_base)
  orvelle_layer(html_dom DIRS html/dom DEPS html_seams html_css security_runtime)
  orvelle_layer(html_layout DIRS html/layout DEPS html_dom)
  # The engine's painting is Qt-free; its one canvas on QPainter sits in its
  # own library above it.
  orvelle_layer(html_paint DIRS html/paint html/paint/svg DEPS html_layout html_dom html_css)
  orvelle_layer(html_paint_qt DIRS html/paint/qt DEPS html_paint html_css widgets_base
                PUBLIC_LIBS ${ORVELLE_QT_LIBS})
  orvelle_layer(ui DIRS ui ui/views ui/dialogs ui/theme DEPS html_paint_qt html_paint widgets_tree core
                PUBLIC_LIBS ${ORVELLE_QT_LIBS})
  if(TARGET ui AND EXISTS ${ORVELLE_ROOT}/ui/CMakeLists.txt)
    include(${ORVELLE_ROOT}/ui/CMakeLists.txt)
  endif()
  # The program itself: ui/app/main.cpp, kept out of the ui library so tests can link it.
  if(TARGET ui AND EXISTS ${ORVELLE_ROOT}/ui/app/main.cpp)
    add_executable(orvelle ${ORVELLE_ROOT}/ui/app/main.cpp)
    set_target_properties(orvelle PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(orvelle PRIVATE ui)
  endif()
endmacro()

# orvelle_tests(LABEL label DIR tests/... LIBS lib... [SUPPORT dir...] [OWN stem...]
#               [WHOLE_SHARDS n])
# Every *_test.cpp in DIR goes into one test program for the folder, so that a
# sanitizer build links and lists a few dozen programs instead of hundreds;
# CTest runs each test suite in a process of its own (orvelle_gtest_suites).
# The program is named after the label and the folder below it
# (tests/security/crypto/hash -> crypto_hash_tests) and is left in `exe` for
# the folder's extra.cmake. A stem named in OWN stays a program of its own,
# <label>_<stem> (one that a stage builds alone, such as the ThreadSanitizer
# run). DIR/support/*.cpp and the sources of every extra SUPPORT folder
# (helpers of a lower layer's tests) are linked into each program.
# WHOLE_SHARDS splits each program's whole run into that many parts
# (orvelle_gtest_suites).
function(orvelle_tests)
  cmake_parse_arguments(T "" "LABEL;DIR;WHOLE_SHARDS" "LIBS;ENV;SUPPORT;OWN" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${ORVELLE_ROOT}/${T_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${ORVELLE_ROOT}/${T_DIR}/support/*.cpp)
  foreach(extra IN LISTS T_SUPPORT)
    file(GLOB found CONFIGURE_DEPENDS ${ORVELLE_ROOT}/${extra}/*.cpp)
    list(APPEND support ${found})
  endforeach()
  set(libs)
  foreach(l IN LISTS T_LIBS)
    if(TARGET ${l})
      list(APPEND libs ${l})
    endif()
  endforeach()
  # tests/security/crypto/hash under the label crypto -> crypto_hash_tests.
  string(REGEX REPLACE "^tests/" "" rel ${T_DIR})
  string(REPLACE "/" ";" parts ${rel})
  list(FIND parts ${T_LABEL} at)
  if(at GREATER_EQUAL 0)
    math(EXPR first "${at} + 1")
    list(LENGTH parts count)
    if(first LESS count)
      list(SUBLIST parts ${first} -1 parts)
    else()
      set(parts)
    endif()
  endif()
  list(PREPEND parts ${T_LABEL})
  list(APPEND parts tests)
  list(JOIN parts "_" exe)

  set(shared_tests)
  set(programs)
  foreach(t IN LISTS tests)
    get_filename_component(stem ${t} NAME_WE)
    if(stem IN_LIST T_OWN)
      _orvelle_test_program(${T_LABEL}_${stem} "${t}")
      list(APPEND programs ${T_LABEL}_${stem})
    else()
      list(APPEND shared_tests ${t})
    endif()
  endforeach()
  if(shared_tests)
    _orvelle_test_program(${exe} "${shared_tests}")
    list(APPEND programs ${exe})
  endif()
  # A folder may add tests that are not plain GoogleTest programs.
  if(EXISTS ${ORVELLE_ROOT}/${T_DIR}/extra.cmake)
    include(${ORVELLE_ROOT}/${T_DIR}/extra.cmake)
  endif()
endfunction()

# Every test program compiles with these definitions.
function(_orvelle_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    ORVELLE_SOURCE_DIR="${ORVELLE_ROOT}"
    ORVELLE_TESTDATA_DIR="${ORVELLE_ROOT}/../shared/testdata")
endfunction()

# The precompiled headers of the test programs, built once for all programs of
# one kind (with Qt or without) and reused by each: a copy per program cost a
# quarter of a gigabyte and fifteen seconds of compiling apiece. The holder is
# an object library compiled with the flags of the programs that reuse it, as
# GCC takes a precompiled header only under the same options.
function(_orvelle_test_pch name header)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT ${ORVELLE_ROOT}/tests/support/precompiled_headers.cpp)
  target_include_directories(${name} PRIVATE ${ORVELLE_ROOT} ${ORVELLE_ROOT}/tests)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${ARGN})
  target_precompile_headers(${name} PRIVATE ${ORVELLE_ROOT}/tests/support/${header})
  _orvelle_test_definitions(${name})
endfunction()

# The main of the test programs (a program that defines its own main keeps it,
# as the linker takes a library's main only when nothing else defines one).
function(_orvelle_test_main)
  if(NOT TARGET orvelle_test_main)
    add_library(orvelle_test_main STATIC ${ORVELLE_ROOT}/tests/support/test_main.cpp)
    target_include_directories(orvelle_test_main PRIVATE ${ORVELLE_ROOT})
    target_link_libraries(orvelle_test_main PUBLIC GTest::gtest)
  endif()
endfunction()

# Starting programs that die with the process that started them
# (tests/support/owned_process.h): every test program's peers and helper
# programs, and the benchmarks' peers.
function(orvelle_owned_process_library)
  if(NOT TARGET orvelle_owned_process)
    add_library(orvelle_owned_process STATIC ${ORVELLE_ROOT}/tests/support/owned_process.cpp)
    target_include_directories(orvelle_owned_process PUBLIC ${ORVELLE_ROOT})
  endif()
endfunction()

# One GoogleTest program of orvelle_tests (reads T_LABEL, T_ENV, support and
# libs from the caller).
macro(_orvelle_test_program program sources)
  _orvelle_test_main()
  orvelle_owned_process_library()
  add_executable(${program} ${sources} ${support})
  # The test files of a folder compile eight to a unit (ORVELLE_UNITY_BATCH_SIZE):
  # the headers they share are parsed once per unit instead of once per file.
  set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVELLE_UNITY_BATCH_SIZE})
  target_include_directories(${program} PRIVATE ${ORVELLE_ROOT} ${ORVELLE_ROOT}/tests)
  target_link_libraries(${program} PRIVATE ${libs} GTest::gtest GTest::gmock orvelle_test_main
                        orvelle_owned_process)
  if(T_LABEL MATCHES "^(tree|paint|ui)$")
    set_target_properties(${program} PROPERTIES AUTOMOC ON)
  endif()
  # The folders whose tests drive Qt widgets get the Qt headers precompiled too.
  if(T_DIR MATCHES "^tests/(widgets/base|widgets/tree|html/paint/qt|ui)(/|$)")
    target_link_libraries(${program} PRIVATE Qt6::Test)
    _orvelle_test_pch(orvelle_test_pch_qt precompiled_qt.h Qt6::Test ${ORVELLE_QT_LIBS})
    target_precompile_headers(${program} REUSE_FROM orvelle_test_pch_qt)
  else()
    _orvelle_test_pch(orvelle_test_pch precompiled.h)
    target_precompile_headers(${program} REUSE_FROM orvelle_test_pch)
  endif()
  _orvelle_test_definitions(${program})
  # A hang fails the test after fifteen minutes instead of stalling the run.
  orvelle_gtest_suites(${program} LABEL ${T_LABEL} ENVIRONMENT "${T_ENV}" TIMEOUT 900
                       WHOLE_SHARDS "${T_WHOLE_SHARDS}")
endmacro()

# orvelle_gtest_suites(program LABEL label [ENVIRONMENT NAME=VALUE...] [TIMEOUT s]
#                      [WHOLE_SHARDS n])
# Registers one CTest test per test suite of a GoogleTest program, named after
# the suite; it runs the suite's cases in one process. Another test,
# <program>.whole (label whole), runs all the program's cases in one process,
# shuffled; with WHOLE_SHARDS n above 1, n tests <program>.whole.1 to .n run
# a part of them each, together every case. The suites are listed when CTest
# starts (cmake/gtest_suites.cmake), so adding a case needs no cmake run. A
# suite whose every case skips ends with 77: CTest reports it as skipped
# (tests/support/run_all_tests.h).
# The whole runs take their order from the commit checked out, which git names.
find_program(ORVELLE_GIT_PROGRAM git)
function(orvelle_gtest_suites program)
  cmake_parse_arguments(S "" "LABEL;TIMEOUT;WHOLE_SHARDS" "ENVIRONMENT" ${ARGN})
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 900)
  endif()
  if(NOT S_WHOLE_SHARDS)
    set(S_WHOLE_SHARDS 1)
  endif()
  set(git "${ORVELLE_GIT_PROGRAM}")
  if(NOT git)
    set(git "")
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(CMAKE_PROGRAM [==[${CMAKE_COMMAND}]==])
set(PROGRAM [==[$<TARGET_FILE:${program}>]==])
set(LIST_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.txt]==])
set(WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(LABEL [==[${S_LABEL}]==])
set(TIMEOUT ${S_TIMEOUT})
set(WHOLE_SHARDS ${S_WHOLE_SHARDS})
set(ENVIRONMENT [==[${S_ENVIRONMENT}]==])
set(GIT_PROGRAM [==[${git}]==])
set(SOURCE_DIR [==[${ORVELLE_ROOT}]==])
include([==[${ORVELLE_ROOT}/cmake/gtest_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# A test program that is not a GoogleTest one and reads published test data
# (tests/support/test_data.h): its exit code 77 means "data missing,
# skipped", which CTest then reports as skipped. GoogleTest programs need
# nothing: they call ORVELLE_TEST_DATA_OR_SKIP, and every orvelle_tests
# program has tests/ on its include path and ORVELLE_TESTDATA_DIR defined.
function(orvelle_test_data_program test_name)
  set_tests_properties(${test_name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# Command-line tools that reproduce failures by hand: every
# tests/tools/<layer>/<name>.cpp becomes the program <name>, linked against the
# library <layer> (and so everything below it). Built with the tests only.
function(orvelle_tools)
  file(GLOB layers CONFIGURE_DEPENDS LIST_DIRECTORIES true ${ORVELLE_ROOT}/tests/tools/*)
  foreach(dir IN LISTS layers)
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(layer ${dir} NAME)
    if(NOT TARGET ${layer})
      continue()
    endif()
    file(GLOB tools CONFIGURE_DEPENDS ${dir}/*.cpp)
    foreach(t IN LISTS tools)
      get_filename_component(name ${t} NAME_WE)
      add_executable(${name} ${t})
      target_include_directories(${name} PRIVATE ${ORVELLE_ROOT} ${ORVELLE_ROOT}/tests)
      target_link_libraries(${name} PRIVATE ${layer})
      # The engine's tools build documents with the test container.
      if(layer MATCHES "^html_" AND NOT layer MATCHES "^html_(base|css)$" AND TARGET html_test_support)
        target_link_libraries(${name} PRIVATE html_test_support)
      endif()
      if(layer MATCHES "^(widgets_tree|html_paint|html_paint_qt|ui)$")
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
      endif()
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    endforeach()
  endforeach()
endfunction()

# orvelle_quiet_gcc12_false_positives(target...)
# Turns off GCC 12's warnings about the bounds of memory copies for the named
# targets. Optimising (-O2, -O3), GCC 12 follows the standard library's string
# and vector code that it inlined into a unit down paths that no run takes,
# and warns about the copies there: in "text" + std::string, a copy of
# "9223372036854775810 or more bytes" into a string it has just sized; in
# std::vector's insert of a few bytes, one "reading 1 or more bytes from a
# region of size 0" of a vector it has just grown. The same copy is reported
# by -Wrestrict, -Warray-bounds, -Wstringop-overflow or -Wstringop-overread,
# whichever is left on, so all four go together. Which units warn follows
# the inlining, not the code: the same line warns in one program and not in
# another. Only the test and benchmark targets that warn are named; the
# libraries and the program keep every warning, and the sanitizer build
# checks these very copies as the tests run.
function(orvelle_quiet_gcc12_false_positives)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12
     OR CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 13)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      # Only optimised builds: the Debug builds (the sanitizer build among
      # them) inline nothing and keep every warning.
      target_compile_options(
        ${target} PRIVATE
        "$<$<NOT:$<CONFIG:Debug>>:-Wno-restrict;-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread>")
    endif()
  endforeach()
endfunction()

# The HTML engine's test container and fake render factory
# (tests/html/support): one small library built with the tests and linked by
# the dom, layout and paint tests, the benchmarks and the fuzz targets. No Qt.
function(orvelle_html_test_support)
  if(TARGET html_test_support OR NOT TARGET html_dom)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ORVELLE_ROOT}/tests/html/support/*.cpp)
  add_library(html_test_support STATIC ${srcs})
  target_include_directories(html_test_support PUBLIC ${ORVELLE_ROOT} ${ORVELLE_ROOT}/tests)
  target_link_libraries(html_test_support PUBLIC html_dom)
  target_compile_definitions(html_test_support PRIVATE ORVELLE_SOURCE_DIR="${ORVELLE_ROOT}")
  # The dumps build their lines as "text" + std::string.
  orvelle_quiet_gcc12_false_positives(html_test_support)
endfunction()
