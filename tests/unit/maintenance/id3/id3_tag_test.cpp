/*
 * Checks the conversion between the 128-byte trailer at the end of an MP3 file and its
 * bar-separated text, in both directions. The expected bytes are assembled here by Trailer, so
 * reader and writer are each held against the layout and not just against each other. The tests
 * build their files in the rig's temporary folder, call the function under test with a genre
 * source held in memory, and compare text, file bytes and log lines. The log grows within a test,
 * so a check for an empty log has to come before a step that is expected to log.
 */
#include "maintenance/id3/id3_tag.h"

#include <sys/stat.h>

#include <map>

#include <gtest/gtest.h>

#include "host_folder.h"

namespace kvo::maintenance {
namespace {

using test::ReadFile;
using testing::LogRig;

// Keeps the genres in a map keyed by name, so that no database is needed. IdOf is therefore an
// exact lookup in which letter case counts, while NameOf has to scan the values; if two names had
// one number, it would return the name that sorts first.
class MapGenres final : public GenreTable {
 public:
  std::optional<std::string> NameOf(int id) override {
    for (const auto& [name, number] : ids) {
      if (number == id) return name;
    }
    return std::nullopt;
  }
  std::optional<int> IdOf(std::string_view name) override {
    const auto found = ids.find(std::string(name));
    if (found == ids.end()) return std::nullopt;
    return found->second;
  }
  // Noise has a number that does not fit in the trailer's single genre byte, which
  // BytesThatDoNotFitAreLoggedAndWrittenAsZero needs. Blues is 0, so a zero genre byte is a real
  // genre here and not a missing one.
  std::map<std::string, int> ids{{"Rock", 17}, {"Blues", 0}, {"Noise", 300}};
};

// Makes the text exactly width bytes long: resize cuts what is too long and fills up with zero
// bytes, so "T" at width 30 is followed by 29 zeros. A field one byte off would shift all the
// fields after it.
std::string Field(std::string text, std::size_t width) {
  text.resize(width, '\0');
  return text;
}

// A trailer: the fields at their widths, then bytes 125, 126 and 127.
std::string Trailer(const std::string& marker, const std::string& title, const std::string& comment, char zero,
                    char track, char genre) {
  // The widths add up to 3 + 30 + 30 + 30 + 4 + 28 = 125, which puts the last three bytes at their
  // offsets and makes 128 in all. Those three are chars, so + appends one byte for each, a zero
  // included.
  return Field(marker, 3) + Field(title, 30) + Field("Blue Harbour", 30) + Field("Night Tide", 30) +
         Field("1998", 4) + Field(comment, 28) + zero + track + genre;
}

class Id3Test : public ::testing::Test {
 protected:
  // The case loops pass the same name again and rely on the new bytes replacing the old file.
  std::string File(const std::string& name, const std::string& bytes) {
    const auto path = (rig_.folder.Path() / name).string();
    rig_.folder.Write(name, bytes);
    return path;
  }
  std::string Read(const std::string& path) { return ReadID3(rig_.log, genres_, path); }

