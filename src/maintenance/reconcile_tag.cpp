#include "maintenance/reconcile_tag.h"

#include "common/text.h"
#include "maintenance/logger.h"
#include "maintenance/music_folder_listing.h"

namespace kvo::maintenance {

bool HasUndefinedCp1252(std::string_view tag_text) noexcept {
  // The reader turns those bytes into the C1 controls of the same number
  // (UTF-8 C2 80 to C2 9F); every defined byte becomes another character.
  for (std::size_t i = 0; i + 1 < tag_text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(tag_text[i]);
    const auto next = static_cast<unsigned char>(tag_text[i + 1]);
    if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
  }
  return false;
}

FileTag ReadReconcileTag(Logger& log, const ListedFile& file, const TagTextSource& source) {
  if (file.size < kTrailerSize) {
    LogSkipped(log, file.path, "the file is shorter than 128 bytes");
    return {TagRead::kPassedOver, {}};
  }
  std::string text;
  try {
    text = source(file.path);
  } catch (const std::exception& error) {
    LogSkipped(log, file.path, std::string("the file cannot be read (") + error.what() + ")");
    return {TagRead::kUnreadable, {}};
  }
  if (HasUndefinedCp1252(text)) {
    LogSkipped(log, file.path, "its tag holds bytes that Windows-1252 does not define");
    return {TagRead::kPassedOver, {}};
  }
  // A "|" inside a field shifts every part after it: the tag's values cannot be told apart.
  if (!text.empty() && Split(text, "|").size() != kTagTextParts) {
    log.LogMessage("kvoMusic", "Reconcile reads no values from the tag of " + file.path + ": a field holds \"|\"");
    text.clear();
  }
  return {TagRead::kRead, std::move(text)};
}

}  // namespace kvo::maintenance
