// The status records a remote server or a jukebox sends: the three record
// parsers, the template form and "same". A record that parses builds back to
// the same text; a built record parses back to the same fields.

#include <string>

#include "fuzz_target.h"
#include "players/status_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kvo::fuzz::Bytes(data, size);

  for (const std::string& record : {std::string(text), kvo::FromTemplateForm(text)}) {
    if (const auto info = kvo::ParsePlayerInfo(record)) {
      KVO_FUZZ_CHECK(kvo::BuildPlayerInfo(*info) == record);
    }
    if (const auto track = kvo::ParseCurrentTrack(record)) {
      KVO_FUZZ_CHECK(kvo::BuildCurrentTrack(*track) == record);
      KVO_FUZZ_CHECK(kvo::ParseCurrentTrack(kvo::BuildCurrentTrack(*track)) == track);
    }
    if (const auto playlist = kvo::ParsePlaylist(record)) {
      KVO_FUZZ_CHECK(kvo::BuildPlaylist(*playlist) == record);
      KVO_FUZZ_CHECK(kvo::ParsePlaylist(kvo::BuildPlaylist(*playlist)) == playlist);
    }
  }

  // Reading the template form only takes markers out.
  const std::string plain = kvo::FromTemplateForm(text);
  KVO_FUZZ_CHECK(plain.size() <= text.size());

  // "same" keeps the stored copy; anything else replaces it.
  std::string stored = "stored";
  kvo::StoreReceivedRecord(stored, text);
  KVO_FUZZ_CHECK(stored == (text == kvo::kSameRecord ? std::string("stored") : std::string(text)));
  return 0;
}
