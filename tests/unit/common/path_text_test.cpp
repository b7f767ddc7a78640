#include "common/path_text.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

TEST(NetworkPath, ComputerPart) {
  struct Row {
    const char* path;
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
  const Row rows[] = {
      {"//MUSICPC/srv/w/winamp.exe", "/srv/w/winamp.exe"}, {"\\\\musicpc\\srv", "\\srv"},
      {"//MUSICPC", "/"},                                   {"//DEN/srv/w", "//DEN/srv/w"},
      {"/srv/w", "/srv/w"},                                 {"//", "//"},
  };
  for (const Row& row : rows) EXPECT_EQ(LocalFormOfPath(row.path, "MusicPC"), row.local) << row.path;
}

TEST(SafePathName, RefusesOnlyWhatLeavesTheFolder) {
  const std::pair<std::string, bool> cases[] = {
      {"Best..Of", true},       {"..hidden", true},  {"Party.m3u", true},    {"trailing..", true},
      {"...", true},            {"Café Del Mar", true},
      {"", false},              {".", false},        {"..", false},          {"a/b", false},
      {"..\\x", false},         {"a\tb", false},     {std::string("a\0b", 3), false}, {"del\x7f", false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(IsSafePathName(name), safe) << name;
}

}  // namespace
}  // namespace kvo
