// The check for a graphical session that runs before the application
// object: which platform choices and display variables let a window be
// tried, and the line printed otherwise.
#include "app/graphical_session.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace tardix {
namespace {

// Each row feeds one environment to MissingGraphicalSession and holds the outcome to expect, so a
// new platform rule is covered by adding a row to the list below. The text in shows becomes the
// test's name through TestName and is also printed with a failure.
struct Row {
  const char* shows;
  SessionEnvironment environment;
  const char* message;  // nullptr: a window can be tried
};

class GraphicalSession : public testing::TestWithParam<Row> {};

// "xcb with options" -> "XcbWithOptions": the row's name in the test list.
std::string TestName(const char* shows) {
  std::string name;
  // Starts true so that the first letter is raised as well. A character that is no letter or digit
  // is dropped and raises the next one, since gtest takes only letters, digits and underscores in
  // these names: "other display-less platforms" gives OtherDisplayLessPlatforms. Two rows that
  // differ only in punctuation or spaces would get the same name, which gtest refuses.
  bool word_start = true;
  for (const char* c = shows; *c != '\0'; ++c) {
    // The cast matters where char is signed: a negative value passed to isalnum or toupper is
    // undefined.
    if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
      word_start = true;
    } else {
      name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      word_start = false;
    }
  }
  return name;
}

TEST_P(GraphicalSession, DecidesFromThePlatformAndTheDisplayVariables) {
  const Row& row = GetParam();
  const std::optional<std::string> missing = MissingGraphicalSession(row.environment);
  if (row.message == nullptr) {
    EXPECT_FALSE(missing) << row.shows << ": " << missing.value_or("");
  } else {
    // The fatal form ends the test here, because the next two checks dereference the optional.
    ASSERT_TRUE(missing) << row.shows;
    EXPECT_EQ(*missing, row.message) << row.shows;
    EXPECT_EQ(missing->find('\n'), std::string::npos) << "one line";
  }
}

constexpr const char* kNeither = "tardix needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set";

// The four strings of an environment stand in the order platform argument, QT_QPA_PLATFORM,
// DISPLAY, WAYLAND_DISPLAY. With "wayland;xcb" and only DISPLAY set to ":0", the wayland entry
// fails but xcb can be used, so no message comes back.
INSTANTIATE_TEST_SUITE_P(
    Rows, GraphicalSession,
    testing::Values(
        Row{"nothing set", {}, kNeither},
        Row{"an X display", {"", "", ":0", ""}, nullptr},
        Row{"a Wayland display", {"", "", "", "wayland-0"}, nullptr},
        Row{"offscreen needs no display", {"", "offscreen", "", ""}, nullptr},
        Row{"other display-less platforms", {"", "vnc:size=800x600", "", ""}, nullptr},
        Row{"xcb without DISPLAY", {"", "xcb", "", "wayland-0"},
            "tardix needs a graphical session: the Qt platform \"xcb\" needs DISPLAY, which is not set"},
        Row{"xcb with options", {"", "xcb:nograb", ":1", ""}, nullptr},
        Row{"wayland without WAYLAND_DISPLAY", {"", "wayland-egl", ":0", ""},
            "tardix needs a graphical session: the Qt platform \"wayland-egl\" needs WAYLAND_DISPLAY, which is "
            "not set"},
        Row{"a fallback list takes any usable entry", {"", "wayland;xcb", ":0", ""}, nullptr},
        Row{"a fallback list with none usable", {"", "wayland;xcb", "", ""},
            "tardix needs a graphical session: the Qt platform \"wayland;xcb\" needs DISPLAY or WAYLAND_DISPLAY, "
            "which is not set"},
        Row{"the argument wins over the variable", {"offscreen", "xcb", "", ""}, nullptr},
        Row{"the argument can ask for a display too", {"xcb", "offscreen", "", ""},
            "tardix needs a graphical session: the Qt platform \"xcb\" needs DISPLAY, which is not set"},
        Row{"an empty list entry is skipped", {"", ";", "", ""}, kNeither}),
    [](const auto& info) { return TestName(info.param.shows); });

// The variables belong to the whole process, so the test saves them, sets known values, takes all
// its readings, and puts the old values back before the first check.
TEST(GraphicalSessionEnvironment, ReadsThePlatformArgumentAndTheVariables) {
  const struct {
    const char* name;
    const char* value;
  } variables[] = {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", "wl-test"}};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& variable : variables) {
    const char* before = std::getenv(variable.name);
    // The value is copied into a string because the setenv that follows may invalidate the pointer
    // from getenv. An empty optional records that the variable was unset, which differs from set
    // but empty when it is restored.
    saved.emplace_back(variable.name, before ? std::optional<std::string>(before) : std::nullopt);
    setenv(variable.name, variable.value, 1);
  }
  const char* argv[] = {"tardix", "-platform", "xcb", nullptr};
  const SessionEnvironment read = CurrentSessionEnvironment(3, argv);
  const char* long_argv[] = {"tardix", "--platform", "vnc", nullptr};
  const SessionEnvironment read_long = CurrentSessionEnvironment(3, long_argv);
  // The count of 2 makes -platform the last argument, so a reader that takes the next entry
  // without checking the count would pick up the null pointer.
  const char* dangling_argv[] = {"tardix", "-platform", nullptr};
  const SessionEnvironment read_dangling = CurrentSessionEnvironment(2, dangling_argv);
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  EXPECT_EQ(read.platform_argument, "xcb");
  EXPECT_EQ(read.qpa_platform, "offscreen");
  EXPECT_EQ(read.display, ":7");
  EXPECT_EQ(read.wayland_display, "wl-test");
  EXPECT_EQ(read_long.platform_argument, "vnc");
  EXPECT_EQ(read_dangling.platform_argument, "") << "a -platform without a value is no choice";
}

}  // namespace
}  // namespace tardix
