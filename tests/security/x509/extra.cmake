# cert_dump_test runs the cert_dump tool: build the tool first and tell the
# test where it lies.
if(TARGET x509_cert_dump_test)
  add_dependencies(x509_cert_dump_test cert_dump)
  target_compile_definitions(x509_cert_dump_test PRIVATE
    ORVELLE_CERT_DUMP="${CMAKE_BINARY_DIR}/tools/cert_dump")
endif()
