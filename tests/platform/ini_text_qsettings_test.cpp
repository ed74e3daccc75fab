// ReadIniGroup against Qt's own QSettings on the same files: many small
// files made of the INI text's special characters (brackets, '=', ';',
// quotes, backslashes, commas, blanks, line ends, '@' and '%'), each read
// by both. Every key of the group must read the same, so that a file
// QSettings wrote or read before reads the same now.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "platform/ini_text.h"

namespace tardix::platform {
namespace {

// A random piece of INI text: lines that are mostly headers and key lines,
// with values drawn from the characters that mean something.
std::string RandomIniText(std::mt19937& random) {
  static const std::string kValueCharacters = "aZ0 \t=;,\"\\@%()xn\r\n";
  static const char* const kKeys[] = {"StartStop", "FactorUp", "FactorDown", " StartStop ", "%53tartStop"};
  static const char* const kHeaders[] = {"[Shortcuts]", "[Other]", " [Shortcuts] x", "[%53hortcuts]", "[General]",
                                         "[Shortcuts", "[ Shortcuts ]", "[%20Shortcuts]"};
  static const char* const kForms[] = {"@String(", "@Invalid()", "@@", "\"", "\\x4", "\\10", "\\\n", ""};
  auto pick = [&random](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
  std::string text = pick(2) == 0 ? "[Shortcuts]\n" : "";
  const std::size_t lines = 1 + pick(6);
  for (std::size_t line = 0; line < lines; ++line) {
    switch (pick(4)) {
      case 0:
        text += kHeaders[pick(std::size(kHeaders))];
        break;
      case 1:
        text += "; comment \"";
        break;
      default: {
        text += kKeys[pick(std::size(kKeys))];
        text += "=";
        text += kForms[pick(std::size(kForms))];
        const std::size_t length = pick(12);
        for (std::size_t i = 0; i < length; ++i) text += kValueCharacters[pick(kValueCharacters.size())];
      }
    }
    text += pick(5) == 0 ? "\r\n" : "\n";
  }
  return text;
}

TEST(IniTextAgainstQSettings, EveryKeyReadsAsQSettingsReadsIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::mt19937 random(20261218);
  int compared = 0;  // values both read, so that the rounds compare something
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomIniText(random);
    const QString path = folder.filePath(QStringLiteral("f%1.ini").arg(round));
    std::ofstream(path.toStdString(), std::ios::binary) << text;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Shortcuts"));
    const auto ours = ReadIniGroup(text, "Shortcuts");
    for (const char* key : {"StartStop", "FactorUp", "FactorDown"}) {
      SCOPED_TRACE(testing::Message() << "key " << key << " in:\n" << text);
      const auto found = ours.find(key);
      ASSERT_EQ(found != ours.end(), settings.contains(QString::fromLatin1(key)));
      if (found == ours.end()) continue;
      ASSERT_EQ(found->second, settings.value(QString::fromLatin1(key)).toString().toStdString());
      ++compared;
    }
  }
  EXPECT_GT(compared, 2000);
}

}  // namespace
}  // namespace tardix::platform
