/*
 * Checks what frame R2B returns, both as a page and as the answer to a press. The page tests set
 * up state_, fetch the frame with Get, then compare the image names that Bar extracts or search
 * for exact markup. The press test sends a ClientAction instead, expects an empty response, and
 * reads the effect from the calls a RecordingPlayer collected and from a status device. Its cases
 * share one fixture, so each pass first resets the values it compares.
 */
#include "frame_fixture.h"

namespace kvo::frames {
namespace {

class ButtonBarTest : public FrameFixture {
 protected:
  // The names of the bar's images, in order, spacers as "-".
  static std::vector<std::string> Bar(const std::string& page) {
    std::vector<std::string> names;
    const auto end = page.find("</table>");
    // The search starts at the first table row, so images ahead of it are skipped, and stops at
    // the first closing table tag. When no image is left, find returns npos, which is never below
    // end, so the loop ends even if the page has no table.
    for (auto at = page.find("<img", page.find("<tr><td>")); at < end; at = page.find("<img", at + 1)) {
      const auto name = page.find("name='", at);
      const auto close = page.find('>', at);
      // An image is a spacer if its own tag holds no name: the search then finds the name of a
      // later image, behind this tag's '>', or nothing. Otherwise the text between the quotes is
      // taken; "name='" is six characters long, hence the + 6.
      names.push_back(name < close ? page.substr(name + 6, page.find('\'', name + 6) - name - 6) : "-");
    }
    return names;
  }
};

TEST_F(ButtonBarTest, DefaultBarHasNineButtonsWithSpacersBetween) {
  const std::string page = Get({{"Frame", "R2B"}});
  // Nine buttons with a spacer between neighbours make 9 + 8 = 17 entries, with none after the
  // last.
  EXPECT_EQ(Bar(page), (std::vector<std::string>{"expcon", "-", "prev", "-", "next", "-", "play", "-", "pause", "-",
                                                 "stop", "-", "volp", "-", "volm", "-", "mute"}));
  EXPECT_NE(page.find("<a href=\"javascript:SubmitHiddenMinFeedback('expcon')\"><img name='expcon' "
                      "src='/kvoMusic/buttons/02_condense.gif' width='60' height='60' alt='condense tracks'></a>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"javascript:SubmitHidden('prev')\"><img name='prev' border='0' "
                      "src='/kvoMusic/buttons/02_prev.gif' width='60' height='60' alt='prev'></a>"),
            std::string::npos);
  EXPECT_NE(page.find("<table border=\"3\" bgcolor=\"#000000\" background=\"/kvoMusic/backs/d01_bg.gif\" "
                      "cellpadding=\"0\" cellspacing=\"0\">"),
            std::string::npos);
  EXPECT_NE(page.find("<input type='hidden' name='ClientAction' value='~stopped~'>"), std::string::npos);
  // The pressed look: the set folder relative to the page, then the set
  // name's second digit stepped by two; the fallback is the set's stop image.
  EXPECT_NE(page.find("return 'buttons/' + path.charAt(j - 2) + num + path.substring(j);"), std::string::npos);
  EXPECT_NE(page.find("return '/kvoMusic/buttons/02_stop.gif';}"), std::string::npos);
}

TEST_F(ButtonBarTest, EveryButtonOnAndCustom2Counted) {
  // A reference, so the flags set through b land in the state the page is built from.
  runtime::ButtonRecord& b = state_.settings.gButtons;
  for (bool* flag : {&b.preview, &b.alternate, &b.optimize, &b.mode, &b.shuffle, &b.loop, &b.awaken, &b.speaker1,
                     &b.speaker2, &b.custom2}) {
    *flag = true;
  }
  // The nine default buttons plus the ten flags above make 19. The bar is still expected to draw
  // 18, so 18 + 17 spacers = 35 images.
  state_.settings.gButtonCount = 19;
  state_.settings.gStyle.bgc = "";
  const std::vector<std::string> bar = Bar(Get({{"Frame", "R2B"}}));
  EXPECT_EQ(bar.size(), 35u);  // 18 buttons, a spacer after each but awaken
  EXPECT_EQ(bar.back(), "awaken");
  // The page fetched above is still in r_.gPageBuffer, so these checks read it there without a
  // second request.
  EXPECT_NE(r_.gPageBuffer.Value().find("<table border=\"3\" bgcolor=\"#000025\" cellpadding"), std::string::npos);
  // No hook has given the speakers a state.
  EXPECT_NE(r_.gPageBuffer.Value().find("name='speaker1' border='0' src='/kvoMusic/buttons/02.gif'"),
            std::string::npos);
  // The client's player has the fixture's status "stopped", and for a player that is not sleeping
  // the awaken button is labelled Sleep.
  EXPECT_NE(r_.gPageBuffer.Value().find("alt='Sleep'"), std::string::npos);
}

TEST_F(ButtonBarTest, StateImages) {
  struct Case {
    std::string status, play, pause, stop;
  };
  // A status changes the image of its own button alone: "paused" gives 02_paused.gif but leaves
  // 02_play.gif and 02_stop.gif. "sleeping" and the capitalised "Playing" match none of the three,
  // so all buttons keep their plain images.
  const Case cases[] = {{"playing", "_playing", "_pause", "_stop"},
                        {"paused", "_play", "_paused", "_stop"},
                        {"stopped", "_play", "_pause", "_stopped"},
                        {"sleeping", "_play", "_pause", "_stop"},
                        {"Playing", "_play", "_pause", "_stop"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The client is mapped to slot 1, so the page reads the status of this player and not that of
    // pla_.
    m3u_->status = c.status;
    const std::string page = Get({{"Frame", "R2B"}});
    // Only the first entry needs to spell out std::pair; the braced ones after it take their type
    // from it.
    for (const auto& [name, image] : {std::pair{"play", c.play}, {"pause", c.pause}, {"stop", c.stop}}) {
      EXPECT_NE(page.find(std::string("name='") + name + "' border='0' src='/kvoMusic/buttons/02" + image + ".gif'"),
                std::string::npos)
          << name;
    }
  }
}

// Presses: the ClientAction, the user script's answer (none: scripting off),
// and the member the current player sees.
TEST_F(ButtonBarTest, Presses) {
  const auto device = Host().GetDeviceByRef(Host().NewDeviceRef("Status"));
  // The two values together form the code "Q5", by which the settings and the checks below address
  // this device.
  device->Set("hc", Variant("Q"));
  device->Set("dc", Variant("5"));
  state_.settings.gStatusDevice = "Q5";
  state_.settings.gPopulateTTFDevices = true;
  struct Case {
    std::string action;
    std::string script;  // Lua; empty: scripting off
    int slot;
    std::string status;
    std::vector<std::string> calls;
    std::string device;  // the status device's string afterwards
  };
  const std::string veto_play = "function PlayPlayer(s) return false end";
  // The PlayPlayer hook compares with a string, and in Lua '1' == 1 is false, so the play case
  // passes only if the slot number arrives as text.
  const std::string allow_all =
      "function PlayPlayer(s) return s == '1' end function NextTrack(s) return true end "
      "function SleepPlayer(s) return true end function custom2(s) return true end";
  // The awaken rows show a toggle: a playing player gets SleepPlayer and the device reads
  // "sleeping", while a sleeping one gets AwakenPlayer and the device stays empty. "Play" does
  // nothing because action names are case-sensitive, and custom2 reaches no player member even
  // when its hook returns true.
  const Case cases[] = {
      {"play", "", 1, "stopped", {"PlayPlayer"}, ""},
      {"play", veto_play, 1, "stopped", {}, ""},
      {"play", allow_all, 1, "stopped", {"PlayPlayer"}, ""},
      {"next", allow_all, 1, "stopped", {"NextTrack"}, ""},
      {"prev", allow_all, 1, "stopped", {}, ""},  // no hook: vetoed
      {"Play", "", 1, "stopped", {}, ""},
      {"pause", "", 1, "playing", {"PausePlayer"}, ""},
      {"stop", "", 1, "playing", {"StopPlayer"}, ""},
      {"volp", "", 1, "playing", {"VolumeUp"}, ""},
      {"volm", "", 1, "playing", {"VolumeDown"}, ""},
      {"mute", "", 1, "playing", {"PlayerMuteToggle"}, ""},
      {"shuffle", "", 1, "playing", {"ShufflePlaylist"}, ""},
      {"loop", "", 1, "playing", {"LoopPlaylist"}, ""},
      {"speaker1", "", 1, "playing", {"SetSpeaker"}, ""},
      {"speaker2", "", 1, "playing", {"SetSpeaker"}, ""},
      {"exit", "", 1, "playing", {"UnloadPlayer"}, "unloaded"},
      // A player kind without the jukebox members: logged, the device untouched.
      {"awaken", "", 1, "playing", {}, ""},
      {"awaken", "", 0, "playing", {"SleepPlayer"}, "sleeping"},
      {"awaken", "", 0, "sleeping", {"AwakenPlayer"}, ""},
      {"expcon", "", 0, "playing", {"CondenseAlbum"}, ""},
      {"custom2", "", 1, "playing", {}, ""},
      {"custom2", allow_all, 1, "playing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + (c.script.empty() ? " without script" : " with script") + " on slot " +
                 std::to_string(c.slot));
    if (c.script.empty()) {
      // Has to be set on each pass, because UseScript in an earlier case leaves scripting on.
      state_.settings.gScriptEnable = false;
    } else {
      UseScript(c.script);
    }
    // Cleared so that text from an earlier case, such as "unloaded" after exit, can't pass for the
    // result of this one.
    Host().SetDeviceString("Q5", "");
    state_.web.gClientPlayers["10.0.0.5"] = static_cast<std::int16_t>(c.slot);
    // Must be the player in the slot the client was just mapped to, otherwise the status set here
    // and the calls checked below belong to different players.
    RecordingPlayer& player = c.slot == 0 ? *pla_ : *m3u_;
    player.status = c.status;
    player.calls.clear();
    EXPECT_EQ(Get({{"Frame", "R2B"}, {"ClientAction", c.action}}), "");
    EXPECT_EQ(player.calls, c.calls);
    EXPECT_EQ(Host().DeviceString("Q5"), c.device);
  }
  // The awaken press on slot 1 makes the player throw. Get still returned an empty page for it,
  // and the error is expected in the log instead.
  EXPECT_TRUE(LoggedStarting("kvoMusic", "RespondToSelection"));
}

}  // namespace
}  // namespace kvo::frames
