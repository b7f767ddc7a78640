// The SliMP3 player: construction, set-up and the messages it sends.

#include "players/slimp3/slimp3_player.h"

#include <filesystem>

#include "common/text.h"
#include "platform/db/database.h"
#include "platform/xap/xap_link.h"
#include "platform/xap/xap_message.h"
#include "players/slimp3/slimp3_form.h"

namespace kvo {
namespace {

// Sets a player up and turns its commands and state queries into xAP messages. Queries go through
// SendQuery to SendXap, which fills the one xap::Message the player keeps and sends it over the
// window's link. Nothing here waits for an answer: answers arrive later through ReceiveMessage.
// query_countdown_, which the poll sets on a track change, decides how many queries a quick call
// sends.
constexpr const char* kQueryClass = "xAP-Audio.Query";

}  // namespace

SliMP3::SliMP3(const PlayerServices& services, PlayerListener& listener)
    : WithJukeboxCommands(PlayerType::SliMP3, ".m3u", 1, &services.log),
      services_(services),
      listener_(listener),
      track_start_(std::chrono::system_clock::now()) {
  // A missing or unopenable database does not stop construction. library_connection_ then stays
  // null, LookUpCover throws on it, and a track change falls back to the substitute cover.
  Trapped(Name() + " SliMP3 Class_Initialize ", [&] {
    const std::string database = services_.settings.gLibraryDatabase;
    std::error_code error;
    if (!database.empty() && std::filesystem::is_regular_file(database, error)) {
      library_connection_ = std::make_unique<db::Database>(db::Database::Open(database, db::OpenMode::kReadOnly));
    }
  });
  CreatePlaylistRecordset();
}

SliMP3::~SliMP3() = default;

Slimp3Form& SliMP3::Window() {
  Slimp3Form* window = services_.xap_window;
  if (window == nullptr) throw std::runtime_error("this program has no xAP link");
  return *window;
}

void SliMP3::EnsureXapStarted() {
  Slimp3Form& window = Window();
  if (!window.Loaded()) window.Load();
}

void SliMP3::SendXap(const std::string& message_class, const std::string& section, const std::string& body) {
  const std::string trap = "SendXap";
  std::vector<std::string> pieces;
  Trapped(trap, [&] { pieces = Split(body, ","); });
  Trapped(trap, [&] {
    if (!xap_message_) xap_message_ = std::make_unique<xap::Message>();
  });
  // Without a message object there is nothing to fill. The pointer is still null, so the next call
  // tries to create it again.
  if (!xap_message_) return;
  xap::Message& message = *xap_message_;
  Trapped(trap, [&] {
    // The same object serves every send, so class, source, target and UID are set anew before the
    // header is added.
    message.init("");
    message.SetMsgClass(message_class);
    // The first use of the link loads the window.
    message.SetMsgSource(Window().Xapax1().xAPSource());
    message.SetMsgTarget(std::string(kGatewayPrefix) + ExecutableFile());
    message.SetMsgUID(Window().Xapax1().xAPUID());
  });
  Trapped(trap, [&] { message.Reset(); });
  Trapped(trap, [&] { message.AddHeader(); });
  Trapped(trap, [&] { message.AddSection(section); });
  for (const std::string& piece : pieces) {
    Trapped(trap, [&] {
      const std::vector<std::string> parts = Split(piece, "=");
      if (parts.size() < 2) throw std::runtime_error("the body piece \"" + piece + "\" has no \"=\"");
      message.AddItem(section, parts[0], parts[1]);
    });
  }
  Trapped(trap, [&] { Window().Xapax1().sendXap(message.toXap()); });
}

void SliMP3::SendQuery(const std::string& section, const std::string& body) { SendXap(kQueryClass, section, body); }

void SliMP3::QueryCurrentInfo(bool quick) {
  SendQuery("Audio.Query", "Query=mode");
  SendQuery("Track.Query", "Query=artist");
  SendQuery("Track.Query", "Query=title");
  // The remainder keeps the dividend's sign: 0, -1, ..., -9, 0, ...; 1 (a
  // track change) gives 0.
  query_countdown_ = static_cast<std::int16_t>((query_countdown_ - 1) % 10);
  // From 0, nine quick calls count -1 to -9 and stop here; the tenth reaches 0 and goes on. A call
  // with quick false moves the count too.
  if (quick && query_countdown_ != 0) return;
  // The index is asked for before the track count: the answer to Tracks makes LoadSlimPlaylist
  // start at the index held by then.
  SendQuery("Playlist.Query", "Query=Index");
  SendQuery("Audio.Query", "Query=volume");
  SendQuery("Audio.Query", "Query=sleep");
  SendQuery("Track.Query", "Query=duration");
  SendQuery("Track.Query", "Query=album");
  SendQuery("Track.Query", "Query=time");
  SendQuery("Playlist.Query", "Query=Path");
  SendQuery("Playlist.Query", "Query=Tracks");
}

void SliMP3::QueryNextTrack(const std::string& index) {
  // The blank after each comma becomes part of the item name (" Index").
  SendQuery("Playlist.Query", "Query=Artist, Index=" + index);
  // Title follows artist, since CacheDetail strips the artist already cached in the row from the
  // title.
  SendQuery("Playlist.Query", "Query=Title, Index=" + index);
  SendQuery("Playlist.Query", "Query=Album, Index=" + index);
}

}  // namespace kvo
