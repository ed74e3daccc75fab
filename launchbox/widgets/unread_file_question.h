// The question asked before the launch list replaces a file it could not
// read at start-up: that file may hold entries the list shown lacks.
#pragma once

#include <QString>

class QWidget;

namespace tardix {

// Asks modally over `parent` whether to replace the file `shown_name`
// (e.g. "tardix.ini") with the list shown. True for "Replace"; false for
// "Keep the File", the default, which Escape and closing the box give too.
// GUI thread.
bool AskToReplaceUnreadFile(QWidget* parent, const QString& shown_name);

}  // namespace tardix
