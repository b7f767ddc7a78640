#pragma once

// The tag of a music file as the reconcile phases read it: the window's tag
// text (FormReadID3), or a logged reason why the file is passed over.

#include <string>

#include "maintenance/id3_tag.h"

namespace kvo::maintenance {

class Logger;
struct ListedFile;

// The parts of the window reader's tag text (ID3TagText and an empty tenth part).
inline constexpr std::size_t kTagTextParts = 10;

enum class TagRead {
  kRead,        // `text` holds the tag text ("" when the file has no tag, or none that can be read apart)
  kPassedOver,  // too short to be a music file, or a tag with bytes Windows-1252 leaves undefined (logged)
  kUnreadable,  // the file cannot be read (logged)
};

struct FileTag {
  TagRead result = TagRead::kRead;
  std::string text;
};

// The tag text (FormTagText) comes from `source`: the run's music folder scan.
FileTag ReadReconcileTag(Logger& log, const ListedFile& file, const TagTextSource& source);

// True when the tag text holds a character that stands for a byte Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool HasUndefinedCp1252(std::string_view tag_text) noexcept;

}  // namespace kvo::maintenance
