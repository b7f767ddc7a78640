#include "players/cdj/cdj_player.h"

#include "common/vb.h"
#include "players/player_services.h"
#include "players/status_records.h"

namespace kvo {

Variant CDJ::GetPlayerInfo() { return Variant(BuildPlayerInfo({status_, std::to_string(pointer_), ""})); }

Variant CDJ::GetPlaylistStatus() {
  if (playlist_text_.empty()) return Variant(EmptyPlaylistRecord());
  // The record's fields are names the pages and devices show: cleaned like any other name.
  return Variant(listener_.NoNasties(FromTemplateForm(playlist_text_)));
}

Variant CDJ::GetCurrentStatus() {
  if (current_text_.empty()) return Variant(EmptyCurrentTrackRecord());
  return Variant(FromTemplateForm(current_text_));
}

std::string CDJ::GetCurrentVolume() { return listener_.ScriptCurrentVolume(index()).value_or(std::string()); }

void CDJ::SetPlayerInfo(const std::string& sText) {
  if (sText.empty()) return;
  const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(sText);
  if (!record) return;
  status_ = record->status;
  if (IsNumeric(record->position)) pointer_ = ToInteger(Variant(record->position));
  cover_name_ = record->length;
}

void CDJ::SetPlaylistStatus(const std::string& sText) { StoreReceivedRecord(playlist_text_, sText); }

void CDJ::SetCurrentStatus(const std::string& sText) { StoreReceivedRecord(current_text_, sText); }

}  // namespace kvo
