// The one source of each precompiled-header target (cmake/precompiled_headers.cmake): a target
// needs a source of its own to compile its header for the others.
