// Compiled only to build the precompiled Qt headers that the window
// libraries reuse (see cmake/precompiled_qt_headers.cmake).
