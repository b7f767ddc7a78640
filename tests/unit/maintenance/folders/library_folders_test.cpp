// The music library's folders when each subfolder of the root is a library
// folder: found in name order whatever order the file system keeps them in.

#include <gtest/gtest.h>

#include "maintenance/folders/library_folders.h"
#include "support/temp_folder.h"

namespace kvo::maintenance {
namespace {

TEST(LibraryFoldersTest, SubfoldersThenListedFoldersInNameOrder) {
  test::TempFolder root("library");
  const std::vector<std::string> made{"Rock", "blues", "Ambient", "jazz", "Folk", "country", "Pop", "electro"};
  for (const std::string& name : made) std::filesystem::create_directories(root / name);
  // Folders named in list files: the files in name order, each file's lines in
  // their own order; a full path naming no folder is a missing folder, other
  // lines are passed over.
  test::TempFolder elsewhere("elsewhere");
  const auto far = [&](const char* name) {
    std::filesystem::create_directories(elsewhere / name);
    return (elsewhere / name).string();
  };
  root.Write("b-list.TXT", far("Zulu") + "\n" + far("Alpha") + "\n");
  root.Write("a-list.txt", far("Mike") + "\r\n" + (elsewhere / "missing").string() + "\nnotes\n");
  root.Write("notes.md", far("Never") + "\n");

  const std::optional<LibraryFolders> folders = BuildLibraryFolders(root.Path().string(), true);
  ASSERT_TRUE(folders);
  std::vector<std::string> keys;
  for (const LibraryFolder& folder : folders->Entries()) keys.push_back(folder.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Ambient", "blues", "country", "electro", "Folk", "jazz", "Pop", "Rock",
                                            far("Mike"), far("Zulu"), far("Alpha")}));
  EXPECT_EQ(folders->Entries().front().path, (root / "Ambient").string());
  EXPECT_EQ(folders->Missing(), std::vector<std::string>{(elsewhere / "missing").string()});
}

}  // namespace
}  // namespace kvo::maintenance
