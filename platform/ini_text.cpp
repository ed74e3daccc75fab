// The INI text QSettings writes: its lines, its values' quoting and escapes.
// The reading follows what Qt 6's QSettings was seen to give for each form.
#include "platform/ini_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tardix::platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line as QSettings reads it: from `start` to `next` (past its line
// end), with `body` the part before the line end or a comment.
struct IniLine {
  std::size_t start = 0;
  std::size_t next = 0;
  std::string_view body;
  // A line end of its own ends the line (not the end of the text).
  bool ended = false;
  // The text ended within this line's quotes, or right after a backslash.
  bool open_quote = false;
  bool dangling_escape = false;
  // The text ended with a backslash and CR, to which an LF would belong.
  bool escaped_cr_at_end = false;
};

// Splits `text` into lines: a line end ends a line unless a backslash
// escapes it or a quoted part is open; ';' outside quotes starts a comment,
// in which nothing is special up to the line end.
std::vector<IniLine> SplitIniLines(std::string_view text, std::size_t from) {
  std::vector<IniLine> lines;
  std::size_t i = from;
  while (i < text.size()) {
    IniLine line;
    line.start = i;
    bool quoted = false;
    std::optional<std::size_t> body_end;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '\\') {
        if (i + 1 == text.size()) line.dangling_escape = true;
        i += 2;
        if (i == text.size() && text[i - 1] == '\r') line.escaped_cr_at_end = true;
        // "\r\n" or "\n\r" after the backslash is one line end.
        if (i < text.size() && (text[i - 1] == '\n' || text[i - 1] == '\r') &&
            (text[i] == '\n' || text[i] == '\r') && text[i] != text[i - 1]) {
          ++i;
        }
        continue;
      }
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == '\n' || c == '\r')) {
        break;
      } else if (!quoted && c == ';') {
        body_end = i;
        while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
        break;
      }
      ++i;
    }
    i = std::min(i, text.size());
    line.ended = i < text.size();
    line.open_quote = quoted && !line.ended;
    const std::size_t end = body_end.value_or(i);
    line.body = text.substr(line.start, end - line.start);
    // The line end: one of "\n", "\r", "\r\n".
    if (i < text.size() && text[i] == '\r') {
      ++i;
      if (i < text.size() && text[i] == '\n') ++i;
    } else if (i < text.size()) {
      ++i;
    }
    line.next = i;
    lines.push_back(line);
  }
  return lines;
}

// Appends `whole`, the text of `line`, to `result` so that what follows
// starts a line of its own (a line before the last ends so already): a
// quote left open at the end of the text is closed (its value reads the
// same), and a line end is added after whatever a backslash at the end
// takes.
void AppendEnded(std::string& result, std::string_view whole, const IniLine& line) {
  result += whole;
  if (line.ended) return;
  // A backslash and CR at the end take an LF too; a backslash alone, one
  // line end. Either stands for nothing in a value.
  if (line.escaped_cr_at_end || line.dangling_escape) result += '\n';
  if (line.open_quote) result += '"';
  result += '\n';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// QSettings' %XX escapes in section and key names.
std::string PercentDecoded(std::string_view name) {
  std::string decoded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && HexDigit(name[i + 1]) >= 0 && HexDigit(name[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexDigit(name[i + 1]) * 16 + HexDigit(name[i + 2])));
      i += 2;
    } else {
      decoded.push_back(name[i]);
    }
  }
  return decoded;
}

void AppendUtf16Unit(std::string& out, std::uint16_t unit) {
  if (unit < 0x80) {
    out.push_back(static_cast<char>(unit));
  } else if (unit < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (unit >> 6)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3f)));
  } else if (unit >= 0xd800 && unit <= 0xdfff) {
    out += "\xef\xbf\xbd";  // half a surrogate pair: the replacement character
  } else {
    out.push_back(static_cast<char>(0xe0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3f)));
  }
}

char EscapedCharacter(char c) {
  switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"':
    case '\'':
    case '?':
    case '\\':
      return c;
    default:
      return '\0';
  }
}

// A value's text without its quotes and escapes; true in `is_list` for two
// or more items.
std::string UnescapedValue(std::string_view text, bool& is_list) {
  is_list = false;
  std::string item;
  bool quoted = false;
  bool item_was_quoted = false;
  std::size_t chop_limit = 0;  // trailing blanks after this are dropped
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
    chop_limit = item.size();
  };
  auto chop = [&] {
    if (item_was_quoted) return;
    while (item.size() > chop_limit && IsBlank(item.back())) item.pop_back();
  };
  skip_blanks();
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
      // QSettings ends the value here without dropping trailing blanks.
      if (i >= text.size()) return item;
      const char escaped = text[i++];
      if (const char plain = EscapedCharacter(escaped); plain != '\0') {
        item.push_back(plain);
      } else if (escaped == 'x' || (escaped >= '0' && escaped <= '7')) {
        const int base = escaped == 'x' ? 16 : 8;
        std::uint16_t unit = escaped == 'x' ? 0 : static_cast<std::uint16_t>(escaped - '0');
        bool any = escaped != 'x';
        while (i < text.size()) {
          const int digit = HexDigit(text[i]);
          if (digit < 0 || digit >= base) break;
          unit = static_cast<std::uint16_t>(unit * base + digit);
          any = true;
          ++i;
        }
        if (any) AppendUtf16Unit(item, unit);
      } else if (escaped == '\n' || escaped == '\r') {
        if (i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != escaped) ++i;
      }
      // Any other escaped character is dropped.
      chop_limit = item.size();
    } else if (c == '"') {
      ++i;
      item_was_quoted = true;
      quoted = !quoted;
      if (!quoted) skip_blanks();
    } else if (c == ',' && !quoted) {
      chop();
      is_list = true;
      item.clear();
      item_was_quoted = false;
      ++i;
      skip_blanks();
    } else {
      item.push_back(c);
      ++i;
    }
  }
  chop();
  return item;
}

