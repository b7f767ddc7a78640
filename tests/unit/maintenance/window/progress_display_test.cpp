/*
 * Compares the progress text a run produces, byte for byte, in its two forms: plain lines for a
 * file or pipe, and one line redrawn in place for a terminal. Drawn plays a scripted series of
 * calls into a temporary file and returns what was written. ThreeSteps is the script that both
 * forms and the state test share, so their expectations describe the same run.
 */
#include "maintenance/window/progress_display.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "maintenance/steps/run_steps.h"

namespace kvo::maintenance {
namespace {

// The captions the run hands over: those of the program's steps.
ProgressDisplay::EntryCaptions ProgramCaptions() {
  ProgressDisplay::EntryCaptions captions;
  // Entry i takes the caption of row i, so the step table needs at least as many rows as there are
  // entries, in the same order.
  for (std::size_t i = 0; i < captions.size(); ++i) captions[i] = RunSteps()[i].caption;
  return captions;
}

std::string Drawn(const std::function<void(ProgressDisplay&)>& steps, bool live) {
  std::FILE* out = std::tmpfile();
  {
    // The inner scope destroys the display before the file is rewound, so output written as it
    // ends is part of the text too.
    ProgressDisplay display(out, live);
    display.SetEntryCaptions(ProgramCaptions());
    display.SetVersion("Version 1.2.3");
    steps(display);
  }
  std::rewind(out);
  std::string text;
  // The character stays an int until it has been compared with EOF; as a char, a 0xFF byte could
  // pass for the end of the file.
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

void ThreeSteps(ProgressDisplay& d) {
  // An item set before Show is kept out of the plain output: the expected lines start with the
  // title and never mention it.
  d.SetItem("before the window shows");
  d.Show();
  d.SetHeadingEnabled(true);
  for (int entry : {0, 7, 8}) d.SetEntryEnabled(entry, true);
  d.SelectEntry(0);
  d.SetItem("Making Backup for file /x");
  d.SetError("CapturePlaylists Error:");
  // Entries count from 0 and captions from 1, so entry 7 is "8. ...". Selecting it leaves the item
  // and the error as they were.
  d.SelectEntry(7);
}

TEST(ProgressDisplay, PlainLinesWhenNotATerminal) {
  EXPECT_EQ(Drawn(ThreeSteps, false),
            "Library Consistency Management    Version 1.2.3\n"
            "Processing Phase\n"
            "Reconcille Library vs Database\n"
            "  > 1. Capture Playlists\n"
            "    8. Updatae Playlist References\n"
            "    9. Create New Playlists\n"
            "Current: Making Backup for file /x\n"
            "Errors: CapturePlaylists Error:\n"
            "Step: 8. Updatae Playlist References\n");
}

TEST(ProgressDisplay, OneLiveLineOnATerminal) {
  const std::string text = Drawn(ThreeSteps, true);
  const std::string last = "\r> 8. Updatae Playlist References | Making Backup for file /x | Errors: CapturePlaylists Error:\x1b[K\n";
  // Without this check a shorter text would make the subtraction below wrap around, and substr
  // would throw instead of the test failing cleanly.
  ASSERT_GE(text.size(), last.size());
  // Only the tail is compared, as the redraws before it are in the text as well. "\r" returns to
  // the start of the line and "\x1b[K" erases what a longer earlier line left behind.
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
  EXPECT_NE(text.find("  > 1. Capture Playlists\n"), std::string::npos);
}

// A counted walk's items carry their place; as plain lines the first and the
// last always show, the ones between at most once a second.
TEST(ProgressDisplay, CountedItemsCarryTheirPlace) {
  const auto walk = [](ProgressDisplay& d) {
    d.Show();
    for (std::size_t n = 1; n <= 4; ++n) d.SetItem("Artist " + std::to_string(n), {n, 4});
    d.SetNote("Album Cover A - B.jpg added to Albums database");
  };
  // Artists 2 and 3 are missing because the four calls take far less than a second.
  EXPECT_EQ(Drawn(walk, false),
            "Library Consistency Management    Version 1.2.3\n"
            "Processing Phase\n"
            "Current: Artist 1 (1 of 4)\n"
            "Current: Artist 4 (4 of 4)\n"
            "Note: Album Cover A - B.jpg added to Albums database\n");
  const std::string live = Drawn(walk, true);
  for (const char* shown : {"\rArtist 1 (1 of 4)\x1b[K", "\rArtist 2 (2 of 4)\x1b[K", "\rArtist 3 (3 of 4)\x1b[K",
                            "\rArtist 4 (4 of 4) | Note: Album Cover A - B.jpg added to Albums database\x1b[K\n"}) {
    EXPECT_NE(live.find(shown), std::string::npos) << shown << "\n"
                                                   << live;
  }
}

TEST(ProgressDisplay, KeepsTheWindowsState) {
  // With no stream to draw on, the display still keeps its state.
  ProgressDisplay d(nullptr, false);
  ThreeSteps(d);
  EXPECT_TRUE(d.Shown());
  EXPECT_EQ(d.Selected(), 7);
  EXPECT_TRUE(d.EntryEnabled(8));
  EXPECT_FALSE(d.EntryEnabled(1));
  EXPECT_EQ(d.Item(), "Making Backup for file /x");
  EXPECT_EQ(d.Error(), "CapturePlaylists Error:");
  EXPECT_THROW(d.SelectEntry(17), std::out_of_range);
}

}  // namespace
}  // namespace kvo::maintenance
