// The launch list keeps file bytes; widgets show text. These convert between
// the two with the locale's 8-bit encoding (UTF-8 on Linux), bytes that are
// not valid there showing as replacement characters.
#pragma once

#include <string>

#include <QByteArray>
#include <QString>

namespace tardix {

inline QString BytesToDisplay(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string DisplayToBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace tardix
