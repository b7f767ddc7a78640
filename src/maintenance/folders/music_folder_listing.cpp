/*
 * Decides which names from the music folders can be used, matches artist folders against the
 * exclude list and logs what is passed over.
 */
#include "maintenance/folders/music_folder_listing.h"

#include "common/utf8.h"
#include "maintenance/settings/run_settings.h"
#include "maintenance/window/logger.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {

bool IsValidUtf8(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(text, at, code_point);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool HoldsControlCharacter(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(text, at, code_point);
    // Malformed text ends the search with false, so the answer means something only for text
    // IsValidUtf8 accepts.
    if (length == 0) return false;
    // The test needs whole characters: byte 0x85 is part of the letter "Å" (C3 85), while U+0085
    // is a control character.
    if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return true;
    at += length;
  }
  return false;
}

bool IsExcludedArtist(const RunSettings& settings, std::string_view artist) {
  if (settings.mExcludeListEmpty) return false;
  const std::string folded = db::FoldCase(artist);
  for (const std::string& entry : settings.gExcludeArray) {
    if (db::FoldCase(entry) == folded) return true;
  }
  return false;
}

void LogSkipped(Logger& log, std::string_view path, std::string_view why) {
  log.LogMessage("kvoMusic", "Reconcile skipped " + std::string(path) + ": " + std::string(why));
}

}  // namespace kvo::maintenance
