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

}  // namespace
}  // namespace kvo
