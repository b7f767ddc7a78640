#include <gtest/gtest.h>

#include "common/vb_error.h"
#include "plugin/web_entry.h"
#include "web/process_asp.h"
#include "web/request_changes.h"
#include "web_fixture.h"

namespace kvo::web {
namespace {

class ProcessAspTest : public WebFixture {};

TEST_F(ProcessAspTest, WriteBodyTagWritesTheBackgroundOrTheColourAndLeavesTheTagOpen) {
  struct Case {
    std::string bga, bca, expected;
  } cases[] = {
      {"01", "#000000", "</HEAD><BODY bgcolor='#000000' background='/kvoMusic/backs/d01_bg.gif'"},
      {"07", "#000000", "</HEAD><BODY bgcolor='#000000' background='/kvoMusic/backs/d07_bg.gif'"},
      {"", "#102030", "</HEAD><BODY bgcolor='#102030'"},
  };
  for (const Case& c : cases) {
    r_.gPageBuffer.Reset();
    state_.settings.gStyle.bga = c.bga;
    state_.settings.gStyle.bca = c.bca;
    WriteBodyTag(state_, r_);
    EXPECT_EQ(r_.gPageBuffer.Value(), c.expected) << c.bga;
  }
}

TEST_F(ProcessAspTest, DispatchesByTheExactFrameValue) {
  std::vector<std::string> called;
  const std::pair<const char*, std::vector<std::string_view>> builders[] = {
      {"CorvaneHTML", {""}}, {"BackgroundFrame", {"B1", "B2"}}, {"CorvaneR2B", {"R2B"}}};
  for (const auto& [name, frames] : builders) {
    const char* const builder = name;  // clang before 16 cannot capture a structured binding
    for (const std::string_view frame : frames) {
      SetBuilder(frame, [&called, builder](runtime::RuntimeState&, RequestContext& r) {
        called.push_back(builder);
        r.gPageBuffer.Add(std::string("<page ") + builder + ">");
      });
    }
  }
  EXPECT_EQ(Get({}), "<page CorvaneHTML>");
  EXPECT_EQ(Get({{"Frame", ""}}), "<page CorvaneHTML>");
  EXPECT_EQ(Get({{"Frame", "B1"}}), Get({{"Frame", "B2"}}));
  EXPECT_EQ(Get({{"Frame", "R2B"}}), "<page CorvaneR2B>");
  // The plug-in's own builder of a frame the test left in place, without a log line.
  EXPECT_NE(Get({{"Frame", "Window"}}).find("value='Return'"), std::string::npos);
  EXPECT_FALSE(Logged("kvoMusic", "Frame Window not recognized"));
  // The request objects are held only during the call.
  EXPECT_EQ(r_.gRequest, nullptr);
  EXPECT_EQ(r_.gResponse, nullptr);
}

TEST_F(ProcessAspTest, EachRequestRaisesItsPlayersWebActivityUpToFive) {
  state_.gWebActivity[0] = -1;
  Get({{"Frame", "R2B"}});
  EXPECT_EQ(state_.gWebActivity[0], 0);
  for (int i = 0; i < 10; ++i) Get({{"Frame", "R2B"}});
  EXPECT_EQ(state_.gWebActivity[0], 5);
}

TEST_F(ProcessAspTest, AnUnknownFrameIsLoggedAsSentAndAnswersNothing) {
  EXPECT_EQ(Get({{"Frame", "monitor"}}), "");
  EXPECT_TRUE(Logged("kvoMusic", "Frame monitor not recognized"));
}

TEST_F(ProcessAspTest, EveryFrameValueHasARow) {
  std::vector<std::string> frames;
  for (const FrameRow& row : plugin::Frames()) frames.emplace_back(row.frame);
  const std::vector<std::string> expected = {"", "B1", "B2", "R0", "R1C1A", "R1C1B",
                                             "R1C2A", "R1C2B", "R1C2C", "R1C2V", "R2A", "R2B",
                                             "Monitor", "Window", "Playlist", "Picker", "WMP"};
  EXPECT_EQ(frames, expected);
}

// Every request the interface's pages make, as the plug-in's page tells the
// host's site whether it changes something: a command, a choice, the
// browser's player taken by a new page, what is queued for the browser
// handed over. The site lets only its own pages make those.
TEST_F(ProcessAspTest, EachFrameSaysWhichOfItsRequestsChangeSomething) {
  const std::string state = "0~playing~Mix2~Band: Album - Song~c.jpg~SongTwo~~~50";
  const struct {
    std::map<std::string, std::string> query;
    bool changes;
  } cases[] = {
      {{}, false},  // the whole interface, typed or linked
      {{{"Frame", "B1"}}, false},
      {{{"Frame", "R0"}}, false},
      {{{"Frame", "R1C1A"}}, false},
      {{{"Frame", "R1C1A"}, {"cv.x", "40"}}, true},  // the graphic button
      {{{"Frame", "R1C1B"}}, false},
      {{{"Frame", "R1C1B"}, {"ClientAction", "cover"}}, true},
      {{{"Frame", "R1C2A"}}, false},
      {{{"Frame", "R1C2A"}, {"pla", "Party"}}, true},
      {{{"Frame", "R1C2A"}, {"pla", "  "}}, false},  // read trimmed: no choice
      {{{"Frame", "R1C2A"}, {"burn", "1"}}, true},
      {{{"Frame", "R1C2B"}}, false},
      {{{"Frame", "R1C2C"}}, false},
      {{{"Frame", "R1C2C"}, {"ClientAction", "player1"}}, true},
      {{{"Frame", "R1C2V"}, {"ClientAction", "x"}}, false},  // it only shows the volume
      {{{"Frame", "R2A"}}, false},
      {{{"Frame", "R2A"}, {"pointer", "2"}}, true},
      {{{"Frame", "R2B"}}, false},
      {{{"Frame", "R2B"}, {"ClientAction", "volm"}}, true},
      {{{"Frame", "Monitor"}}, false},  // the first poll
      {{{"Frame", "Monitor"}, {"ClientAction", "WDTInstall"}}, false},
      {{{"Frame", "Monitor"}, {"ClientAction", state}, {"page", "7"}}, true},
      {{{"Frame", "Monitor"}, {"ClientAction", "yes"}}, true},  // hands over the queued trigger
      {{{"Frame", "Window"}, {"ClientAction", "lyrics"}}, false},
      {{{"Frame", "Playlist"}, {"ClientAction", "3"}, {"Play", "1"}}, true},
      {{{"Frame", "Picker"}}, false},
      {{{"Frame", "Picker"}, {"ClientAction", "add"}, {"CDJID", "C01"}, {"ref", "1"}}, true},
      {{{"Frame", "WMP"}}, true},  // a new player page takes the browser's player
      {{{"Frame", "WMP"}, {"ClientAction", "2"}, {"page", "7"}, {"status", "y"}}, true},
      {{{"Frame", "monitor"}, {"ClientAction", state}}, true},  // no such frame: its answer is a log line
  };
  for (const auto& c : cases) {
    request_.query = c.query;
    EXPECT_EQ(RequestChangesState(plugin::Frames(), request_), c.changes)
        << (c.query.contains("Frame") ? c.query.at("Frame") : "(none)") << " " << c.query.size();
  }
  // Every frame of the plug-in has a rule of its own.
  for (const FrameRow& row : plugin::Frames()) EXPECT_NE(row.changes, nullptr) << row.frame;
}

TEST_F(ProcessAspTest, AFailingBuilderIsLoggedWithStepFiveAndThePageKeepsWhatWasWritten) {
  SetBuilder("R1C1A", [](runtime::RuntimeState&, RequestContext& r) {
    r.gPageBuffer.Add("partial");
    throw VbError(kErrTypeMismatch, "Type mismatch");
  });
  EXPECT_EQ(Get({{"Frame", "R1C1A"}, {"cv.x", "abc"}}), "partial");
  EXPECT_TRUE(Logged("kvoMusic", "ProcessASP 5 Line 0 Type mismatch"));
  EXPECT_EQ(r_.gRequest, nullptr);
}

TEST_F(ProcessAspTest, TheWebEntryReturnsThePageAndEmptiesTheBuffer) {
  SetBuilder("R2B", [](runtime::RuntimeState&, RequestContext& r) { r.gPageBuffer.Add("buttons"); });
  request_.query = {{"Frame", "R2B"}};
  EXPECT_EQ(plugin::CorvaneAsp(state_, request_, response_, frames_), "buttons");
  EXPECT_EQ(r_.gPageBuffer.Value(), "");
  EXPECT_FALSE(state_.gPageBusy);
}

TEST_F(ProcessAspTest, ARequestArrivingWhileOneIsBuiltGetsTheRetryPageAndLeavesTheFirstAlone) {
  FakeRequest second;
  second.query = {{"Frame", "R2A"}, {"pla", "Rock'n"}};
  second.variables["REMOTE_ADDR"] = "10.0.0.9";
  std::string inner;
  SetBuilder("R2B", [&](runtime::RuntimeState& s, RequestContext& r) {
    r.gPageBuffer.Add("first:");
    // Another host call arrives while this page is built.
    inner = plugin::CorvaneAsp(s, second, response_, frames_);
    r.gPageBuffer.Add(r.gClientAddress);
  });
  request_.query = {{"Frame", "R2B"}};
  EXPECT_EQ(plugin::CorvaneAsp(state_, request_, response_, frames_), "first:10.0.0.5");
  EXPECT_EQ(inner, plugin::RetryPage(second));
  EXPECT_NE(inner.find("name='pla' value='Rock&#39;n'"), std::string::npos);
  EXPECT_FALSE(state_.gPageBusy);
}

// Each request is built in a context of its own: a builder starts from an
// empty page with that request's values, whatever the request before it left.
TEST_F(ProcessAspTest, EveryRequestGetsAFreshContext) {
  std::vector<std::string> seen;
  SetBuilder("R2B", [&](runtime::RuntimeState&, RequestContext& r) {
    seen.push_back(r.gClientAddress + "|" + r.gFrame + "|" + r.gPageBuffer.Value());
    r.gPageBuffer.Add("page for " + r.gClientAddress);
  });
  const struct {
    const char* address;
    const char* page;
  } requests[] = {{"10.0.0.5", "page for 10.0.0.5"}, {"10.0.0.6", "page for 10.0.0.6"}};
  for (const auto& c : requests) {
    request_.query = {{"Frame", "R2B"}};
    request_.variables["REMOTE_ADDR"] = c.address;
    EXPECT_EQ(plugin::CorvaneAsp(state_, request_, response_, frames_), c.page);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"10.0.0.5|R2B|", "10.0.0.6|R2B|"}));
}

}  // namespace
}  // namespace kvo::web
