#include "web/monitor.h"

#include <chrono>

#include "common/function_ref.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/host/web_request.h"
#include "players/player.h"
#include "players/wmp/wmp_player.h"
#include "runtime/host_log.h"
#include "runtime/script/hooks.h"
#include "runtime/script/user_script.h"
#include "web/hidden_frame.h"
#include "web/request_context.h"
#include "web/request_status.h"

namespace kvo::web {
namespace {

constexpr int kDefaultPollSeconds = 5;

std::string StateField(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '~' || c == '|' || c == '^') c = '-';
  }
  return out;
}

std::string SelectedIcon(const std::string& icon) {
  if (icon.size() < 4) throw VbError(kErrInvalidCall, "Invalid procedure call or argument");
  return icon.substr(0, icon.size() - 4) + "S" + icon.substr(icon.size() - 4);
}

// Reloads the visible frame whose Frame value is `frame`: the frameset names
// that frame "F" + the value (FR1C2B shows R1C2B).
void TriggerFrame(RequestContext& r, std::string_view frame) {
  AddTrigger(r, "TARGET='F" + std::string(frame) + "' ACTION='" + std::string(kPageAddress) + "',, ,," +
                    std::string(frame));
}

void AddCommand(RequestContext& r, std::string_view item) { r.gMonitorCommands.Add(std::string(item) + "|"); }

// Whether the poll comes from the window whose player page holds the
// browser's player (it names that page's number): what is queued for the
// browser's player (commands, the trigger that reloads its frame) goes
// there alone, not to another tab's poll, nor to one that names no page (a
// Monitor page opened at the top of a window).
bool PollsThePlayingPage(const RuntimeState& state, const RequestContext& r) {
  return state.web.gPlayerPages.Holds(r.gClientAddress, runtime::QueryItem(*r.gRequest, "page"));
}

// The client's queue slot, or nothing when the client has none. Throws for
// a slot outside the queues (logged by the caller).
const std::int32_t* ClientSlot(const RuntimeState& state, const RequestContext& r) {
  const auto found = state.web.gClientSlots.find(r.gClientAddress);
  if (found == state.web.gClientSlots.end()) return nullptr;
  if (found->second < 0 || found->second >= runtime::kClientSlotCount || r.gCurrentPlayer < 0 ||
      r.gCurrentPlayer >= runtime::kQueueSlotCount) {
    throw VbError(kErrSubscript, "Subscript out of range");
  }
  return &found->second;
}

}  // namespace

int PollSeconds(const RuntimeState& state) { return ToInteger(Variant(state.settings.gPollForStateChangeTime)); }

int WatchdogSeconds(const RuntimeState& state) {
  // Three periods of the hidden page; a page that never polls gets three default periods.
  const int period = HiddenFramePeriod(PollSeconds(state));
  return 3 * (period > 0 ? period : kDefaultPollSeconds);
}

std::string GetMonitorState(RuntimeState& s, RequestContext& r) {
  const std::vector<std::string> fields = {
      std::to_string(r.gCurrentPlayer),
      r.gPlayerStatus,
      r.gPlaylistName + std::to_string(r.gPlaylistFileCount),
      r.gPlayItem,
      r.gPlainCover,
      r.gTrack + r.gTrackNext,
      s.web.gCurrentSpeaker1,
      s.web.gCurrentSpeaker2,
      r.gCurrentVolume,
  };
  std::string state;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) state += "~";
    state += StateField(fields[i]);
  }
  return state;
}

std::string GetPlaylistItem(RequestContext& r) {
  if (AlbumPlaylist(r)) return "(ALBUM) " + r.gPlainArtist + ": " + r.gPlainAlbum;
  return r.gPlainArtist + ": " + r.gPlainAlbum + " - " + ReplaceAll(r.gTrack, "'", "");
}

void AddTrigger(RequestContext& r, std::string_view entry) {
  if (!r.gMonitorTriggers.Value().empty()) r.gMonitorTriggers.Add("|");
  r.gMonitorTriggers.Add(std::string(entry));
}

void UpdatePlayer(RuntimeState& s, RequestContext& r, int old_slot, int new_slot) {
  runtime::TrapAndLog(s, "UpdatePlayer", [&] {
    const std::string old_icon = s.slots.At(old_slot).Icon();
    const std::string new_icon = SelectedIcon(s.slots.At(new_slot).Icon());
    AddCommand(r, "Frame.name=FR1C2C");
    AddCommand(r, "player" + std::to_string(old_slot) + ".src=" + s.settings.gButtonPrefix + "_" + CommandValue(old_icon));
    AddCommand(r, "player" + std::to_string(new_slot) + ".src=" + s.settings.gButtonPrefix + "_" + CommandValue(new_icon));
  });
}

