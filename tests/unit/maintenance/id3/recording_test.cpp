/*
 * Checks that the number ReadRecording derives from an MP3 file follows its audio and not the tags
 * around it. The helpers build tags of several formats byte by byte, and the tests place them
 * before and behind generated audio. Numbers must agree where just the tags differ, differ where
 * the audio differs, and be 0 where a file holds no audio. FindAudio, which reports where the
 * audio begins and ends, is also tested directly.
 */
#include "maintenance/id3/recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/file_descriptor.h"
#include "support/files.h"
#include "support/mp3_audio.h"
#include "support/temp_folder.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;

// ID3v2 writes tag sizes as four bytes of seven bits, most significant first, with the top bit
// clear. The loop fills them from the last byte back: 300 = 2 * 128 + 44 becomes 00 00 02 2C. A
// size of 2^28 or more would lose its upper bits.
std::string SyncSafe(std::size_t size) {
  std::string bytes(4, '\0');
  for (int n = 3; n >= 0; --n) {
    bytes[static_cast<std::size_t>(n)] = static_cast<char>(size & 0x7F);
    size >>= 7;
  }
  return bytes;
}

// APEv2 numbers have their lowest byte first: 2000, or 0x07D0, becomes D0 07 00 00.
std::string LittleEndian32(std::size_t value) {
  std::string bytes;
  for (int n = 0; n < 4; ++n) bytes += static_cast<char>((value >> (8 * n)) & 0xFF);
  return bytes;
}

// An ID3v2 tag of one title frame and `padding` zero bytes; v2.4 with `footer` has its footer.
std::string ID3v2(int version, const std::string& title, std::size_t padding, bool footer = false) {
  // Version 2.4 has sync-safe frame sizes, while the other branch writes a plain number of which
  // it fills just the low byte, so a title there may have at most 254 bytes. The + 1 counts the
  // encoding byte, the zero in front of the title.
  const std::string frame = "TIT2" + std::string(version == 4 ? SyncSafe(title.size() + 1) : std::string("\0\0\0", 3) + static_cast<char>(title.size() + 1)) +
                            std::string(2, '\0') + '\0' + title;
  const std::string body = frame + std::string(padding, '\0');
  const char flags = footer ? '\x10' : '\0';
  // The size covers frame and padding but not the 10-byte header, nor the footer of the same
  // length that flag 0x10 announces. A tag with a footer therefore takes size + 20 bytes.
  std::string tag = "ID3" + std::string(1, static_cast<char>(version)) + '\0' + flags + SyncSafe(body.size()) + body;
  if (footer) tag += "3DI" + std::string(1, static_cast<char>(version)) + '\0' + flags + SyncSafe(body.size());
  return tag;
}

// An APEv2 tag of one item, with or without its header.
std::string Ape(const std::string& title, bool header) {
  const std::string item = LittleEndian32(title.size()) + LittleEndian32(0) + "Title" + '\0' + title;
  // Flags: bit 31, the tag has a header; bit 29, this is the header.
  const auto block = [&](std::size_t flags) {
    // Each block is 32 bytes long. The size counts the item and the footer but not the header, so
    // whoever measures the tag from its end must add 32 bytes when bit 31 is set.
    return "APETAGEX" + LittleEndian32(2000) + LittleEndian32(item.size() + 32) + LittleEndian32(1) +
           LittleEndian32(flags) + std::string(8, '\0');
  };
  return (header ? block(0xA0000000u) : std::string()) + item + block(header ? 0x80000000u : 0);
}

std::string Lyrics3v2(const std::string& lyrics) {
  // A field is its name, a five-digit length and the text: "la la la" becomes LYR00008la la la.
  const std::string field = "LYR" + std::string(5 - std::to_string(lyrics.size()).size(), '0') +
                            std::to_string(lyrics.size()) + lyrics;
  const std::string body = "LYRICSBEGIN" + field;
  // The six digits count everything before them and neither themselves nor the end mark. For "la
  // la la" that is 11 + 8 + 8 = 27, written 000027.
  const std::string size = std::to_string(body.size());
  return body + std::string(6 - size.size(), '0') + size + "LYRICS200";
}

// Version 1 stores no size, so its start has to be found by looking for LYRICSBEGIN.
std::string Lyrics3v1(const std::string& lyrics) { return "LYRICSBEGIN" + lyrics + "LYRICSEND"; }

std::string ID3v1(const std::string& title) {
  std::string tag = "TAG" + title;
  tag.resize(128, '\0');
  return tag;
}

class RecordingTest : public ::testing::Test {
 protected:
  // Each call writes a file of its own, song1.mp3, song2.mp3 and so on, so the numbers compared
  // come from separate files with different names.
  std::uint64_t RecordingOf(const std::string& bytes) {
    const fs::path file = folder_ / ("song" + std::to_string(++files_) + ".mp3");
    test::WriteFile(file, bytes);
    return ReadRecording(file.string());
  }

