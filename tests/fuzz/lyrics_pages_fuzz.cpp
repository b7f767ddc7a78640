// The lyrics sites' pages: a search page naming a lyrics page, and a lyrics
// page. The id is at most 40 characters of the page; the lyrics keep none of
// the characters the reader cuts, and are empty or at least as long as the
// site's error text.

#include <string>

#include "common/cp1252.h"
#include "frames/lyrics_pages.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvo::fuzz::Pieces pieces(kvo::fuzz::Bytes(data, size), '\0');
  const std::string band(pieces.Next());
  const std::string banner(pieces.Next());
  const std::string page = kvo::DecodeText(pieces.Rest());

  const std::string id = kvo::frames::LyricsPageId(page, band);
  KVO_FUZZ_CHECK(id.size() <= 40);
  KVO_FUZZ_CHECK(id.empty() || page.find(id) != std::string::npos);

  const std::string lyrics = kvo::frames::LyricsOfPage(page, banner);
  for (const char cut : {'"', '\t', '/', '\\'}) KVO_FUZZ_CHECK(lyrics.find(cut) == std::string::npos);
  KVO_FUZZ_CHECK(lyrics.size() <= page.size());
  const std::string fixed = kvo::frames::FixLyricsCharacters(lyrics);
  KVO_FUZZ_CHECK(fixed.size() <= lyrics.size());
  return 0;
}