void UpdateStatus(RuntimeState& s, RequestContext& r, std::string_view old_status) {
  const std::string& now = r.gPlayerStatus;
  const auto button = [&](const char* name, const char* image) {
    AddCommand(r, std::string(name) + ".src=" + s.settings.gButtonPrefix + image);
  };
  AddCommand(r, "Frame.name=FR2B");
  if (old_status == "playing" || old_status == "stopped" || old_status == "paused") {
    const char* own = old_status == "playing" ? "play" : old_status == "stopped" ? "stop"
                                                                                 : "pause";
    button(own, old_status == "playing" ? "_play.gif" : old_status == "stopped" ? "_stop.gif"
                                                                                : "_pause.gif");
    if (now == "playing" && old_status != "playing") {
      button("play", "_playing.gif");
    } else if (now == "stopped" && old_status != "stopped") {
      button("stop", "_stopped.gif");
    } else if (now == "paused" && old_status != "paused") {
      button("pause", "_paused.gif");
    } else if (now.empty()) {
      button(own, old_status == "playing" ? "_play.gif" : old_status == "stopped" ? "_stop.gif"
                                                                                  : "_pause.gif");
    } else {
      button(own, old_status == "playing" ? "_playing.gif" : old_status == "stopped" ? "_stopped.gif"
                                                                                     : "_paused.gif");
    }
    return;
  }
  if (now == "playing") {
    button("play", "_playing.gif");
    button("stop", "_stop.gif");
    button("pause", "_pause.gif");
  } else if (now == "stopped") {
    button("stop", "_stopped.gif");
    button("pause", "_pause.gif");
    button("play", "_play.gif");
  } else {
    button("pause", "_paused.gif");
    button("play", "_play.gif");
    button("stop", "_stop.gif");
  }
}

void UpdateCover(RuntimeState& s, RequestContext& r, const CoverImageSource& cover) {
  const std::optional<std::string> address = cover ? cover(s, r) : std::nullopt;
  if (!address) return;
  AddCommand(r, "Frame.name=FR1C1B");
  AddCommand(r, "cover.src=" + CommandValue(*address));
}

std::string HiddenFrameWDT(std::string_view form_attributes, std::string_view countdown,
                           std::string_view client_action, std::string_view frame_name) {
  FastString page;
  page.Add("<HTML><HEAD>");
  page.Add("<SCRIPT LANGUAGE='JavaScript'>");
  page.Add(std::string(kFrameFormsScript));
  page.Add("function TriggerWDT(){");
  page.Add("  document.WDTForm.wdt.value = '" + std::string(countdown) + "';");
  page.Add("  SubmitInPlace(document.WDTForm);");
  page.Add("  checkWDT();");
  page.Add("}");
  page.Add("function checkWDT(){");
  page.Add("  document.WDTForm.wdt.value = document.WDTForm.wdt.value - 1;");
  page.Add("  if (document.WDTForm.wdt.value < 0) TriggerWDT();");
  page.Add("  else setTimeout('checkWDT()',1000);");
  page.Add("}");
  page.Add("</script>");
  page.Add("</HEAD>");
  page.Add("<BODY onLoad='TriggerWDT()'>");
  page.Add("<form NAME='WDTForm' METHOD='get' " + std::string(form_attributes) + ">");
  page.Add("<input type='hidden' name='ClientAction' value='" + HtmlEscape(client_action) + "'>");
  page.Add("<input type='hidden' name='wdt' value=''>");
  page.Add("<input type='hidden' name='Frame' value='" + HtmlEscape(frame_name) + "'>");
  page.Add("</form>");
  page.Add("</BODY>");
  page.Add("</HTML>");
  return page.Value();
}

bool MonitorPollChanges(const host::WebRequest& request) {
  const std::string action = runtime::QueryItem(request, "ClientAction");
  return !action.empty() && action != "WDTInstall";
}

