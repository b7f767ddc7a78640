// Template expansion of the jukebox's records, and the clearing of the role
// devices the jukebox writes.

#include <cmath>
#include <cstdint>
#include <functional>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "platform/script/script_host_object.h"
#include "players/cdj/jukebox_link.h"

namespace kvo::cdj {
namespace {

constexpr std::string_view kName = "ConvertTemplate";
constexpr std::string_view kRefreshPrefix = "<meta http-equiv='refresh' content='";
constexpr std::string_view kHostCall = "%HSCMD:";
constexpr std::string_view kHostProperty = "%HSPROP:";

// The placeholders in the order the expansion knows them, each with its value.
struct Placeholder {
  std::string_view token;
  std::function<std::string(const CDJState&, std::size_t row)> value;
  // True when value uses its row argument; ConvertTemplate then checks the index before calling
  // it.
  bool reads_row;
};

// The row is not checked here: the caller must have tested it against kMaxRow.
const PlaylistRow& PlaylistAt(const CDJState& state, std::size_t row) { return state.playlist[row]; }

// Built once, on first use. Each token ends with its only other "%", so none is the beginning of
// another: "%TRACK%" does not match "%TRACKTIME%", and the order of the rows does not change the
// result.
const std::vector<Placeholder>& Placeholders() {
  static const std::vector<Placeholder> placeholders{
      {"%PLAYLIST_ARTIST%", [](const CDJState& s, std::size_t r) { return PlaylistAt(s, r).artist; }, true},
      {"%PLAYLIST_TRACK%", [](const CDJState& s, std::size_t r) { return PlaylistAt(s, r).title; }, true},
      {"%PLAYLIST_ALBUM%", [](const CDJState& s, std::size_t r) { return PlaylistAt(s, r).album; }, true},
      {"%PLAYLIST_POSITION%", [](const CDJState& s, std::size_t r) { return PlaylistAt(s, r).position; }, true},
      {"%PLAYLIST_ARTIST_NEXT%", [](const CDJState& s, std::size_t) { return s.next.artist; }, false},
      {"%PLAYLIST_TRACK_NEXT%", [](const CDJState& s, std::size_t) { return s.next.title; }, false},
      {"%PLAYLIST_ALBUM_NEXT%", [](const CDJState& s, std::size_t) { return s.next.album; }, false},
      {"%PLAYLIST_POSITION_NEXT%", [](const CDJState& s, std::size_t) { return s.next.position; }, false},
      {"%PLAYLIST_ARTIST_PREV%", [](const CDJState& s, std::size_t) { return s.previous.artist; }, false},
      {"%PLAYLIST_TRACK_PREV%", [](const CDJState& s, std::size_t) { return s.previous.title; }, false},
      {"%PLAYLIST_ALBUM_PREV%", [](const CDJState& s, std::size_t) { return s.previous.album; }, false},
      {"%PLAYLIST_POSITION_PREV%", [](const CDJState& s, std::size_t) { return s.previous.position; }, false},
      {"%PLAYLIST_CUR_POSITION%", [](const CDJState&, std::size_t) { return std::string("0"); }, false},
      {"%PLAYLIST_FILENAME%", [](const CDJState& s, std::size_t) { return FileNameFromPath(s.playlist_file); }, false},
      {"%PLAYLIST_FULL_FILENAME%", [](const CDJState& s, std::size_t) { return s.playlist_file; }, false},
      {"%EXPLODE%",
       [](const CDJState& s, std::size_t r) {
         const std::string& cell = PlaylistAt(s, r).explode;
         // An empty cell or "0" gives "true", and another number such as "1" gives "false". The
         // empty test comes first, so an empty cell is never converted.
         return std::string(cell.empty() || ToDouble(Variant(cell)) == 0 ? "true" : "false");
       },
       true},
      {"%SEARCHLIST_ARTIST%", [](const CDJState& s, std::size_t r) { return s.search[r][2]; }, true},
      {"%SEARCHLIST_TRACK%", [](const CDJState& s, std::size_t r) { return s.search[r][3]; }, true},
      {"%SEARCHLIST_ALBUM%", [](const CDJState& s, std::size_t r) { return s.search[r][1]; }, true},
      {"%SEARCHLIST_POSITION%", [](const CDJState& s, std::size_t r) { return s.search[r][0]; }, true},
      {"%SEARCHLIST_CDJID%", [](const CDJState& s, std::size_t r) { return s.search[r][6]; }, true},
      {"%SEARCHLIST_TRACKNUM%", [](const CDJState& s, std::size_t r) { return s.search[r][7]; }, true},
      {"%TRACK%", [](const CDJState& s, std::size_t) { return s.title; }, false},
      {"%ARTIST%", [](const CDJState& s, std::size_t) { return s.artist; }, false},
      {"%ALBUM%", [](const CDJState& s, std::size_t) { return s.album; }, false},
      {"%TRACKTIME%", [](const CDJState& s, std::size_t) { return s.track_time; }, false},
      {"%COVER%", [](const CDJState& s, std::size_t) { return s.cover; }, false},
      {"%TIMELEFT%", [](const CDJState& s, std::size_t) { return s.time_value; }, false},
      {"%CDJID%", [](const CDJState& s, std::size_t) { return s.cdjid; }, false},
      {"%TRACKNUM%", [](const CDJState& s, std::size_t) { return s.track_number; }, false},
      {"%LOCATION%", [](const CDJState&, std::size_t) { return std::string(); }, false},
  };
  return placeholders;
}

// Minutes and seconds of an "m:ss" text; nullopt with fewer than two parts.
// Throws when a part is not a number or the total is no Long.
std::optional<std::int32_t> Seconds(const std::string& time) {
  const std::vector<std::string> parts = Split(time, ":");
  if (parts.size() < 2) return std::nullopt;
  // "3:25" gives 3 * 60 + 25 = 205. Only the first two parts are read, and a fraction is cut off
  // before the conversion: "0:59.9" gives 59.
  return ToLong(Variant(std::trunc(ToDouble(Variant(parts[0])) * 60 + ToDouble(Variant(parts[1])))));
}

}  // namespace

// Copies the text up to each "%", then tries the placeholder table, the host calls and the refresh
// tag in turn. A placeholder whose value fails is logged and leaves nothing in the output; a "%"
// that begins no known form is copied as it stands.
std::string JukeboxLink::ConvertTemplate(std::string_view template_text, int index) {
  // The refresh tag of the now-playing page: five seconds after the track's end.
  std::optional<std::string> refresh_tag;
  const auto refresh = [&]() -> std::string {
    // Worked out at the first %CALCMETA% and reused for later ones, so a failure is logged once
    // for each expansion.
    if (refresh_tag) return *refresh_tag;
    std::string number;
    Trapped(kName, [&] {
      if (Split(state_.track_time, ":").size() < 2) {
        number = std::to_string(5);  // not a literal: GCC 12 at -O2 warns falsely on assigning one here
        return;
      }
      // Until the track is announced, and also when the track time cannot be read, the number
      // stays empty and the tag has an empty content value.
      if (!state_.announced) return;
      // With a track time of "3:25" this is 205 + 5 = 210; a time value of "1:05" then takes off
      // 65, leaving 145. The sums are made in 64 bits, so they cannot overflow before CheckedLong
      // sees them.
      std::int32_t n = CheckedLong(std::int64_t{*Seconds(state_.track_time)} + 5);
      // A trap of its own: if the time value cannot be read, n keeps the full track time plus five
      // instead of being lost.
      Trapped(kName, [&] {
        const std::vector<std::string> parts = Split(state_.time_value, ":");
        if (parts.size() >= 2 && ToDouble(Variant(parts[1])) >= 0) n = CheckedLong(std::int64_t{n} - *Seconds(state_.time_value));
      });
      number = std::to_string(n);
    });
    refresh_tag = std::string(kRefreshPrefix) + number + "'>";
    return *refresh_tag;
  };

  // One pass over the template's own text: a value is inserted as it is and
  // never scanned again.
  std::string out;
  std::size_t at = 0;
  while (at < template_text.size()) {
    const std::size_t mark = template_text.find('%', at);
    if (mark == std::string_view::npos) break;
    out.append(template_text.substr(at, mark - at));
    const std::string_view rest = template_text.substr(mark);
    std::size_t consumed = 0;
    for (const Placeholder& placeholder : Placeholders()) {
      if (!rest.starts_with(placeholder.token)) continue;
      // Set before the value is fetched, so the token is passed over even when that fails, and the
      // branches below are not tried.
      consumed = placeholder.token.size();
      Trapped(kName, [&] {
        // Only row placeholders need a valid index; the others expand with any index and are given
        // row 0. Without the check a negative index would become a huge one in the cast below.
        if (placeholder.reads_row && (index < 0 || index > kMaxRow)) {
          throw std::out_of_range("a template row outside 0 to 1000");
        }
        out += placeholder.value(state_, static_cast<std::size_t>(placeholder.reads_row ? index : 0));
      });
      break;
    }
    if (consumed == 0 && (rest.starts_with(kHostCall) || rest.starts_with(kHostProperty))) {
      const bool call = rest.starts_with(kHostCall);
      const std::size_t open = (call ? kHostCall : kHostProperty).size();
      const std::size_t close = rest.find('%', open);
      if (close == std::string_view::npos) {
        // No "%" follows the prefix, so the remaining text holds nothing else to expand.
        out.append(rest);  // no closing "%": the rest stays as it reads
        return out;
      }
      consumed = close + 1;
      const std::string text(rest.substr(open, close - open));
      Trapped(kName, [&] {
        script::ScriptHostObject* hs = host_.HostObject();
        if (hs == nullptr) throw std::runtime_error("no host object");
        std::vector<Variant> arguments;
        std::string member = text;
        if (call) {
          // "%HSCMD:Name|one|two%" calls member "Name" with the single argument "one"; text from a
          // second bar on is not passed. Without a bar the call has no arguments. A property takes
          // its whole text as the member name.
          if (const std::size_t bar = text.find('|'); bar != std::string::npos) {
            member = text.substr(0, bar);
            const std::size_t second = text.find('|', bar + 1);
            arguments.emplace_back(text.substr(bar + 1, second == std::string::npos ? std::string::npos : second - bar - 1));
          }
        }
        out += ToText(hs->Call(member, arguments));
      });
    } else if (consumed == 0 && rest.starts_with("%CALCMETA%")) {
      consumed = std::string_view("%CALCMETA%").size();
      out += refresh();
    }
    // In "50% of %TRACK%" the first "%" matches nothing: it is copied and the scan moves on by one
    // character, so the placeholder after it is still found. Moving by at least one also
    // guarantees that the loop ends.
    if (consumed == 0) {
      out += '%';
      consumed = 1;
    }
    at = mark + consumed;
  }
  // Adds the text after the last "%", or the whole template when it has none.
  if (at < template_text.size()) out.append(template_text.substr(at));
  return out;
}

void JukeboxLink::ClearDevices() {
  constexpr std::string_view kClear = "ClearDevices";
  JukeboxSettings settings;
  // If the settings cannot be read, the defaults stay, with gPopulateTTFDevices false, and no
  // device is touched.
  Trapped(kClear, [&] { settings = host_.Settings(); });
  if (!settings.gPopulateTTFDevices) return;
  const RoleDevices& roles = settings.roles;
  for (const std::string* code : {&roles.current_song, &roles.update, &roles.status, &roles.last_10,
                                  &roles.current_player, &roles.playlist, &roles.search, &roles.lyrics}) {
    // Each device has its own trap, so one that refuses the empty text does not keep the others
    // from being cleared.
    Trapped(kClear, [&] { host_.SetDeviceString(*code, ""); });
  }
  Trapped(kClear, [&] { WriteTrackFieldDevices(settings, true); });
}

}  // namespace kvo::cdj
