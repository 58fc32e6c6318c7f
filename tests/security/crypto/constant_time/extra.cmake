# The constant-time check: ct_check.cpp run under valgrind memcheck, which
# fails the test on any branch or address that depends on a poisoned secret.
#
# Memcheck cannot run sanitized code, and the masks must be checked as the
# optimiser leaves them: in an optimised build without sanitizers the check
# links the crypto library itself; in another build without sanitizers the
# runtime, ASN.1 and crypto sources are built once more for it, optimised.
# A sanitizer build leaves the check to the optimised build, which test.sh
# runs after it: building the crypto sources a third time there would only
# repeat that run.
if(ORVELLE_SANITIZE OR ORVELLE_TSAN)
  return()
endif()

set(_ct_options -Wall -Wextra -O2 -g1)
if(ORVELLE_WERROR)
  list(APPEND _ct_options -Werror)
endif()

add_executable(crypto_ct_check ${ORVELLE_ROOT}/${T_DIR}/ct_check.cpp)
target_include_directories(crypto_ct_check PRIVATE ${ORVELLE_ROOT})
if(NOT ORVELLE_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  target_link_libraries(crypto_ct_check PRIVATE security_crypto)
else()
  set(_ct_sources)
  foreach(_ct_dir runtime x509/asn1 crypto crypto/hash crypto/mac crypto/cipher crypto/aead
          crypto/bigint crypto/ec crypto/curve25519 crypto/random)
    file(GLOB _ct_found CONFIGURE_DEPENDS ${ORVELLE_ROOT}/security/${_ct_dir}/*.cpp)
    list(APPEND _ct_sources ${_ct_found})
  endforeach()
  add_library(crypto_ct_libs STATIC EXCLUDE_FROM_ALL ${_ct_sources})
  target_include_directories(crypto_ct_libs PUBLIC ${ORVELLE_ROOT} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(crypto_ct_libs PUBLIC Threads::Threads)
  # Replaces the options every other target inherits (sanitizers among them).
  foreach(_ct_target crypto_ct_libs crypto_ct_check)
    set_property(TARGET ${_ct_target} PROPERTY COMPILE_OPTIONS ${_ct_options})
    set_property(TARGET ${_ct_target} PROPERTY LINK_OPTIONS "")
  endforeach()
  target_link_libraries(crypto_ct_check PRIVATE crypto_ct_libs)
endif()

find_program(ORVELLE_VALGRIND valgrind)
if(ORVELLE_VALGRIND)
  add_test(NAME crypto_constant_time
           COMMAND ${ORVELLE_VALGRIND} --tool=memcheck --error-exitcode=3 --track-origins=yes
                   --num-callers=30 $<TARGET_FILE:crypto_ct_check>)
else()
  add_test(NAME crypto_constant_time
           COMMAND sh -c "echo 'valgrind is not installed: constant-time check skipped'; exit 77")
endif()
set_tests_properties(crypto_constant_time PROPERTIES LABELS ${T_LABEL} SKIP_RETURN_CODE 77
                     TIMEOUT 600)
