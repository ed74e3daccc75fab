// Compiled only to build the precompiled headers that the tests reuse (see
// tests/CMakeLists.txt).
