// The ID3v1.1 tag reader: the last 128 bytes of a music file. Every text
// field's bytes survive a read and a write; a tag read, written and read
// again reads the same once more; a failure is never logged for a tag that
// was read.

#include <fstream>
#include <optional>
#include <string>

#include "common/text.h"
#include "fuzz_target.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/logger.h"
#include "maintenance/window/progress_display.h"

namespace m = kvo::maintenance;

namespace {

// Genre numbers below 192 have names "Genre <n>".
class Genres final : public m::GenreTable {
 public:
  std::optional<std::string> NameOf(int genre_id) override {
    if (genre_id < 0 || genre_id >= 192) return std::nullopt;
    return "Genre " + std::to_string(genre_id);
  }
  std::optional<int> IdOf(std::string_view name) override {
    if (!name.starts_with("Genre ")) return std::nullopt;
    const std::string number(name.substr(6));
    for (int id = 0; id < 192; ++id) {
      if (std::to_string(id) == number) return id;
    }
    return std::nullopt;
  }
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a field as a write leaves them: zero bytes dropped, zero-padded.
std::string Packed(std::string_view bytes) {
  std::string packed;
  for (const char b : bytes) {
    if (b != '\0') packed += b;
  }
  packed.resize(bytes.size(), '\0');
  return packed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = kvo::fuzz::ProcessFolder("id3");
  static const std::string file = (folder / "track.mp3").string();
  static m::ProgressDisplay display(nullptr, false);
  static m::AbortFlag abort;
  static m::Logger log(nullptr, display, abort);
  Genres genres;

  // The input is the trailer; shorter inputs are padded with zero bytes.
  std::string trailer(kvo::fuzz::Bytes(data, size).substr(0, m::kTrailerSize));
  trailer.resize(m::kTrailerSize, '\0');

  // Each text field's bytes, read and encoded again.
  std::size_t offset = 3;
  for (const int width : {30, 30, 30, 4, 30}) {
    const std::string_view field = std::string_view(trailer).substr(offset, static_cast<std::size_t>(width));
    KVO_FUZZ_CHECK(m::EncodeTheBinary(m::ConvertTheBinary(field), width) == Packed(field));
    offset += static_cast<std::size_t>(width);
  }

  display.SetError("");
  WriteFile(file, "audio frames " + trailer);
  const std::string first = m::ReadID3(log, genres, file);
  KVO_FUZZ_CHECK(display.Error().empty());
  if (first.empty()) return 0;
  const std::vector<std::string> parts = kvo::Split(first, "|");
  if (parts.size() != 9) return 0;  // a field holds "|": the text form cannot carry it

  KVO_FUZZ_CHECK(m::WriteID3(log, genres, file, first));
  KVO_FUZZ_CHECK(display.Error().empty());
  const std::string second = m::ReadID3(log, genres, file);
  const std::vector<std::string> again = kvo::Split(second, "|");
  KVO_FUZZ_CHECK(again.size() == 9);
  for (std::size_t i = 0; i < 5; ++i) KVO_FUZZ_CHECK(again[i] == parts[i]);
  if (!parts[7].empty()) KVO_FUZZ_CHECK(again[5] == parts[5] && again[7] == parts[7]);
  if (!parts[8].empty()) KVO_FUZZ_CHECK(again[8] == parts[8]);

  KVO_FUZZ_CHECK(m::WriteID3(log, genres, file, second));
  KVO_FUZZ_CHECK(m::ReadID3(log, genres, file) == second);
  KVO_FUZZ_CHECK(display.Error().empty());
  return 0;
}
