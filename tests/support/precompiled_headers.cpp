// The one source of the target that holds the test programs' precompiled
// headers (see _orvelle_test_pch in cmake/orvelle.cmake): the programs reuse
// the header it compiles, and nothing links this file.