  LogRig rig_;
  MapGenres genres_;
  // The filler byte is the letter U, so the marker cannot turn up in it by chance. At 300 bytes it
  // is longer than a trailer, so the last 128 bytes of an untagged file are all filler.
  const std::string audio_ = std::string(300, '\x55');
};

// The text has nine parts: marker, title, artist, album, year, comment, one that stays empty here,
// track and genre. A zero byte 125 followed by a nonzero byte 126 gives a track number. Otherwise
// the track part is empty, and a nonzero byte 125 belongs to the comment together with byte 126:
// "c", 'x' and 'y' read as cxy.
TEST_F(Id3Test, ReadsTrailersOfEveryKind) {
  const struct {
    const char* name;
    std::string bytes;
    // Empty text means that no tag was found. That includes the file of exactly 128 bytes,
    // although those bytes form a whole trailer: some audio has to precede it.
    std::string text;
  } cases[] = {
      {"v1.1", audio_ + Trailer("TAG", "Harbour Lights", "Length='215'", 0, 3, 17),
       "TAG|Harbour Lights|Blue Harbour|Night Tide|1998|Length='215'||3|Rock"},
      {"v1.0: byte 125 not zero, so 30 comment bytes", audio_ + Trailer("TAG", "T", "c", 'x', 'y', 17),
       "TAG|T|Blue Harbour|Night Tide|1998|cxy|||Rock"},
      {"byte 125 and 126 zero", audio_ + Trailer("TAG", "T", "c", 0, 0, 17),
       "TAG|T|Blue Harbour|Night Tide|1998|c|||Rock"},
      {"marker in lower case", audio_ + Trailer("tag", "T", "", 0, 5, 0),
       "TAG|T|Blue Harbour|Night Tide|1998|||5|Blues"},
      {"zero bytes inside a field are dropped, blanks kept", audio_ + Trailer("TAG", std::string("AB\0CD  ", 7), "", 0, 1, 0),
       "TAG|ABCD  |Blue Harbour|Night Tide|1998|||1|Blues"},
      {"unknown genre number", audio_ + Trailer("TAG", "T", "", 0, 1, '\xFF'),
       "TAG|T|Blue Harbour|Night Tide|1998|||1|"},
      {"Windows-1252 bytes", audio_ + Trailer("TAG", "Caf\xE9 \x80 \x81", "", 0, 2, 17),
       "TAG|Caf\xC3\xA9 \xE2\x82\xAC \xC2\x81|Blue Harbour|Night Tide|1998|||2|Rock"},
      {"no marker", audio_ + Trailer("TAx", "T", "", 0, 1, 17), ""},
      {"exactly 128 bytes", Trailer("TAG", "T", "", 0, 1, 17), ""},
      {"shorter than 128 bytes", "TAG short", ""},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(File("f.mp3", c.bytes)), c.text) << c.name;
  // Files without a tag, down to an empty one, are ordinary input and must not fill the log.
  EXPECT_TRUE(rig_.folder.LogLines().empty());
}

TEST_F(Id3Test, MissingFileIsLoggedAndHasNoTag) {
  EXPECT_EQ(Read((rig_.folder.Path() / "absent.mp3").string()), "");
  // A folder of that name exists, so this is a different failure from a missing path and has its
  // own reason in the log.
  std::filesystem::create_directories(rig_.folder.Path() / "folder.mp3");
  EXPECT_EQ(Read((rig_.folder.Path() / "folder.mp3").string()), "");
  const auto lines = rig_.folder.LogLines();
  // Each file named, with why it was not read.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "kvoMusic\tCannot read file " + (rig_.folder.Path() / "absent.mp3").string() +
                           ": No such file or directory",
                       "kvoMusic\tCannot read file " + (rig_.folder.Path() / "folder.mp3").string() + ": not a file"}));
}

TEST_F(Id3Test, WritesByteForByte) {
  const std::string path = File("a.mp3", audio_);
  ASSERT_TRUE(WriteID3(rig_.log, genres_, path, "TAG|Harbour Lights|Blue Harbour|Night Tide|1998|Length='215'||3|Rock"));
  // The audio is expected in full before the trailer, so an untagged file must grow by 128 bytes
  // and not lose its last 128.
  const std::string expected = audio_ + Trailer("TAG", "Harbour Lights", "Length='215'", 0, 3, 17);
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_EQ(Read(path), "TAG|Harbour Lights|Blue Harbour|Night Tide|1998|Length='215'||3|Rock");

  // Rewriting a tagged file replaces the trailer and keeps the length.
  ASSERT_TRUE(WriteID3(rig_.log, genres_, path, "TAG|Other|Blue Harbour|Night Tide|1998|||9|Blues"));
  // The new title is shorter and the comment empty, so bytes left over from the first trailer
  // would show here.
  EXPECT_EQ(ReadFile(path), audio_ + Trailer("TAG", "Other", "", 0, 9, 0));
}