// What QSettings::value(...).toString() gives for a value's text.
std::string ValueAsText(std::string_view text) {
  bool is_list = false;
  std::string value = UnescapedValue(text, is_list);
  if (is_list) return {};
  if (value.empty() || value.front() != '@') return value;
  if (value.rfind("@@", 0) == 0) return value.substr(1);
  if (value == "@Invalid()") return {};
  for (std::string_view prefix : {"@String(", "@ByteArray("}) {
    if (value.rfind(prefix, 0) == 0 && value.back() == ')') {
      return value.substr(prefix.size(), value.size() - prefix.size() - 1);
    }
  }
  return value;
}

// A section header's name, or nothing for any other line.
std::optional<std::string> SectionName(std::string_view body) {
  const std::string_view line = Trimmed(body);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  // Blanks around the name go, as QSettings drops them: "[ Shortcuts ]" is
  // the group Shortcuts.
  return PercentDecoded(Trimmed(line.substr(1, (close == std::string_view::npos ? line.size() : close) - 1)));
}

// The key and the value's text of a "key=value" line.
std::optional<std::pair<std::string, std::string_view>> KeyAndValue(std::string_view body) {
  bool quoted = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\\') {
      ++i;
    } else if (body[i] == '"') {
      quoted = !quoted;
    } else if (body[i] == '=' && !quoted) {
      return std::pair{PercentDecoded(Trimmed(body.substr(0, i))), body.substr(i + 1)};
    }
  }
  return std::nullopt;
}

std::size_t TextStart(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

}  // namespace

std::map<std::string, std::string> ReadIniGroup(std::string_view text, std::string_view group) {
  std::map<std::string, std::string> values;
  std::string section = "General";
  for (const IniLine& line : SplitIniLines(text, TextStart(text))) {
    if (std::optional<std::string> name = SectionName(line.body)) {
      section = std::move(*name);
      continue;
    }
    if (section != group) continue;
    if (auto key_value = KeyAndValue(line.body); key_value && !key_value->first.empty()) {
      values[key_value->first] = ValueAsText(key_value->second);
    }
  }
  return values;
}

std::string IniValueText(std::string_view value) {
  std::string plain(value);
  if (!plain.empty() && plain.front() == '@') plain.insert(0, 1, '@');
  const bool blank_edge = !plain.empty() && (IsBlank(plain.front()) || IsBlank(plain.back()));
  const bool special = std::any_of(plain.begin(), plain.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == '"' || c == '\\' || c == ',' || c == ';' || c == '=';
  });
  if (!blank_edge && !special) return plain;
  static constexpr std::string_view kEscapes = "\a\b\f\n\r\t\v";
  static constexpr std::string_view kEscapeLetters = "abfnrtv";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += {'\\', c};
    } else if (const std::size_t at = kEscapes.find(c); c != '\0' && at != std::string_view::npos) {
      quoted += {'\\', kEscapeLetters[at]};
    } else if (byte < 0x20 || byte == 0x7f) {
      quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
      // A hex digit next would join the escape: the quotes close and open.
      if (i + 1 < plain.size() && HexDigit(plain[i + 1]) >= 0) quoted += "\"\"";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string WithIniValues(std::string_view text, std::string_view group,
                          const std::vector<std::pair<std::string, std::string>>& values) {
  std::string new_lines;
  for (const auto& [key, value] : values) new_lines += key + "=" + IniValueText(value) + "\n";
  std::string result(text.substr(0, TextStart(text)));
  std::string section = "General";
  bool inserted = false;
  for (const IniLine& line : SplitIniLines(text, TextStart(text))) {
    const std::string_view whole = text.substr(line.start, line.next - line.start);
    if (std::optional<std::string> name = SectionName(line.body)) {
      section = std::move(*name);
      AppendEnded(result, whole, line);
      if (section == group && !inserted) {
        result += new_lines;
        inserted = true;
      }
      continue;
    }
    if (section == group) {
      const auto key_value = KeyAndValue(line.body);
      if (key_value && std::any_of(values.begin(), values.end(),
                                   [&](const auto& entry) { return entry.first == key_value->first; })) {
        continue;
      }
    }
    AppendEnded(result, whole, line);
  }
  if (!inserted) {
    if (!Trimmed(result).empty() && Trimmed(result) != kByteOrderMark) result += "\n";
    result += "[" + std::string(group) + "]\n" + new_lines;
  }
  return result;
}

}  // namespace tardix::platform