void CorvaneMonitor(RuntimeState& s, RequestContext& r, const CoverImageSource& cover) {
  int step = 1;
  const auto trap = [&](FunctionRef<void()> statement) {
    runtime::TrapWith(
        s, [&] { return "CorvaneMonitor " + std::to_string(step); }, statement);
  };
  // A debug line is built only when debug logging is on.
  const auto debug = [&](const auto& line) {
    if (s.settings.gDebugMode) trap([&] { runtime::DebugLog(s, line()); });
  };

  trap([&] {
    r.gPlainCover = ReplaceAll(r.gCover, "'", "");
    r.gMonitorCommands.Reset();
  });
  if (s.settings.gScriptEnable) {
    trap([&] {
      if (s.gUserScript) {
        s.web.gCurrentSpeaker1 = ToText(s.gUserScript->Run(runtime::Hook::GetCurrentSpeaker1,
                                                           runtime::SlotParameter(r.gCurrentPlayer)));
      }
    });
    trap([&] {
      if (s.gUserScript) {
        s.web.gCurrentSpeaker2 = ToText(s.gUserScript->Run(runtime::Hook::GetCurrentSpeaker2,
                                                           runtime::SlotParameter(r.gCurrentPlayer)));
      }
    });
  }

  step = 2;
  trap([&] {
    if (r.gCurrentPlayer < 0 || r.gCurrentPlayer > s.slots.gMaxPlayer) r.gCurrentPlayer = 0;
    s.gLastMonitorPoll[static_cast<std::size_t>(r.gCurrentPlayer)] = std::chrono::system_clock::now();
  });

  step = 3;
  trap([&] {
    r.gPlaylistFileCount = s.web.playlist_file_counts.Count(r.gPlaylistFolder, s.host.LoopWatches());
  });
  trap([&] {
    const std::string file_name(r.gPlaylistFields.Field(3));
    r.gPlaylistName = r.gPlaylistType.empty() ? file_name : ReplaceAll(file_name, r.gPlaylistType, "");
  });
  // Without items in the record the play item is the one the page shows: the
  // one it sent back, or none on a page's first poll (its play items frame
  // was written from the same record, without items), so that items that
  // come later reload that frame, the same item as before a page was
  // reopened too.
  trap([&] {
    if (r.gPlaylistFields.FieldCount() >= 19) {
      r.gPlayItem = GetPlaylistItem(r);
    } else if (r.gClientFields.size() >= 4) {
      r.gPlayItem = r.gClientFields[3];
    } else {
      r.gPlayItem.clear();
    }
  });

  step = 4;
  debug([&] { return "Monitor ClientAction " + r.gClientAddress + "=" + r.gClientAction; });

  step = 5;
  // Never kept: shown again on Back, a poll's answer would apply its
  // commands again, to frames still loading.
  if (r.gResponse != nullptr) r.gResponse->AddHeader("Cache-Control", "no-store");
  if (r.gClientAction == "WDTInstall") {
    trap([&] {
      r.gPageBuffer.Add(HiddenFrameWDT("TARGET='hMonitor' ACTION='" + std::string(kPageAddress) + "'",
                                       std::to_string(WatchdogSeconds(s)), "", "Monitor"));
    });
    return;
  }
  if (r.gClientAction.empty()) {
    trap([&] { r.gPageBuffer.Add(HiddenFrame("", PollSeconds(s), CommandText(GetMonitorState(s, r)), "", "Monitor")); });
    return;
  }

  step = 6;
  trap([&] { r.gMonitorTriggers.Reset(); });
  if (r.gClientFields.size() == 9) {
    const std::vector<std::string> f = r.gClientFields;
    const std::string present[9] = {
        std::to_string(r.gCurrentPlayer), StateField(r.gPlayerStatus),
        StateField(r.gPlaylistName + std::to_string(r.gPlaylistFileCount)), StateField(r.gPlayItem),
        StateField(r.gPlainCover), StateField(r.gTrack + r.gTrackNext), StateField(s.web.gCurrentSpeaker1),
        StateField(s.web.gCurrentSpeaker2), StateField(r.gCurrentVolume)};
    static const char* const kDebugNames[9] = {"Monitor Player(0) ", "Monitor Status(1) ", "Monitor PlayList(2) ",
                                               "Monitor PlayItem(3) ", "Monitor Cover(4) ", "Monitor Track(5) ",
                                               "Monitor Speaker(6) ", "Monitor Speaker(7) ", "Monitor Volume(8) "};
    for (int i = 0; i < 9; ++i) debug([&] { return kDebugNames[i] + f[i] + ">" + present[i] + "<"; });

    bool forced = false;
    bool item_changed = false;
    trap([&] {
      if (IsNumeric(f[0]) && ToDouble(Variant(f[0])) != r.gCurrentPlayer) {
        forced = true;
        const int old_slot = ToInteger(Variant(f[0]));
        // The window's player frame falls silent when another player is
        // chosen, and gets the browser's player page again when it is chosen.
        if ((BrowserPlayerOf(s.slots, old_slot) != nullptr) != (BrowserPlayerOf(s.slots, r.gCurrentPlayer) != nullptr)) {
          AddTrigger(r, kPlayerFrameTrigger);
        }
        UpdatePlayer(s, r, old_slot, r.gCurrentPlayer);
      }
    });
    trap([&] {
      if (f[1] != present[1]) {
        forced = true;
        UpdateStatus(s, r, f[1]);
      }
    });
    trap([&] {
      if (!r.gPlaylistName.empty() && f[2] != present[2]) TriggerFrame(r, "R1C2A");
    });
    trap([&] {
      if (f[3] != present[3] && !r.gPlayItem.empty()) {
        TriggerFrame(r, "R2A");
        item_changed = true;
        const bool was_album = f[3].starts_with("(ALBUM)");
        const bool is_album = r.gPlayItem.starts_with("(ALBUM)");
        if (was_album != is_album) {
          AddCommand(r, "Frame.name=FR2B");
          AddCommand(r, "expcon.src=" + s.settings.gButtonPrefix + (was_album ? "_condense.gif" : "_explode.gif"));
          AddCommand(r, std::string("expcon.alt=") + (was_album ? "condense tracks" : "explode album"));
        }
      }
    });
    trap([&] {
      if (f[4] != present[4] || ((r.gPlainCover == "notfnd.jpg" || r.gPlainCover.empty()) && item_changed) ||
          forced) {
        UpdateCover(s, r, cover);
      }
    });
    trap([&] {
      if ((f[5] != present[5] && !r.gTrack.empty()) || forced) TriggerFrame(r, "R1C2B");
    });
    trap([&] {
      if (f[8] != present[8]) TriggerFrame(r, "R1C2V");
    });
    trap([&] {
      if (f[6] != present[6]) {
        AddCommand(r, "Frame.name=FR2B");
        AddCommand(r, "speaker1.src=" + s.settings.gButtonPrefix + CommandValue(s.web.gCurrentSpeaker1) + ".gif");
      }
    });
    trap([&] {
      if (f[7] != present[7]) {
        AddCommand(r, "Frame.name=FR2B");
        AddCommand(r, "speaker2.src=" + s.settings.gButtonPrefix + CommandValue(s.web.gCurrentSpeaker2) + ".gif");
      }
    });
    trap([&] {
      if (const std::int32_t* slot = ClientSlot(s, r); slot != nullptr && PollsThePlayingPage(s, r)) {
        std::string& queued = s.web.gClientCommands[static_cast<std::size_t>(r.gCurrentPlayer)][static_cast<std::size_t>(*slot)];
        r.gMonitorCommands.Add(queued);
        queued.clear();
      }
    });
  }

  // The state the window has once it applied this answer: its next poll
  // sends it, and so does the watchdog, should that poll's answer not come
  // (a state older than this answer would name a player or a track the
  // window shows no more, and a change back to it would never reach the
  // window's frames).
  std::string window_state;
  trap([&] { window_state = GetMonitorState(s, r); });

  step = 7;
  trap([&] {
    AddCommand(r, "Frame.name=hWDT");
    AddCommand(r, "Form.name=WDTForm");
    AddCommand(r, "ClientAction.value=" + CommandValue(window_state));
    AddCommand(r, "wdt.value=" + std::to_string(WatchdogSeconds(s)));
  });

  step = 8;
  debug([&] { return "Monitor Trigger=" + r.gMonitorTriggers.Value(); });
  debug([&] { return "Monitor Command=" + r.gMonitorCommands.Value(); });

  step = 9;
  trap([&] {
    if (const std::int32_t* slot = ClientSlot(s, r); slot != nullptr && PollsThePlayingPage(s, r)) {
      std::string& queued = s.web.gClientTriggers[static_cast<std::size_t>(r.gCurrentPlayer)][static_cast<std::size_t>(*slot)];
      if (!queued.empty()) {
        AddTrigger(r, queued);
        queued.clear();
      }
    }
  });

  step = 10;
  trap([&] {
    r.gPageBuffer.Add(HiddenFrame(CommandText(r.gMonitorCommands.Value()), PollSeconds(s), CommandText(window_state),
                                  r.gMonitorTriggers.Value(), "Monitor"));
  });
}

}  // namespace kvo::web