  test::TempFolder folder_{"recording"};
  int files_ = 0;
};

// What tag editors write around the audio: each leaves the recording as it was.
TEST_F(RecordingTest, TagsOfEveryKindLeaveTheRecording) {
  for (const int frames : {8, 80}) {  // audio taken whole, and sampled
    SCOPED_TRACE(std::to_string(frames) + " frames");
    const std::string audio = test::Mp3Audio({3, frames, 0, 0});
    const std::uint64_t bare = RecordingOf(audio);
    // Zero stands for no recording. Without this check the cases below could pass by comparing 0
    // with 0.
    ASSERT_NE(bare, 0u);
    const struct Case {
      const char* name;
      std::string bytes;
    } cases[] = {
        {"an ID3v1 trailer", audio + ID3v1("Dune")},
        {"an ID3v2.3 tag with padding", ID3v2(3, "Dune", 2048) + audio + ID3v1("Dune")},
        {"a longer ID3v2 tag", ID3v2(3, "Dune Remastered", 9000) + audio + ID3v1("Dune Remastered")},
        {"an ID3v2.4 tag with its footer", ID3v2(4, "Dune", 100, true) + audio},
        {"two ID3v2 tags", ID3v2(3, "Dune", 10) + ID3v2(2, "Dune", 0) + audio},
        {"zero bytes after the tag, outside its size", ID3v2(3, "Dune", 0) + std::string(700, '\0') + audio},
        {"an APEv2 tag with its header before the trailer", audio + Ape("Dune", true) + ID3v1("Dune")},
        {"an APE tag at the very end", audio + Ape("Dune", false)},
        {"Lyrics3 v2 before the trailer", audio + Lyrics3v2("la la la") + ID3v1("Dune")},
        {"Lyrics3 v1 before the trailer", audio + Lyrics3v1("la la la") + ID3v1("Dune")},
        {"an ID3v2.4 tag appended at the end", audio + ID3v2(4, "Dune", 0, true) + ID3v1("Dune")},
        {"all of them", ID3v2(4, "Dune", 300, true) + ID3v2(3, "Dune", 5) + audio + Lyrics3v2("x") + Ape("Dune", true) +
                            ID3v2(4, "Dune", 0, true) + ID3v1("Dune")},
    };
    for (const Case& c : cases) EXPECT_EQ(RecordingOf(c.bytes), bare) << c.name;
  }
}

// Other audio is another recording, also where two songs open with the same
// silence and are of one length.
TEST_F(RecordingTest, OtherAudioIsAnotherRecording) {
  // Going by the cases below, the four numbers are the song, its frames, the frame it starts from
  // and the silent frames at its head. The trailer is the same throughout, so a difference can
  // come from the audio alone. The first case shares length and opening silence with this song, so
  // neither would be enough to tell them apart.
  const std::uint64_t song = RecordingOf(test::Mp3Audio({3, 60, 0, 30}) + ID3v1("Intro"));
  const struct Case {
    const char* name;
    test::Mp3Sound sound;
  } cases[] = {
      {"another song opening with the same silence", {4, 60, 0, 30}},
      {"the same song from a frame later", {3, 60, 1, 30}},
      {"the same song a frame shorter", {3, 59, 0, 30}},
      {"a frame less of silence", {3, 60, 0, 29}},
      {"another song", {5, 90, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_NE(RecordingOf(test::Mp3Audio(c.sound) + ID3v1("Intro")), song) << c.name;
}

TEST_F(RecordingTest, AFileOfTagsAloneHoldsNoRecording) {
  EXPECT_EQ(RecordingOf(ID3v2(3, "Dune", 100) + ID3v1("Dune")), 0u);
  EXPECT_EQ(RecordingOf(""), 0u);
}

TEST_F(RecordingTest, TheAudioLiesBetweenTheTags) {
  const std::string head = ID3v2(4, "Dune", 300, true);
  const std::string audio = test::Mp3Audio({2, 70, 0, 5});
  const fs::path file = folder_ / "span.mp3";
  test::WriteFile(file, head + audio + Ape("Dune", true) + ID3v1("Dune"));
  const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.IsOpen());
  // The end is exclusive. The span must stop before the APE header, which comes first among the
  // tags behind the audio, and start after the ID3v2 footer, which the size in that tag leaves
  // out.
  EXPECT_EQ(FindAudio(fd.Get(), fs::file_size(file), file.string()),
            (AudioSpan{head.size(), head.size() + audio.size()}));
}

TEST_F(RecordingTest, AFileThatCannotBeReadThrows) {
  // A file that cannot be opened throws, while 0 is returned for a readable file without audio, so
  // a caller can tell the two apart.
  EXPECT_THROW(ReadRecording((folder_ / "missing.mp3").string()), std::runtime_error);
}

}  // namespace
}  // namespace kvo::maintenance
