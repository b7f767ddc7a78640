/*
 * Presents a head text and an optional shared listing as one record, without joining them until
 * the whole text is asked for. Field numbers run through the head first and on into the listing.
 */
#include "players/playlist_status.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "players/status_records.h"

namespace kvo {

PlaylistStatus::PlaylistStatus(std::string record) : none_(false), head_(std::move(record), kRecordSeparator) {}

PlaylistStatus::PlaylistStatus(std::string head, std::shared_ptr<const FieldText> listing)
    : none_(false), head_(std::move(head), kRecordSeparator), listing_(std::move(listing)) {
  // Field counting and lookup both skip the listing's first field, so one that held text would be
  // lost, and another separator would split the listing differently from the head.
  if (listing_ != nullptr && (listing_->Separator() != kRecordSeparator || !listing_->Field(0).empty())) {
    throw std::invalid_argument("a listing that does not begin with a separator");
  }
}

bool PlaylistStatus::empty() const noexcept {
  return head_.Text().empty() && (listing_ == nullptr || listing_->Text().empty());
}

// The listing's first field is empty: the head's last field is that field.
std::size_t PlaylistStatus::FieldCount() const noexcept {
  // A head of 2 fields and a listing of 3, the first empty, make 2 + 3 - 1 = 4 fields.
  return head_.Count() + (listing_ != nullptr ? listing_->Count() - 1 : 0);
}

std::string_view PlaylistStatus::Field(std::size_t i) const {
  if (i < head_.Count()) return head_.Field(i);
  if (listing_ == nullptr) throw std::out_of_range("no such field");
  // With 2 head fields, i = 2 reads the listing's field 1, the first after its empty one.
  return listing_->Field(i - head_.Count() + 1);
}

bool PlaylistStatus::Contains(std::string_view part) const {
  const std::string& head = head_.Text();
  if (head.find(part) != std::string::npos) return true;
  if (listing_ == nullptr) return false;
  const std::string& listing = listing_->Text();
  if (listing.find(part) != std::string::npos) return true;
  // One that begins in the head and ends in the listing.
  if (part.size() < 2) return false;
  // One character less than `part` from either side is enough for a match across the join. For
  // "abc" with head "xxab" and listing "cde", the seam is "ab" + "cd", which holds it.
  const std::size_t from_head = std::min(head.size(), part.size() - 1);
  std::string seam = head.substr(head.size() - from_head);
  seam.append(listing, 0, part.size() - 1);
  return seam.find(part) != std::string::npos;
}

std::string PlaylistStatus::Text() const {
  if (listing_ == nullptr) return head_.Text();
  std::string text;
  text.reserve(head_.Text().size() + listing_->Text().size());
  return text.append(head_.Text()).append(listing_->Text());
}

Variant PlaylistStatus::ToVariant() const { return none_ ? Variant() : Variant(Text()); }

}  // namespace kvo
