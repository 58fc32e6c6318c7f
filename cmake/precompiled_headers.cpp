// The one source of the targets that hold the layers' precompiled headers
// (see _orvelle_layer_pch in cmake/orvelle.cmake): the layers reuse the
// header it compiles, and nothing links this file.
