// Folder watches asked together, within looks of their set, and the looks
// the owner of a sent-message queue takes for its messages.

#include "common/folder_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/sent_message_queue.h"
#include "common/wait_n_dispatch.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

bool Told(FolderWatch& watch, const std::string& name) {
  const FolderWatch::Changes changes = watch.Take();
  return changes.everything || std::find(changes.names.begin(), changes.names.end(), name) != changes.names.end();
}

// A look tells what changed before it; what changes during it is told at
// LookAgain or the next look; outside a look each ask reads.
TEST(FolderWatchSetTest, ALookTellsWhatChangedBeforeIt) {
  test::TempFolder temp("watch-set");
  std::filesystem::create_directories(temp / "a");
  std::filesystem::create_directories(temp / "b");
  FolderWatchSet set;
  FolderWatch a(temp / "a", &set);
  FolderWatch b(temp / "b", &set);
  ASSERT_TRUE(a.Watching() && b.Watching());

  temp.Write("a/1.ini", "x");
  {
    FolderWatchSet::Look look(set);
    EXPECT_TRUE(Told(a, "1.ini"));
    EXPECT_FALSE(b.Take().Any());
    temp.Write("b/2.ini", "x");
    EXPECT_FALSE(b.Take().Any()) << "a change within the look waits for the next";
    set.LookAgain();
    EXPECT_TRUE(Told(b, "2.ini"));
    EXPECT_FALSE(b.Take().Any());
  }
  {
    FolderWatchSet::Look look(set);
    EXPECT_FALSE(a.Take().Any());
    EXPECT_FALSE(b.Take().Any());
  }
  temp.Write("a/3.ini", "x");
  EXPECT_TRUE(Told(a, "3.ini")) << "outside a look every ask reads";

  // A folder removed ends its watch, told as a change of everything.
  std::filesystem::remove_all(temp / "b");
  {
    FolderWatchSet::Look look(set);
    EXPECT_TRUE(b.Take().everything);
    EXPECT_FALSE(b.Watching());
    EXPECT_FALSE(a.Take().Any());
  }
}

// A set's watches are watch descriptors of one inotify instance: more of
// them than a user may have instances (128 by default), and two of one
// folder, of which one goes while the other is still told.
TEST(FolderWatchSetTest, TheWatchesOfASetShareOneInstance) {
  test::TempFolder temp("watch-set");
  FolderWatchSet set;
  std::vector<FolderWatch> watches;
  for (int i = 0; i < 200; ++i) {
    std::filesystem::create_directories(temp / std::to_string(i));
    watches.emplace_back(temp / std::to_string(i), &set);
    ASSERT_TRUE(watches.back().Watching()) << i;
    EXPECT_EQ(watches.back().Descriptor(), watches.front().Descriptor());
  }
  temp.Write("150/1.ini", "x");
  EXPECT_TRUE(Told(watches[150], "1.ini"));
  EXPECT_FALSE(watches[149].Take().Any());

  std::optional<FolderWatch> again(std::in_place, temp / "150", &set);
  temp.Write("150/2.ini", "x");
  EXPECT_TRUE(Told(*again, "2.ini"));
  again.reset();
  temp.Write("150/3.ini", "x");
  const FolderWatch::Changes changes = watches[150].Take();
  EXPECT_FALSE(changes.everything);
  EXPECT_EQ(std::set<std::string>(changes.names.begin(), changes.names.end()), (std::set<std::string>{"2.ini", "3.ini"}));
  EXPECT_TRUE(watches[150].Watching());
}

// A file written through another of its names (a hard link elsewhere, or a
// file mounted over it) changes no entry of its folder: its own watch tells
// it, as long as it is that file.
TEST(FolderWatchSetTest, AFilesOwnWatchTellsAWriteMadeThroughAnotherName) {
  test::TempFolder temp("watch-file");
  std::filesystem::create_directories(temp / "etc");
  std::filesystem::create_directories(temp / "elsewhere");
  temp.Write("etc/hosts", "127.0.0.1 localhost\n");
  std::filesystem::create_hard_link(temp / "etc/hosts", temp / "elsewhere/hosts");
  FolderWatchSet set;
  FolderWatch folder(temp / "etc", &set);
  FolderWatch file = FolderWatch::OfFile(temp / "etc/hosts", &set);
  ASSERT_TRUE(folder.Watching() && file.Watching());

  temp.Write("elsewhere/hosts", "10.0.0.2 radio\n");
  EXPECT_FALSE(folder.Take().Any());
  EXPECT_TRUE(file.Take().everything);
  EXPECT_FALSE(file.Take().Any());

  // Replaced by a rename: the folder tells it; the file's watch still
  // watches the file it was (which another name keeps).
  temp.Write("etc/hosts.new", "10.0.0.3 radio\n");
  std::filesystem::rename(temp / "etc/hosts.new", temp / "etc/hosts");
  EXPECT_TRUE(Told(folder, "hosts"));
  EXPECT_FALSE(FolderWatch::OfFile(temp / "etc/missing", &set).Watching());
}

TEST(FolderWatchSetTest, AWatchOutlivesItsSet) {
  test::TempFolder temp("watch-set");
  std::optional<FolderWatchSet> set(std::in_place);
  FolderWatch watch(temp.Path(), &*set);
  set.reset();
  temp.Write("1.ini", "x");
  EXPECT_TRUE(Told(watch, "1.ini"));
  EXPECT_FALSE(watch.Take().Any());
}

// The owner's messages run within looks: one sent after a change sees it,
// though a message before it in the same Drain looked earlier, and a message
// that waits sees what changed before its wait.
TEST(FolderWatchSetTest, SentMessagesSeeWhatChangedBeforeThemAndBeforeTheirWaits) {
  test::TempFolder temp("watch-set");
  FolderWatchSet set;
  FolderWatch watch(temp.Path(), &set);
  SentMessageQueue queue;
  queue.BindToCurrentThread();
  queue.SetWatches(&set);
  const auto fail = [](std::exception_ptr) { ADD_FAILURE() << "a message failed"; };
  // Sends from another thread, as the owner's messages come.
  const auto send = [&](SentMessageQueue::Message message) {
    std::thread([&] { queue.SendWithoutWaiting(std::move(message), fail); }).join();
  };

  bool second_saw = false;
  send([&] {
    EXPECT_FALSE(watch.Take().Any());
    // Another thread changes the folder, then sends the second message,
    // while this one runs.
    std::thread([&] {
      temp.Write("1.ini", "x");
      queue.SendWithoutWaiting([&] { second_saw = Told(watch, "1.ini"); }, fail);
    }).join();
  });
  EXPECT_EQ(queue.Drain(), 2u);
  EXPECT_TRUE(second_saw);

  bool saw_after_wait = false;
  send([&] {
    EXPECT_FALSE(watch.Take().Any());
    temp.Write("2.ini", "x");  // as a program the message waits for would
    CWaitNDispatch(queue).Wait(1);
    saw_after_wait = Told(watch, "2.ini");
  });
  EXPECT_EQ(queue.Drain(), 1u);
  EXPECT_TRUE(saw_after_wait);
}

}  // namespace
}  // namespace kvo
