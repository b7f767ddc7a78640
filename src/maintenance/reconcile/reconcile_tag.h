#pragma once

// The tag of a music file as the reconcile phases read it: the window's tag
// text (FormReadID3), or a logged reason why the file is passed over. Each
// file is reported once a run, whichever phases read it (MusicFolderScan::FirstReport).

#include <string>
#include <string_view>

#include "maintenance/id3/id3_tag.h"

namespace kvo::maintenance {

class Logger;
class MusicFolderScan;
struct ListedFile;

// The parts of the window reader's tag text (ID3TagText and an empty tenth part).
inline constexpr std::size_t kTagTextParts = 10;

enum class TagRead {
  kRead,        // `text` holds the tag text ("" when the file has no tag, or none that can be read apart)
  kPassedOver,  // too short to be a music file (logged)
  kUnreadable,  // the file cannot be read (logged)
};

struct FileTag {
  TagRead result = TagRead::kRead;
  std::string text;
};

// The tag text (FormTagText) comes from the run's music folder scan. A byte
// that Windows-1252 leaves undefined is read as "?" (logged once).
FileTag ReadReconcileTag(Logger& log, const ListedFile& file, MusicFolderScan& scan, const GenreNames& names);

// Why the reconcile can take no values from a tag text.
enum class TagFault {
  kNone,
  kUndefinedBytes,  // a character stands for a byte Windows-1252 leaves undefined
  kBarInField,      // a "|" inside a field shifts every part after it: the values cannot be told apart
};
TagFault FindTagFault(std::string_view tag_text) noexcept;

// Logs the fault of the file's tag, unless the file was reported already this run.
void ReportTagFault(Logger& log, MusicFolderScan& scan, const std::string& path, TagFault fault);

// True when the tag text holds a character that stands for a byte Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool HasUndefinedCp1252(std::string_view tag_text) noexcept;

// The tag text with "?" for each such character.
std::string UndefinedBytesAsQuestionMarks(std::string_view tag_text);

}  // namespace kvo::maintenance
