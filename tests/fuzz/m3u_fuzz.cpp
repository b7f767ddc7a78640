// The reader of a playlist file, as the house runs it: the file opened, its
// first item looked for as a load's check does, its text read whole, and the
// .m3u reader over that text. The text read is the file's bytes; each row's
// ID is a position the file has, every dictionary entry names a row, the
// listing has one entry per row, and the reader fails on no line.

#include <fstream>
#include <set>
#include <string>

#include "common/playlist_file.h"
#include "fuzz_target.h"
#include "m3u/m3u_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = kvo::fuzz::ProcessFolder("m3u") / "playlist.m3u";
  const std::string_view bytes = kvo::fuzz::Bytes(data, size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  const std::shared_ptr<kvo::PlaylistFile> found = kvo::PlaylistFile::Open(file);
  KVO_FUZZ_CHECK(found->Size() == bytes.size());
  const bool plays = found->AnItemPlays({});
  const std::shared_ptr<const std::string> text = found->Whole();
  KVO_FUZZ_CHECK(*text == bytes);
  KVO_FUZZ_CHECK(found->ReadAgain() == 0);
  KVO_FUZZ_CHECK(plays == !kvo::PlaylistItems(*text).empty());

  int errors = 0;
  kvo::M3uReaderHooks hooks;
  hooks.debug_mode = (size % 2) == 0;
  hooks.write_log = [](std::string_view, std::string_view) {};
  hooks.log_error = [&errors](std::string_view, const std::exception&) { ++errors; };

  kvo::db::RecordSet rows;
  kvo::PlaylistDictionary dictionary;
  const std::string listing = kvo::ReadM3uPlaylist(*text, rows, dictionary, hooks);
  KVO_FUZZ_CHECK(errors == 0);

  // The number of lines bounds the positions.
  std::size_t lines = 0;
  for (const char c : bytes) lines += c == '\n';
  ++lines;

  std::set<std::int64_t> ids;
  for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
    const std::int64_t id = rows.Get("ID").AsInt();
    KVO_FUZZ_CHECK(id >= 0 && static_cast<std::size_t>(id) < lines);
    KVO_FUZZ_CHECK(ids.insert(id).second);
    KVO_FUZZ_CHECK(!rows.Get("Artist").AsText().empty());
  }
  for (const auto& [key, id] : dictionary) KVO_FUZZ_CHECK(ids.contains(id));
  KVO_FUZZ_CHECK(dictionary.size() <= rows.RecordCount());
  // Each entry begins Chr(0) "0" Chr(0).
  std::size_t entries = 0;
  for (std::size_t at = listing.find(std::string_view("\0"
                                                      "0\0",
                                                      3));
       at != std::string::npos;
       at = listing.find(std::string_view("\0"
                                          "0\0",
                                          3),
                         at + 1)) {
    ++entries;
  }
  KVO_FUZZ_CHECK(entries >= rows.RecordCount());
  return 0;
}
