#pragma once

// The playlist record a player answers (status_records.h), read field by
// field in place.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/field_text.h"
#include "common/variant.h"

namespace kvo {

// A Winamp's or a media player's record is a few fields of its own followed
// by its playlist's listing, which the slot shares with it: the record and
// every copy of it read the listing the slot holds, which no one changes
// (a changed listing is a new one). Any other record is one text. Copying a
// record copies its few fields only. Immutable; any thread.
class PlaylistStatus {
 public:
  // No record: the member answers nothing (an empty variant).
  PlaylistStatus() = default;
  // A record of one text (a remote server's copy, the jukebox's, SliMP3's).
  explicit PlaylistStatus(std::string record);
  // The record `head` (its fields joined) followed by `listing`, whose text
  // is empty or begins with a separator (the .m3u reader's listing).
  PlaylistStatus(std::string head, std::shared_ptr<const FieldText> listing);

  // The member answers nothing.
  bool IsNone() const noexcept { return none_; }
  // The record's text is empty (also when there is none).
  bool empty() const noexcept;
  // As many fields as Split of its text gives.
  std::size_t FieldCount() const noexcept;
  // Field `i`, from 0; it lives as long as this record (or a copy) does.
  // Throws std::out_of_range past the last.
  std::string_view Field(std::size_t i) const;
  // Whether the text holds `part` anywhere.
  bool Contains(std::string_view part) const;
  // The record as one text: what a peer is sent. A copy of the listing.
  std::string Text() const;
  // What the member answers by name: nothing, or Text().
  Variant ToVariant() const;

 private:
  bool none_ = true;
  FieldText head_;
  std::shared_ptr<const FieldText> listing_;  // null: the head is the whole record
};

}  // namespace kvo
