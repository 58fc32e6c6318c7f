# tls_probe_test runs the tls_probe tool: build the tool first and tell the
# test where it lies.
add_dependencies(${exe} tls_probe)
target_compile_definitions(${exe} PRIVATE
  ORVELLE_TLS_PROBE="${CMAKE_BINARY_DIR}/tools/tls_probe")