// Parts that cannot be stored as given get a fixed substitute without a log line: a track that is
// no number becomes 0, and a genre that is empty or unknown becomes 12.
TEST_F(Id3Test, WriteEncodesPartsAsTheTrailerHoldsThem) {
  const struct {
    const char* name;
    std::string text;
    std::string trailer;
  } cases[] = {
      {"31-character title is cut to 30", "TAG|" + std::string(31, 'x') + "|Blue Harbour|Night Tide|1998|||1|Rock",
       Trailer("TAG", std::string(30, 'x'), "", 0, 1, 17)},
      {"track not numeric", "TAG|T|Blue Harbour|Night Tide|1998|||x|Rock", Trailer("TAG", "T", "", 0, 0, 17)},
      {"track empty", "TAG|T|Blue Harbour|Night Tide|1998||||Rock", Trailer("TAG", "T", "", 0, 0, 17)},
      {"unknown genre is 12", "TAG|T|Blue Harbour|Night Tide|1998|||1|Polka", Trailer("TAG", "T", "", 0, 1, 12)},
      {"empty genre is 12", "TAG|T|Blue Harbour|Night Tide|1998|||1|", Trailer("TAG", "T", "", 0, 1, 12)},
      {"UTF-8 text becomes Windows-1252", "TAG|Caf\xC3\xA9 \xE2\x82\xAC|Blue Harbour|Night Tide|1998|||2|Rock",
       Trailer("TAG", "Caf\xE9 \x80", "", 0, 2, 17)},
  };
  for (const auto& c : cases) {
    // Bare audio is written anew for each case, so that the trailer is appended and does not
    // replace the one of the case before.
    const std::string path = File("w.mp3", audio_);
    ASSERT_TRUE(WriteID3(rig_.log, genres_, path, c.text)) << c.name;
    EXPECT_EQ(ReadFile(path), audio_ + c.trailer) << c.name;
  }
  EXPECT_TRUE(rig_.folder.LogLines().empty());

  // A short file has no tag: the trailer is appended.
  const std::string short_path = File("s.mp3", "TAG");
  ASSERT_TRUE(WriteID3(rig_.log, genres_, short_path, "TAG|T|Blue Harbour|Night Tide|1998|||1|Rock"));
  // The three bytes spell the marker, but a file this short cannot hold a trailer. They count as
  // audio and stay in front, giving 3 + 128 = 131 bytes.
  EXPECT_EQ(ReadFile(short_path), "TAG" + Trailer("TAG", "T", "", 0, 1, 17));
}

TEST_F(Id3Test, WriteRefusesOrReportsWhatItCannotDo) {
  const std::string path = File("r.mp3", audio_);
  // These texts split into eight, ten and eleven parts instead of nine. The last is what bars
  // inside a title would lead to: stored by position, the parts would land in the wrong fields.
  // Refusal leaves the file and the log untouched.
  EXPECT_FALSE(WriteID3(rig_.log, genres_, path, "TAG|T|A|B|1998|||1"));
  EXPECT_FALSE(WriteID3(rig_.log, genres_, path, "TAG|T|A|B|1998|||1|Rock|x"));
  EXPECT_FALSE(WriteID3(rig_.log, genres_, path, "TAG|T|x|y|A|B|1998|||1|Rock"));
  EXPECT_EQ(ReadFile(path), audio_);
  EXPECT_TRUE(rig_.folder.LogLines().empty());

  // A read-only file is not written, and the writer says so.
  ::chmod(path.c_str(), 0444);
  // Root may write a file whatever its mode, so the refusal cannot be provoked when the tests run
  // as root.
  if (::geteuid() != 0) {
    EXPECT_FALSE(WriteID3(rig_.log, genres_, path, "TAG|T|A|B|1998|||1|Rock"));
    EXPECT_EQ(ReadFile(path), audio_);
    const auto lines = rig_.folder.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the line open.
    EXPECT_EQ(lines[0].rfind("kvoMusic\tWriteID3 Management", 0), 0u) << lines[0];
  }
  // Writing a tag must not bring a file into being: a path that does not exist is a failure, and
  // it still does not exist afterwards.
  EXPECT_FALSE(WriteID3(rig_.log, genres_, (rig_.folder.Path() / "absent.mp3").string(), "TAG|T|A|B|1998|||1|Rock"));
  EXPECT_FALSE(std::filesystem::exists(rig_.folder.Path() / "absent.mp3"));
}

