// The host's text commands for the jukebox (log events "Track_File_Cmd").

#include <array>
#include <utility>

#include "players/cdj/jukebox_link.h"

namespace kvo::cdj {

void JukeboxLink::homeseer_cmd(std::string& command) {
  constexpr std::string_view kName = "homeseer_cmd";
  constexpr std::string_view kPassThrough = "PASSTHRU:";
  JukeboxSettings settings;
  // settings lives outside the lambda because the later branches read it too; until the assignment
  // completes it holds the default-constructed values.
  Trapped(kName, [&] { settings = host_.Settings(); });

  if (command.starts_with(kPassThrough)) {
    // The prefix is cut from the caller's own string: "PASSTHRU:cdj:sleep" goes out, and comes
    // back to the caller, as "cdj:sleep".
    command.erase(0, kPassThrough.size());
    SlinkeSendEx(command);
    // The search matches "sleep" anywhere in what is left after the prefix, and is case-sensitive.
    if (command.find("sleep") != std::string::npos) {
      Trapped(kName, [&] { WriteRole(settings, settings.roles.status, "sleeping"); });
    }
    // Text passed through never reaches the word list, so "PASSTHRU:next" sends plain "next", not
    // "cdj:playlist_next".
    return;
  }
  // The words that send one command.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSends{{
      {"next", "cdj:playlist_next"},
      {"prev", "cdj:playlist_prev"},
      {"volup", "cdj:vol+"},
      {"voldown", "cdj:vol-"},
      {"mute", "cdj:mute[toggle]"},
      {"wake", "cdj:awaken"},
      {"loop", "cdj:playlist_loop[toggle]"},
      {"play", "cdj:playlist_play"},
      {"stop", "cdj:playlist_stop"},
      {"pause", "cdj:playlist_pause"},
  }};
  if (command == "voiceoff") {
    state_.voice = false;
  } else if (command == "voiceon") {
    state_.voice = true;
  } else if (command == "shutdown") {
    ClearDevices();
  } else if (command == "sleep") {
    SlinkeSendEx("cdj:sleep");
    SlinkeSendEx("cdj:getstate");
    Trapped(kName, [&] { WriteRole(settings, settings.roles.status, "sleeping"); });
  } else if (command == "exit") {
    SlinkeSendEx("cdj:exit");
    ClearDevices();
  } else {
    // Words match whole and case-sensitively: "volup" sends "cdj:vol+", while a word found neither
    // here nor above sends nothing.
    for (const auto& [word, sent] : kSends) {
      if (command == word) {
        SlinkeSendEx(std::string(sent));
        break;
      }
    }
  }
}

}  // namespace kvo::cdj
