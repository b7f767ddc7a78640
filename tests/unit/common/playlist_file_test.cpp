#include "common/playlist_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/vb_error.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

// A playlist of `entries` tracks, longer than the check reads at once from
// 2,000 entries on; `tag` tells its tracks apart from another's.
std::string Playlist(int entries, std::string_view tag) {
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < entries; ++i) {
    text += "/music/" + std::string(tag) + "/Album/Track " + std::to_string(100000 + i) + ".mp3\n";
  }
  return text;
}

void Overwrite(const fs::path& file, const std::string& text, std::ios::openmode mode) {
  std::ofstream out(file, std::ios::binary | mode);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A file written between the check of a load (its first block read) and the
// read of the rest is one whole file, never the first block of the old one
// and the rest of the new: the one the path names once it held still, or the
// file the load opened when it was removed.
TEST(PlaylistFile, AFileWrittenWhileItIsReadIsReadWholeAgain) {
  test::TempFolder folder("playlist-file");
  const std::string before = Playlist(5000, "Before");
  const std::string after = Playlist(5000, "After!");  // as long, other bytes
  const std::string shorter = Playlist(10, "Short");
  const std::string more = Playlist(20, "More");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string text;
    int read_again;
  } cases[] = {
      {"rewritten in place", [&](const fs::path& f) { Overwrite(f, after, std::ios::in | std::ios::out); }, after, 1},
      {"truncated and written", [&](const fs::path& f) { Overwrite(f, shorter, std::ios::trunc); }, shorter, 1},
      {"replaced",
       [&](const fs::path& f) {
         Overwrite(fs::path(f) += ".new", after, std::ios::trunc);
         fs::rename(fs::path(f) += ".new", f);
       },
       after, 1},
      {"removed", [](const fs::path& f) { fs::remove(f); }, before, 0},
      {"appended to", [&](const fs::path& f) { Overwrite(f, more, std::ios::app); }, before + more, 1},
  };
  for (const Case& c : cases) {
    const fs::path file = folder.Write("Party.m3u", before);
    const std::shared_ptr<PlaylistFile> found = PlaylistFile::Open(file);
    ASSERT_TRUE(found->AnItemPlays({})) << c.what;
    c.change(file);
    std::shared_ptr<const std::string> whole;
    std::thread apart([&] { whole = found->Whole(); });  // as a kind's background read
    apart.join();
    ASSERT_NE(whole, nullptr) << c.what;
    EXPECT_TRUE(*whole == c.text) << c.what << ": " << whole->size() << " bytes read";
    EXPECT_EQ(found->ReadAgain(), c.read_again) << c.what;
    EXPECT_EQ(found->Whole(), whole) << c.what << ": read once";
    EXPECT_EQ(found->Size(), before.size()) << c.what << ": the size it was found with";
  }
}

TEST(PlaylistFile, AMissingOrUnreadableFileIsRefusedWithItsNameAndWhy) {
  test::TempFolder folder("playlist-file");
  fs::create_directory(folder / "Folder.m3u");
  const auto refusal = [](const fs::path& file) -> std::string {
    try {
      PlaylistFile::Open(file);
      return {};
    } catch (const VbError& error) {
      return std::to_string(error.Number()) + " " + error.what();
    }
  };
  EXPECT_EQ(refusal(folder / "Gone.m3u"),
            "53 the playlist file " + (folder / "Gone.m3u").string() + " is missing; nothing was loaded");
  EXPECT_EQ(refusal(folder / "Folder.m3u"), "70 the playlist file " + (folder / "Folder.m3u").string() +
                                                " cannot be read: Is a directory; nothing was loaded");
}

}  // namespace
}  // namespace kvo
