#include "maintenance/reconcile/reconcile_tag.h"

#include "common/text.h"
#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/read_ahead/music_folder_scan.h"
#include "maintenance/window/logger.h"

namespace kvo::maintenance {
namespace {

// Logs that the file is passed over, unless it was reported already this run.
void Skipped(Logger& log, MusicFolderScan& scan, const std::string& path, std::string_view why) {
  if (scan.FirstReport(path)) LogSkipped(log, path, why);
}

}  // namespace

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

TagFault FindTagFault(std::string_view tag_text) noexcept {
  if (tag_text.empty()) return TagFault::kNone;
  if (HasUndefinedCp1252(tag_text)) return TagFault::kUndefinedBytes;
  std::size_t parts = 1;
  for (const char c : tag_text) parts += c == '|' ? 1 : 0;
  return parts == kTagTextParts ? TagFault::kNone : TagFault::kBarInField;
}

void ReportTagFault(Logger& log, MusicFolderScan& scan, const std::string& path, TagFault fault) {
  switch (fault) {
    case TagFault::kNone: return;
    case TagFault::kUndefinedBytes:
      if (scan.FirstReport(path)) {
        log.LogNote("kvoMusic", "Reconcile reads the tag of " + path +
                                    " with \"?\" for the bytes in it that Windows-1252 does not define");
      }
      return;
    case TagFault::kBarInField:
      if (scan.FirstReport(path)) {
        log.LogNote("kvoMusic", "Reconcile reads no values from the tag of " + path + ": a field holds \"|\"");
      }
      return;
  }
}

FileTag ReadReconcileTag(Logger& log, const ListedFile& file, MusicFolderScan& scan, const GenreNames& names) {
  if (file.size < kTrailerSize) {
    Skipped(log, scan, file.path, "the file is shorter than 128 bytes");
    return {TagRead::kPassedOver, {}};
  }
  std::string text;
  try {
    text = scan.TagText(file.path, names);
  } catch (const std::exception& error) {
    Skipped(log, scan, file.path, "the file cannot be read (" + FaultCause(error) + ")");
    return {TagRead::kUnreadable, {}};
  }
  TagFault fault = FindTagFault(text);
  if (fault == TagFault::kUndefinedBytes) {
    // Read as the bytes it holds (a UTF-8 text, as some tools write): the
    // file enters the library all the same.
    ReportTagFault(log, scan, file.path, fault);
    text = UndefinedBytesAsQuestionMarks(text);
    fault = FindTagFault(text);
  }
  ReportTagFault(log, scan, file.path, fault);
  if (fault == TagFault::kBarInField) text.clear();
  return {TagRead::kRead, std::move(text)};
}

std::string UndefinedBytesAsQuestionMarks(std::string_view tag_text) {
  std::string text;
  text.reserve(tag_text.size());
  for (std::size_t i = 0; i < tag_text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(tag_text[i]);
    const auto next = i + 1 < tag_text.size() ? static_cast<unsigned char>(tag_text[i + 1]) : 0;
    if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) {
      text += '?';
      ++i;
    } else {
      text += tag_text[i];
    }
  }
  return text;
}

}  // namespace kvo::maintenance
