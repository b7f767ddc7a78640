/*
 * Pins the text rules for network paths, safe file names, extensions and the remembered computer
 * name. The network tests build on one another: first the computer part is found, then names are
 * compared without regard to case, and from these follow the local form of a path and the decision
 * whether a program is remote. Most are tables of input and expected result, with the input
 * printed on failure; none needs the paths to exist.
 */
#include "common/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvo {
namespace {

TEST(NetworkPath, ComputerPart) {
  struct Row {
    const char* path;
    // An empty name and no name differ: "//" is a network path with an empty computer part, while
    // "/usr/bin/winamp" has none.
    std::optional<std::string> computer;
  };
  const Row rows[] = {
      {"//den/apps/winamp", "den"},
      {"\\\\DEN\\Program Files\\Winamp\\winamp.exe", "DEN"},
      {"\\/mixed/x", "mixed"},
      {"//den", "den"},
      {"//", ""},
      {"/usr/bin/winamp", std::nullopt},
      {"C:\\Program Files\\Winamp\\winamp.exe", std::nullopt},
      {"", std::nullopt},
      {"den/apps", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(NetworkPathComputer(row.path), row.computer) << row.path;
}

TEST(NetworkPath, NamesCompareUpperCased) {
  EXPECT_EQ(ComputerNameKey("den-Pc2"), "DEN-PC2");
  EXPECT_EQ(ComputerNameKey(*NetworkPathComputer("//den/x")), ComputerNameKey("DEN"));
}

TEST(NetworkPath, LocalFormDropsOnlyThisComputersName) {
  struct Row {
    const char* path;
    const char* local;
  };
  // What follows the computer name keeps its own separators, so "\\musicpc\srv" becomes "\srv".
  // With nothing after the name the root "/" remains, and "//" stays whole because its empty name
  // does not match.
  const Row rows[] = {
      {"//MUSICPC/srv/w/winamp.exe", "/srv/w/winamp.exe"},
      {"\\\\musicpc\\srv", "\\srv"},
      {"//MUSICPC", "/"},
      {"//DEN/srv/w", "//DEN/srv/w"},
      {"/srv/w", "/srv/w"},
      {"//", "//"},
  };
  for (const Row& row : rows) EXPECT_EQ(LocalFormOfPath(row.path, "MusicPC"), row.local) << row.path;
}

// A path is remote when it has a computer part that is not this computer's, so "//" counts as
// remote: its empty name differs from HTPC.
TEST(NetworkPath, RemoteDecisionOfAProgramPath) {
  const struct {
    const char* path;
    bool remote;
  } cases[] = {
      {"/opt/winamp/winamp.exe", false},
      {"C:\\Program Files\\Winamp\\winamp.exe", false},
      {"\\\\DEN\\c\\Winamp\\winamp.exe", true},
      {"//den/c/winamp/winamp.exe", true},
      {"//HTPC/c/winamp/winamp.exe", false},  // this computer, any letter case
      {"\\\\htpc\\c\\Winamp\\winamp.exe", false},
      {"//Htpc/c/winamp.exe", false},
      {"\\\\DEN", true},  // a computer and nothing on it
      {"//", true},
      {"C:\\\\Winamp\\winamp.exe", false},  // a doubled separator inside names no computer
      {"/srv//winamp/winamp.exe", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRemoteProgramPath(c.path, "HTPC"), c.remote) << c.path;
}

TEST(SafePathName, RefusesOnlyWhatLeavesTheFolder) {
  // Dots are refused only when they are the whole name, as "." or "..". Control characters and
  // 0x7F are refused, but UTF-8 bytes pass. The NUL row needs its explicit length, or the string
  // would end after "a".
  const std::pair<std::string, bool> cases[] = {
      {"Best..Of", true},
      {"..hidden", true},
      {"Party.m3u", true},
      {"trailing..", true},
      {"...", true},
      {"Café Del Mar", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"..\\x", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"del\x7f", false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(IsSafePathName(name), safe) << name;
}

// The same extension as std::filesystem::path gives, for the web paths the
// host's server decides on and the names where the two could part.
TEST(FileExtension, AsTheFilesystemLibraryGivesIt) {
  // The expected value is computed by the library, not written down. By its rules "/.profile" has
  // no extension, "/x." has ".", "/..x" has ".x", and a dot in a folder name, as in "/a.b/c", does
  // not count.
  const char* const paths[] = {"/bench.html", "/kvoMusic/kvoMusic.asp", "/a/b.tar.gz", "/images/", "/", "", "/.",
                               "/..", "/a/.", "/a/..", "/.profile", "/.a.b", "/..x", "/x.", "/a.b/c", "/a.b/",
                               "/a//b.CSS", "name.mp3", "/dir.d/.hidden", "/a b/c d.M3U", "..", ".", "/a/..."};
  for (const char* path : paths) {
    EXPECT_EQ(FileExtension(path), std::filesystem::path(path).extension().string()) << path;
  }
}

// The computer name is read once: a later change of the system's name is not
// seen; a reading that finds none is tried again.
TEST(KeptComputerName, TheFirstNameFoundIsKept) {
  // Static storage lets the captureless lambda reach the answers; assigning them separately
  // refills the list if the test is repeated in one process.
  static std::vector<std::optional<std::string>> answers;
  answers = {std::nullopt, "pc1", "pc2"};
  KeptComputerName name([]() -> std::optional<std::string> {
    std::optional<std::string> answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  EXPECT_THROW(name.Get(), std::runtime_error);
  EXPECT_EQ(name.Get(), "pc1");
  EXPECT_EQ(name.Get(), "pc1");
  // Three calls to Get took two answers, the failed one and "pc1"; "pc2" is still waiting, so the
  // third call did not read again.
  EXPECT_EQ(answers.size(), 1u);
  // Equal addresses show that both calls return the same string object, not merely equal text.
  EXPECT_EQ(&GetLocalComputerName(), &GetLocalComputerName());
}

}  // namespace
}  // namespace kvo
