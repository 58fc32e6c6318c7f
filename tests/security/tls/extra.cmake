# tls_probe_test runs the tls_probe tool: build the tool first and tell the
# test where it lies.
add_dependencies(${exe} tls_probe)
target_compile_definitions(${exe} PRIVATE
  ORVELLE_TLS_PROBE="${CMAKE_BINARY_DIR}/tools/tls_probe")
# fuzzing_mode_test reads the symbols of the TLS library the programs link.
target_compile_definitions(${exe} PRIVATE
  ORVELLE_SECURITY_TLS_LIBRARY="$<TARGET_FILE:security_tls>")
