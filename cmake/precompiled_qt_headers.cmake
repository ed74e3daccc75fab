# Qt's headers take most of the time of compiling a window's source (about
# 2 of 3 s for a file that includes <QWidget>). They are parsed once into a
# precompiled header that every window library and the program reuse.
# Reuse needs the same compiler options, which the window libraries share:
# Qt Widgets' macros, the build's options, and position-independent code,
# which Qt asks of every target that links it. A macro defined where it is
# made must be defined where it is used, so it holds Qt Widgets' headers
# only: a library that also links Qt DBus (defining QT_DBUS_LIB) can use it,
# one without could not use a header made with it.
add_library(tardix_qt_headers OBJECT ${CMAKE_CURRENT_LIST_DIR}/precompiled_qt_headers.cpp)
target_link_libraries(tardix_qt_headers PRIVATE Qt6::Widgets)
target_precompile_headers(tardix_qt_headers PRIVATE
  <QAction> <QApplication> <QLabel> <QMessageBox> <QObject> <QPushButton> <QString> <QTimer> <QWidget>
  <functional> <memory> <optional> <string> <vector>)

# tardix_reuse_qt_headers(TARGET...): the targets compile with those headers
# already parsed.
function(tardix_reuse_qt_headers)
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM tardix_qt_headers)
  endforeach()
endfunction()
