/*
 * Puts SliMP3 players into a slot table and records what they publish, log and send, so that tests
 * can compare plain lists. AddPlayer fills the table and the slots that the window's host hands
 * out. The link comes into being later, when CreateLink is called, and the fixture keeps just a
 * raw pointer to it. Receive loads the window and injects message text into that link, while
 * TakeSent reads back what has gone out since its last call.
 */
#include "slimp3_fixture.h"

#include "platform/db/database.h"

namespace kvo::test {

Slimp3Fixture::Slimp3Fixture() {
  settings.PlaylistPath2 = "/srv/playlists/";
  settings.gAppPath = folder.Path().native();
  settings.coverPath = "/covers/";
  settings.gAutoShuffle = false;
}

// The players are released from both holders, the slots and the table, before the window unloads.
// Unloading can still call DeleteVar on this fixture, so it happens here, while the members are
// alive. An exception leaving a destructor would end the test program, hence the catch.
Slimp3Fixture::~Slimp3Fixture() {
  slots.clear();
  for (int slot = 0; slot < kSlotCount; ++slot) table.Empty(slot);
  try {
    form.Unload();
  } catch (...) {
  }
}

SliMP3& Slimp3Fixture::AddPlayer(const std::string& program) {
  const int ordinal = static_cast<int>(slots.size());
  // Slots run upwards from 4: the third player has ordinal 2, so it gets slot 6 and the player
  // count becomes 3.
  const int slot = 4 + ordinal;
  table.gFirstSliMP3 = 4;
  table.gPlayerCount[static_cast<int>(PlayerType::SliMP3)] = static_cast<std::int16_t>(ordinal + 1);
  table.gExe[slot] = program;
  table.gPlayerEnabled[slot] = true;
  table.Put(slot, PlayerType::SliMP3);
  table.SetUp(slot, PlayerType::SliMP3, ordinal);
  slots.push_back(table.Hold(slot));
  // The cast to a reference throws std::bad_cast if the slot holds another kind of player.
  return dynamic_cast<SliMP3&>(*table.At(slot).Kind());
}

xap::FakeLink& Slimp3Fixture::Link() {
  if (link_ == nullptr) throw std::logic_error("the window was not loaded");
  return *link_;
}

std::vector<Sent> Slimp3Fixture::TakeSent() {
  std::vector<Sent> sent;
  if (link_ == nullptr) return sent;
  // The position outlives the call, so a message is returned once, although the link keeps its
  // whole list.
  for (; taken_ < link_->sent.size(); ++taken_) {
    xap::Message message;
    message.fromXap(link_->sent[taken_]);
    Sent one{message.msgClass(), {}, {}, message.msgTarget()};
    // Block 0 is the header and block 1 the body section. A message with a header alone leaves
    // section and items empty.
    if (message.Blocks().size() > 1) {
      one.section = message.Blocks()[1].name;
      one.items = message.Blocks()[1].items;
    }
    // EXPECT is used because the ASSERT macros cannot stand in a function that returns a value.
    EXPECT_EQ(message.msgSource(), "kvo.kvoMusic.sliMP3.hspi");
    EXPECT_EQ(message.msgUID(), "FF000C00");
    sent.push_back(std::move(one));
  }
  return sent;
}

std::string Slimp3Fixture::MessageText(const std::string& source, const std::string& message_class,
                                       const std::string& section,
                                       const std::vector<std::pair<std::string, std::string>>& items) {
  xap::Message message;
  message.SetMsgClass(message_class);
  message.SetMsgSource(source);
  message.SetMsgUID("FF0A0B00");
  message.AddHeader();
  message.AddSection(section);
  for (const auto& [name, value] : items) message.AddItem(section, name, value);
  return message.toXap();
}

void Slimp3Fixture::Receive(const std::string& source, const std::string& message_class, const std::string& section,
                            const std::vector<std::pair<std::string, std::string>>& items) {
  form.Xapax1();  // a received message needs the loaded window
  Link().Inject(MessageText(source, message_class, section, items));
}

void Slimp3Fixture::MakeLibrary(const std::string& sound_file, const std::string& cdjid, const std::string& image_file) {
  const std::filesystem::path file = folder.Path() / "library.db";
  db::Database database = db::Database::Open(file, db::OpenMode::kCreate);
  database.ExecuteCommand("CREATE TABLE IF NOT EXISTS Albums (CDJID TEXT, Title TEXT, Artist TEXT, ImageFile TEXT)");
  database.ExecuteCommand("CREATE TABLE IF NOT EXISTS Tracks (CDJID TEXT, Track INTEGER, SoundFile TEXT)");
  // Title, Artist and Track are left out of the inserts and stay NULL.
  database.ExecuteCommand("INSERT INTO Albums (CDJID, ImageFile) VALUES (?, ?)", cdjid, image_file);
  database.ExecuteCommand("INSERT INTO Tracks (CDJID, SoundFile) VALUES (?, ?)", cdjid, sound_file);
  settings.gLibraryDatabase = file.native();
}

void Slimp3Fixture::WriteLog(std::string_view source, std::string_view message) {
  log.push_back(std::string(source) + "|" + std::string(message));
}

void Slimp3Fixture::LogError(std::string_view message, const std::exception& error) {
  log.push_back(std::string(message) + "|" + error.what());
}

void Slimp3Fixture::PublishStatus(std::int16_t slot, const PolledStatus& polled) {
  EXPECT_TRUE(polled.status_only);
  published.push_back("status " + std::to_string(slot) + " " + polled.status + " " +
                      (polled.status_changed ? "changed" : "same"));
}

void Slimp3Fixture::PublishTrackChangeBegins(std::int16_t slot) {
  published.push_back("begins " + std::to_string(slot));
}

std::string Slimp3Fixture::PublishCover(const std::string& cover, const std::string& artist, const std::string& title) {
  published.push_back("cover " + cover + "|" + artist + "|" + title);
  return artist + " - " + title;
}

void Slimp3Fixture::PublishTrackText(std::int16_t slot, const std::string& track_text) {
  published.push_back("text " + std::to_string(slot) + " " + track_text);
}

void Slimp3Fixture::PublishTrackUnchanged(std::int16_t slot) {
  published.push_back("unchanged " + std::to_string(slot));
}

// Drops spaces and colons and turns slashes of both kinds into dashes: "AC/DC: Live" becomes
// "AC-DCLive". Text with nothing left gives "notfnd.jpg".
std::string Slimp3Fixture::CleanUpCover(std::string_view text) {
  std::string cleaned;
  for (const char c : text) {
    if (c != ' ' && c != ':') cleaned += c == '/' || c == '\\' ? '-' : c;
  }
  return cleaned.empty() ? "notfnd.jpg" : cleaned;
}

std::unique_ptr<xap::Link> Slimp3Fixture::CreateLink() {
  auto link = std::make_unique<xap::FakeLink>();
  link->SetInitResult(init_result);
  // Ownership goes to the caller, so link_ is valid only as long as the caller keeps the link. The
  // read position restarts because a new link has its own list of sent messages.
  link_ = link.get();
  taken_ = 0;
  return link;
}

// The three variable calls write to one list, which lets a test check their order as well.
void Slimp3Fixture::CreateVar(std::string_view name) { variables.push_back("create " + std::string(name)); }
void Slimp3Fixture::SaveVar(std::string_view name, const std::string& value) {
  variables.push_back("save " + std::string(name) + "=" + value);
}
void Slimp3Fixture::DeleteVar(std::string_view name) { variables.push_back("delete " + std::string(name)); }

}  // namespace kvo::test
