// SaveLaunchList where the file's name holds something hostile: symbolic
// links, FIFOs, devices and sockets, read-only files, leftovers of killed
// saves, fields with line breaks, and long fields. Real files in a scratch
// folder.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "launchbox/launch_list_file.h"
#include "launchbox/launch_list_format.h"
#include "tests/launchbox/saving_test_fixture.h"

namespace tardix {
namespace {

using file_test::InodeOf;
using file_test::kOldBytes;
using file_test::LaunchListSavingTest;
using file_test::EndedProcessId;
using file_test::ModeOf;
using file_test::ReadBytes;
using file_test::ReturnsInChild;
using file_test::ScriptedOps;
using file_test::SmallList;
using file_test::WriteBytes;
namespace fs = std::filesystem;

// --- Through symbolic links: the file they lead to is replaced beside itself. ---

struct Linked {
  // Becomes the last part of the test's name, so it has to be unique in the suite and made of
  // letters and digits, or GoogleTest refuses it.
  const char* what;
  // Sets up links from folder_/tardix.ini; gives the file they lead to.
  std::function<fs::path(const fs::path& folder)> arrange;
};
// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as
// raw bytes.
void PrintTo(const Linked& row, std::ostream* out) { *out << row.what; }

class SymbolicLinkTest : public LaunchListSavingTest, public testing::WithParamInterface<Linked> {};

TEST_P(SymbolicLinkTest, ReplacesTheTargetAndKeepsTheLinks) {
  fs::create_directory(folder_ / "sub");
  const fs::path target = GetParam().arrange(folder_);
  // False only in the LeadingNowhereYet row, where the link's target is still to be created and
  // there is no old inode to compare with.
  const bool existed = fs::exists(target);
  const ino_t inode = InodeOf(target);
  ScriptedOps ops;  // passes every call through, noting the renames
  // The save gets the link's name, never the target's, so finding the real file is left to
  // SaveLaunchList.
  ASSERT_EQ(SaveLaunchList(SmallList(), file_.string(), ops), std::nullopt);

  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_TRUE(S_ISREG(ModeOf(target)));
  EXPECT_EQ(ReadBytes(file_), FormatLaunchList(SmallList()));
  // Read by its own name as well as through the link: together the two show that the link still
  // leads to this file.
  EXPECT_EQ(ReadBytes(target), FormatLaunchList(SmallList()));
  ASSERT_EQ(ops.renamed_to.size(), 1u) << "written in place, not replaced";
  // Compares files, not spellings, so the rename may name the target by another path. It follows
  // links too, so a rename onto tardix.ini itself would need the next check to be noticed.
  EXPECT_TRUE(fs::equivalent(ops.renamed_to[0], target));
  EXPECT_FALSE(fs::is_symlink(ops.renamed_to[0])) << "renamed over a link";
  // A new inode shows that another file took over the name instead of the old one being rewritten.
  if (existed) {
    EXPECT_NE(InodeOf(target), inode);
  }
  // The names given are the ones allowed to be there; a temporary file left by the save would be
  // the stray. The list serves all rows, so it may hold names a row does not create.
  EXPECT_TRUE(Strays({"tardix.ini", "sub", "link.ini"}).empty());
  EXPECT_TRUE(StraysIn(folder_ / "sub", {"real.ini", "link.ini"}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Links, SymbolicLinkTest,
    testing::Values(
        Linked{"Absolute",
               [](const fs::path& folder) {
                 WriteBytes(folder / "sub/real.ini", kOldBytes);
                 fs::create_symlink(folder / "sub/real.ini", folder / "tardix.ini");
                 return folder / "sub/real.ini";
               }},
        Linked{"Relative",
               [](const fs::path& folder) {
                 WriteBytes(folder / "sub/real.ini", kOldBytes);
                 // The link's text is resolved from the folder holding the link, not from the
                 // current directory of the test.
                 fs::create_symlink("sub/real.ini", folder / "tardix.ini");
                 return folder / "sub/real.ini";
               }},
        // The second link is relative to its own folder, not to the first's.
        Linked{"ChainThroughAnotherFolder",
               [](const fs::path& folder) {
                 WriteBytes(folder / "sub/real.ini", kOldBytes);
                 fs::create_symlink("real.ini", folder / "sub/link.ini");
                 // tardix.ini leads to sub/link.ini, whose text "real.ini" means sub/real.ini.
                 // Resolved from the first link's folder it would mean a real.ini beside
                 // tardix.ini, and the new list would land there.
                 fs::create_symlink("sub/link.ini", folder / "tardix.ini");
                 return folder / "sub/real.ini";
               }},
        Linked{"LeadingNowhereYet",
               [](const fs::path& folder) {
                 // No file is written here: the save has to create sub/real.ini through the
                 // dangling link. The folder sub already exists, made by the test body.
                 fs::create_symlink("sub/real.ini", folder / "tardix.ini");
                 return folder / "sub/real.ini";
               }}),
    [](const testing::TestParamInfo<Linked>& info) { return info.param.what; });

TEST_F(LaunchListSavingTest, ReplacedTargetKeepsItsPermissions) {
  fs::create_directory(folder_ / "sub");
  WriteBytes(folder_ / "sub/real.ini", kOldBytes);
  // New files commonly end up as 0644 or 0600, so finding 0604 afterwards means the mode was
  // carried over from the old file. chmod sets it exactly, whatever the umask.
  ASSERT_EQ(::chmod((folder_ / "sub/real.ini").c_str(), 0604), 0);
  fs::create_symlink("sub/real.ini", file_);
  ASSERT_EQ(SaveLaunchList(SmallList(), file_.string()), std::nullopt);
  // The mask drops the file type bits: a regular file gives 0100604, and 0100604 & 07777 is 0604.
  EXPECT_EQ(ModeOf(folder_ / "sub/real.ini") & 07777, 0604u);
}

// --- What is never written: returns at once, leaves the thing as it was. ---

struct NotAFile {
  const char* what;
  // Returns nothing because the ASSERT macros used inside the rows need a void function.
  std::function<void(const fs::path& folder, const fs::path& file)> arrange;
};
void PrintTo(const NotAFile& row, std::ostream* out) { *out << row.what; }

class NotAFileTest : public LaunchListSavingTest, public testing::WithParamInterface<NotAFile> {};

TEST_P(NotAFileTest, ReturnsAtOnceWithCannotCreate) {
  GetParam().arrange(folder_, file_);
  // A failed ASSERT inside arrange leaves only that lambda, so the test has to stop here by
  // itself.
  if (HasFatalFailure()) return;
  // Holds the file type as well as the permissions, so a FIFO replaced by a regular file would
  // show in the comparison below.
  const mode_t mode = ModeOf(file_);
  // Opening a FIFO for writing blocks while it has no reader, so the call is not made directly in
  // the test's own process.
  const std::optional<std::string> result = ReturnsInChild([this] {
    // Success is nullopt, which becomes "saved" here so that it differs both from an error message
    // and from having no result at all.
    return SaveLaunchList(SmallList(), file_.string()).value_or("saved");
  });
  // The message holds the name the caller gave, even where that is a link to something else.
  EXPECT_EQ(result, "Cannot create file " + file_.string());
  EXPECT_EQ(ModeOf(file_), mode);
  // front() is evaluated only when the check fails, and then the list of strays is not empty.
  EXPECT_TRUE(Strays({"tardix.ini", "pipe", "a.ini", "b.ini"}).empty())
      << Strays({"tardix.ini", "pipe", "a.ini", "b.ini"}).front();
}

INSTANTIATE_TEST_SUITE_P(
    NeverWritten, NotAFileTest,
    testing::Values(
        NotAFile{"Fifo", [](auto&, const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        NotAFile{"LinkToFifo",
                 [](const fs::path& folder, const fs::path& file) {
                   ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
                   fs::create_symlink("pipe", file);
                 }},
        NotAFile{"LinkToDevNull", [](auto&, const fs::path& file) { fs::create_symlink("/dev/null", file); }},
        NotAFile{"Socket",
                 [](auto&, const fs::path& file) {
                   const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                   sockaddr_un address{};
                   address.sun_family = AF_UNIX;
                   std::strcpy(address.sun_path, file.c_str());
                   // bind is what creates the socket's entry in the folder; the entry stays after
                   // the descriptor is closed.
                   ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                   ::close(fd);
                 }},
        NotAFile{"LinksInACircle",
                 [](const fs::path& folder, const fs::path& file) {
                   // A link may be made before its target exists, so a.ini can point to b.ini
                   // first. The two then lead to each other, and file_ leads into the circle
                   // without being part of it.
                   fs::create_symlink("b.ini", folder / "a.ini");
                   fs::create_symlink("a.ini", folder / "b.ini");
                   fs::create_symlink("a.ini", file);
                 }}),
    [](const testing::TestParamInfo<NotAFile>& info) { return info.param.what; });

// --- No write bit: read-only for root as well. ---

struct ReadOnly {
  const char* what;
  // Set by the test after arrange has written the file, since an ordinary user could not open it
  // for writing afterwards.
  mode_t mode;
  // Sets up the file with kOldBytes; gives the name to save to.
  std::function<fs::path(const fs::path& folder)> arrange;
};
void PrintTo(const ReadOnly& row, std::ostream* out) { *out << row.what; }

class ReadOnlyFileTest : public LaunchListSavingTest, public testing::WithParamInterface<ReadOnly> {};

TEST_P(ReadOnlyFileTest, IsLeftAloneForEveryUser) {
  const fs::path name = GetParam().arrange(folder_);
  // Resolved before the save, so the later checks look at the original file even if the save were
  // to replace the link. In the LinkToIt row it is real.ini, in the others tardix.ini.
  const fs::path real = fs::canonical(name);
  ASSERT_EQ(::chmod(real.c_str(), GetParam().mode), 0);
  // Root may open a file for writing whatever its mode, so when the test runs as root this refusal
  // cannot come from a failed open; the write bits themselves have to be looked at.
  EXPECT_EQ(SaveLaunchList(SmallList(), name.string()), "Cannot create file " + name.string());
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);  // to read it back as any user
  EXPECT_EQ(ReadBytes(real), kOldBytes);
  // For the LinkToIt row this holds only while the name still leads to the untouched file.
  EXPECT_EQ(InodeOf(name), InodeOf(real));
}

INSTANTIATE_TEST_SUITE_P(
    NoWriteBit, ReadOnlyFileTest,
    testing::Values(ReadOnly{"Mode0444", 0444,
                             [](const fs::path& folder) {
                               WriteBytes(folder / "tardix.ini", kOldBytes);
                               return folder / "tardix.ini";
                             }},
                    ReadOnly{"Mode0000", 0,
                             [](const fs::path& folder) {
                               WriteBytes(folder / "tardix.ini", kOldBytes);
                               return folder / "tardix.ini";
                             }},
                    ReadOnly{"HardLinked", 0555,
                             [](const fs::path& folder) {
                               WriteBytes(folder / "tardix.ini", kOldBytes);
                               // A file with a second name is rewritten in place rather than
                               // replaced, as ChunkedWriteTest shows, so that way of saving has to
                               // respect the missing write bit too.
                               fs::create_hard_link(folder / "tardix.ini", folder / "other.ini");
                               return folder / "tardix.ini";
                             }},
                    ReadOnly{"LinkToIt", 0444,
                             [](const fs::path& folder) {
                               WriteBytes(folder / "real.ini", kOldBytes);
                               fs::create_symlink("real.ini", folder / "tardix.ini");
                               return folder / "tardix.ini";
                             }}),
    [](const testing::TestParamInfo<ReadOnly>& info) { return info.param.what; });

// --- The write loop, three bytes a call. ---

// Each path through the loop with writes that take at most three bytes: the
// calls follow each other without gap or overlap, the last one takes the
// two bytes left, and the file holds exactly the new list, the longer old
// one cut off.
struct ChunkedWrite {
  const char* what;
  // Renaming a new file over one name would leave the other name with the old list, hence the
  // in-place path.
  bool hard_linked;  // a second name for the file: rewritten in place
};
void PrintTo(const ChunkedWrite& row, std::ostream* out) { *out << row.what; }

class ChunkedWriteTest : public LaunchListSavingTest, public testing::WithParamInterface<ChunkedWrite> {};

TEST_P(ChunkedWriteTest, WritesEachThreeBytesOnceInOrder) {
  LaunchList list;
  list.Append("Editor", "/usr/bin/ed", "30");
  list.Append("Calc", "/usr/bin/bc", "5");
  // Every name, then every path, then every factor, each line ended by CR LF.
  const std::string expected = "Editor\r\nCalc\r\n/usr/bin/ed\r\n/usr/bin/bc\r\n30\r\n5\r\n";
  // 8 + 6 for the names, 13 + 13 for the paths, 4 + 3 for the factors. 47 is 15 * 3 + 2, so the
  // writes below are 15 full ones and one of two bytes.
  ASSERT_EQ(expected.size(), 47u);
  // Longer than the new list on purpose: rewritten in place without being cut, the file would keep
  // 33 old bytes after the first 47.
  const std::string old_bytes = std::string(kOldBytes) + kOldBytes + kOldBytes + kOldBytes;  // 80 bytes
  WriteBytes(file_, old_bytes);
  if (GetParam().hard_linked) fs::create_hard_link(file_, folder_ / "other.ini");
  const ino_t inode = InodeOf(file_);

  ScriptedOps ops;
  // Imitates short writes, which write calls may always give: the caller has to go on from the
  // count taken, not from the count asked for.
  ops.write_chunk = 3;
  ASSERT_EQ(SaveLaunchList(list, file_.string(), ops), std::nullopt);

  using Write = ScriptedOps::Write;
  // Each entry is the offset in the file and the bytes taken there. Line ends may be split between
  // calls, as at 36 and 39, where CR ends one write and LF begins the next.
  const std::vector<Write> expected_writes = {
      {0, "Edi"},  {3, "tor"},  {6, "\r\nC"},  {9, "alc"},  {12, "\r\n/"}, {15, "usr"},
      {18, "/bi"}, {21, "n/e"}, {24, "d\r\n"}, {27, "/us"}, {30, "r/b"},  {33, "in/"},
      {36, "bc\r"}, {39, "\n30"}, {42, "\r\n5"}, {45, "\r\n"}};
  EXPECT_EQ(ops.writes, expected_writes);
  EXPECT_EQ(ReadBytes(file_), expected);
  if (GetParam().hard_linked) {
    // Both names share one inode, so the other one shows the new list without being written
    // itself.
    EXPECT_EQ(ReadBytes(folder_ / "other.ini"), expected);
    EXPECT_EQ(InodeOf(file_), inode) << "replaced, not rewritten in place";
    EXPECT_TRUE(ops.renamed_to.empty());
  } else {
    EXPECT_NE(InodeOf(file_), inode) << "rewritten in place, not replaced";
    ASSERT_EQ(ops.renamed_to.size(), 1u);
    EXPECT_TRUE(fs::equivalent(ops.renamed_to[0], file_));
  }
  EXPECT_TRUE(Strays({"tardix.ini", "other.ini"}).empty()) << Strays({"tardix.ini", "other.ini"}).front();
}

INSTANTIATE_TEST_SUITE_P(Paths, ChunkedWriteTest,
                         testing::Values(ChunkedWrite{"Replaced", false}, ChunkedWrite{"InPlace", true}),
                         [](const testing::TestParamInfo<ChunkedWrite>& info) { return info.param.what; });

// --- Temporary files of killed saves. ---

TEST_F(LaunchListSavingTest, LeftoversOfEndedProcessesAreRemovedAtTheNextSave) {
  // The id of a process that has already ended, so no running save can own the files named after
  // it.
  const std::string dead = std::to_string(EndedProcessId());
  const std::string self = std::to_string(::getpid());
  // The name is a dot, the list's file name, ".new-", the process id, a dash and a number; for
  // process 4321 that is ".tardix.ini.new-4321-0". Any number counts, not only the first.
  const std::vector<std::string> removed = {".tardix.ini.new-" + dead + "-0", ".tardix.ini.new-" + dead + "-17"};
  // Each name misses the pattern or the condition in one way: a running process, another list's
  // file, no leading dot, something after the number, a letter in the id, no number, or a second
  // dash that a lenient parser would read as a minus sign.
  const std::vector<std::string> kept = {
      ".tardix.ini.new-1-0",  // init runs as long as the system
      ".tardix.ini.new-" + self + "-5",
      ".other.ini.new-" + dead + "-0",
      "tardix.ini.new-" + dead + "-0",
      ".tardix.ini.new-" + dead + "-0.bak",
      ".tardix.ini.new-" + dead + "x-0",
      ".tardix.ini.new-" + dead,
      ".tardix.ini.new--" + dead + "-0",
  };
  WriteBytes(file_, kOldBytes);
  for (const auto& name : removed) WriteBytes(folder_ / name, std::string(200 * 1024, 'x'));
  for (const auto& name : kept) WriteBytes(folder_ / name, "x");

  ASSERT_EQ(SaveLaunchList(SmallList(), file_.string()), std::nullopt);
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  EXPECT_EQ(ReadBytes(file_), FormatLaunchList(SmallList()));
}

TEST_F(LaunchListSavingTest, LeftoversAreLookedForBesideTheLinksTarget) {
  fs::create_directory(folder_ / "sub");
  // Built from the target's name, real.ini, and placed in sub: a search beside tardix.ini, or for
  // tardix.ini's own leftovers, would miss it.
  const std::string leftover = ".real.ini.new-" + std::to_string(EndedProcessId()) + "-0";
  WriteBytes(folder_ / "sub" / leftover, "x");
  fs::create_symlink("sub/real.ini", file_);
  ASSERT_EQ(SaveLaunchList(SmallList(), file_.string()), std::nullopt);
  EXPECT_FALSE(fs::exists(folder_ / "sub" / leftover));
}

// A save killed at any moment leaves the old list or the new one, through
// a link as well, and the temporary file it may leave goes at the next save.
TEST_F(LaunchListSavingTest, KilledSaveLeavesTheOldListOrTheNewOne) {
  fs::create_directory(folder_ / "sub");
  const fs::path target = folder_ / "sub/real.ini";
  fs::create_symlink("sub/real.ini", file_);
  // Two lists of most of a megabyte, of different lengths.
  LaunchList lists[2];
  for (int i = 0; i < 20'000; ++i) {
    lists[0].Append("first " + std::to_string(i), "/opt/first/" + std::to_string(i), "10");
    lists[1].Append("second " + std::to_string(i), "/opt/second/" + std::to_string(i), "20");
  }
  const std::string bytes[2] = {FormatLaunchList(lists[0]), FormatLaunchList(lists[1])};
  // Gives the first round an old list to fall back on.
  ASSERT_EQ(SaveLaunchList(lists[0], file_.string()), std::nullopt);

  // A fixed seed, so every run draws the same sequence of delays.
  std::mt19937 random(20261217);
  for (int round = 0; round < 30; ++round) {
    int started[2];
    // Tells the parent when the child is really saving; otherwise an early kill could land before
    // the first save and test nothing.
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ScriptedOps small_writes;  // many short writes: a long time to be killed in
      // The first list has 677,780 bytes, so one save of it needs at least 1,324 writes.
      small_writes.write_chunk = 512;
      // Starts with lists[1], as the target holds lists[0] in the first round, then alternates so
      // that each save changes the contents. The loop has no end of its own; the parent's SIGKILL
      // stops it.
      for (int i = 1;; ++i) {
        SaveLaunchList(lists[i % 2], file_.string(), small_writes);
        // Sent after the first whole save, so the kill falls into a later one or between two.
        // _exit skips the exit handlers and stream buffers copied from the test process.
        if (i == 1 && ::write(started[1], "s", 1) != 1) ::_exit(1);  // saving in a loop now
      }
    }
    ::close(started[1]);
    char mark = 0;
    // The parent has closed its own writing end, so if the child dies early this read returns 0
    // instead of waiting forever.
    const bool saving = ::read(started[0], &mark, 1) == 1;
    ::close(started[0]);
    // From 0 to 9,999 microseconds, to spread the kills over different stages of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 10'000));
    ::kill(child, SIGKILL);
    // Reaping comes before the checks: the child can no longer change the file, and its id stops
    // naming a process, which a zombie's would still do.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only now, because returning before the kill would leave the child saving forever.
    ASSERT_TRUE(saving) << "the saving process did not start";
    const std::string now = ReadBytes(target);
    // Compared whole, so a mixture or a shortened list fails. Only the size is printed, not
    // hundreds of kilobytes of text.
    EXPECT_TRUE(now == bytes[0] || now == bytes[1]) << "round " << round << ": " << now.size() << " bytes";
    EXPECT_TRUE(fs::is_symlink(file_)) << "round " << round;
  }
  // Removes what the last killed save may have left; leftovers of earlier rounds had later saves
  // to remove them.
  ASSERT_EQ(SaveLaunchList(lists[0], file_.string()), std::nullopt);
  EXPECT_TRUE(StraysIn(folder_ / "sub", {"real.ini"}).empty()) << StraysIn(folder_ / "sub", {"real.ini"}).front();
  EXPECT_TRUE(Strays({"tardix.ini", "sub"}).empty());
}

// --- Fields the file cannot hold, and fields of any length. ---

TEST_F(LaunchListSavingTest, LineBreakInAFieldWritesNothing) {
  const struct {
    const char* what;
    const char* name;
    const char* path;
    const char* factor;
  } rows[] = {{"LfInName", "two\nlines", "/p", "1"},
              {"CrInPath", "n", "/p\r", "1"},
              {"CrLfInFactor", "n", "/p", "1\r\n2"}};
  for (const auto& row : rows) {
    // The good entries come first, so a save that noticed the bad field only while writing would
    // already have put something in the file.
    LaunchList list = SmallList();
    list.Append(row.name, row.path, row.factor);
    // The same message serves all three fields, the factor included.
    const std::string message = "Cannot store a name or path holding a line break in file ";
    EXPECT_EQ(SaveLaunchList(list, file_.string()), message + file_.string()) << row.what;
    // The refusal must not even leave an empty file. The second half of the loop repeats the save
    // over an existing list, which has to stay as it was.
    EXPECT_FALSE(fs::exists(file_)) << row.what;
    WriteBytes(file_, kOldBytes);
    EXPECT_EQ(SaveLaunchList(list, file_.string()), message + file_.string()) << row.what;
    EXPECT_EQ(ReadBytes(file_), kOldBytes) << row.what;
    // The next row has to start without a file again, or its check for a missing file would fail.
    fs::remove(file_);
  }
}

TEST_F(LaunchListSavingTest, LongFieldsRoundTripByteForByte) {
  for (const std::size_t length : {std::size_t{40'000}, std::size_t{10'000'000}}) {
    std::string name(length, 'n');
    // The slash counts towards the length, so name and path are equally long, which the size check
    // at the end relies on.
    std::string path = "/" + std::string(length - 1, 'p');
    name[length / 2] = '\xff';  // not UTF-8
    // This byte would begin a three-byte UTF-8 sequence, but the field ends here; a reader that
    // decodes text could swallow the line end after it.
    path.back() = '\xe9';
    LaunchList list;
    list.Append(name, path, "42");
    ASSERT_EQ(SaveLaunchList(list, file_.string()), std::nullopt);
    const LoadedLaunchList loaded = LoadLaunchList(file_.string());
    ASSERT_FALSE(loaded.error.has_value());
    ASSERT_EQ(loaded.list.Count(), 1u);
    // Compared inside EXPECT_TRUE so that a failure prints the length and not ten million
    // characters.
    EXPECT_TRUE(loaded.list.NameList()[0] == name) << length;
    EXPECT_TRUE(loaded.list.PathList()[0] == path) << length;
    // Besides the two fields there are three line ends of two bytes and the two digits of the
    // factor: 6 + 2 = 8, so 80,008 bytes for length 40,000.
    EXPECT_EQ(fs::file_size(file_), 2 * length + 8);
  }
}

}  // namespace
}  // namespace tardix