TEST_F(Id3Test, CharactersOutsideWindows1252AreWrittenAsQuestionMarks) {
  const std::string path = File("q.mp3", audio_);
  // The omega takes two bytes in UTF-8, CE A9, but becomes one question mark, as replacement goes
  // by character. The euro sign has a byte of its own in Windows-1252, 0x80, and survives.
  EXPECT_TRUE(WriteID3(rig_.log, genres_, path, "TAG|A\xCE\xA9Z \xE2\x82\xAC|Blue Harbour|Night Tide|1998|||1|Rock"));
  EXPECT_EQ(ReadFile(path), audio_ + Trailer("TAG", "A?Z \x80", "", 0, 1, 17));
  EXPECT_EQ(ReadID3(rig_.log, genres_, path), "TAG|A?Z \xE2\x82\xAC|Blue Harbour|Night Tide|1998|||1|Rock");
  // AsWrittenInTag gives without a file what a write followed by a read would leave of a text. The
  // three-byte character at the end also shrinks to one question mark.
  EXPECT_EQ(AsWrittenInTag("A\xCE\xA9Z \xE2\x82\xAC \xE6\x97\xA5"), "A?Z \xE2\x82\xAC ?");
  EXPECT_TRUE(rig_.folder.LogLines().empty());
}

// Here the number is known but too large for one byte, so the write succeeds and logs a line.
// Track 300 is stored as 0 and genre 300 as 12; plain truncation would have stored 300 - 256 = 44
// for both.
TEST_F(Id3Test, BytesThatDoNotFitAreLoggedAndWrittenAsZero) {
  const struct {
    const char* name;
    std::string text;
    std::string trailer;
    const char* logged;
  } cases[] = {
      {"track above 255", "TAG|T|Blue Harbour|Night Tide|1998|||300|Rock", Trailer("TAG", "T", "", 0, 0, 17),
       "kvoMusic\tWriteID3 Management"},
      {"genre number above 255", "TAG|T|Blue Harbour|Night Tide|1998|||1|Noise", Trailer("TAG", "T", "", 0, 1, 12),
       "kvoMusic\tWriteID3 Management"},
  };
  // The log is not cleared between the cases, so each one must add exactly one line, and the last
  // line is the one to look at.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    const std::string path = File("e.mp3", audio_);
    EXPECT_TRUE(WriteID3(rig_.log, genres_, path, c.text)) << c.name;
    EXPECT_EQ(ReadFile(path), audio_ + c.trailer) << c.name;
    const auto lines = rig_.folder.LogLines();
    ASSERT_EQ(lines.size(), seen + 1) << c.name;
    EXPECT_EQ(lines.back().rfind(c.logged, 0), 0u) << lines.back();
    seen = lines.size();
  }
}

// FormReadID3 takes the genre name from a GenreNames value indexed by the genre byte, and closes
// the text with a bar that ReadID3 does not write, even after an empty genre. Byte 125, the
// marker's letter case and a file of just 128 bytes are treated as ReadID3 treats them.
TEST_F(Id3Test, WindowReaderUsesTheGenreNamesAndEndsWithABar) {
  GenreNames names;
  names[17] = "Rock";
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {audio_ + Trailer("TAG", "T", "c", 0, 7, 17), "TAG|T|Blue Harbour|Night Tide|1998|c||7|Rock|"},
      {audio_ + Trailer("TAG", "T", "c", 1, 7, 17), std::string("TAG|T|Blue Harbour|Night Tide|1998|c\x01\x07|||Rock|")},
      {audio_ + Trailer("tag", "T", "", 0, 7, '\xFF'), "TAG|T|Blue Harbour|Night Tide|1998|||7||"},
      {Trailer("TAG", "T", "", 0, 7, 17), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormReadID3(rig_.log, names, File("f.mp3", c.bytes)), c.text);
  EXPECT_EQ(FormReadID3(rig_.log, names, (rig_.folder.Path() / "absent.mp3").string()), "");
  const auto lines = rig_.folder.LogLines();
  // The one line belongs to the missing file; the 128-byte file above merely has no tag.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "kvoMusic\tCannot read file " + (rig_.folder.Path() / "absent.mp3").string() + ": No such file or directory");
}

}  // namespace
}  // namespace kvo::maintenance
