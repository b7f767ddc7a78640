#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvohost/http/http_message.h"

namespace kvo {
class EventLoop;
}  // namespace kvo

namespace kvo::host {

// Answers of the host thread that the web server's thread gives again, so
// that a page asked again and again with nothing new (the Monitor poll of an
// open browser) costs no wake of the host thread. A page answered on the
// host thread may say that its answer changed nothing and may be repeated
// (WebResponse::MayRepeat); the site keeps such an answer here with the
// request it answers (Keep). The kept answers are an immutable snapshot
// that the host thread publishes as its turn ends without a change
// (EventLoop::AtUnchangedTurnEnd), and that is current while the host
// thread has changed nothing since (EventLoop::Changes): a turn that may
// have changed anything, the settings read again among them, ends every
// kept answer, and the next request of each goes to the host thread again.
// The server's thread gives a kept answer (Find) to the same request only:
// a GET without a body of the same path and query values (the page's own
// among them, so that the page that polls is told apart) from the same
// client address and user, after the site's login and trust rule have let
// it in as on the host thread (HostSite::Repeat). Each repeat is handed
// back to the host thread (Repeated): one sent message for the repeats given
// together runs what the page asked to be done again (the poll's time) and
// says it changed nothing.
//
// Hand-over: the host thread alone makes and publishes snapshots (Keep);
// other threads only read a published one, never changed once published,
// and hand repeats back through the host loop's sent-message queue.
class RepeatedAnswers {
 public:
  struct Kept {
    HttpAnswer answer;
    // Whether the request counts as a change for the site's trust rule (as
    // the host thread weighed it).
    bool changes_state = false;
    std::function<void()> repeated;  // host thread
  };

  // The most answers kept at once; a snapshot past it starts anew.
  static constexpr std::size_t kMostKept = 256;

  explicit RepeatedAnswers(EventLoop& loop);
  RepeatedAnswers(const RepeatedAnswers&) = delete;
  RepeatedAnswers& operator=(const RepeatedAnswers&) = delete;

  // Host thread, within the message that answered `request`: keeps the
  // answer, published when the turn ends without a change. A request that
  // cannot be repeated (not a GET, or with a body) is not kept.
  void Keep(const HttpRequest& request, HttpAnswer answer, bool changes_state, std::function<void()> repeated);

  // Any thread: the kept answer to `request` while it is current; null
  // when there is none.
  std::shared_ptr<const Kept> Find(const HttpRequest& request) const;

  // Any thread: `kept` was given again; its `repeated` runs on the host
  // thread soon after.
  void Repeated(const std::shared_ptr<const Kept>& kept);

 private:
  struct Snapshot {
    std::uint64_t changes = 0;  // EventLoop::Changes() when published
    std::map<std::string, std::shared_ptr<const Kept>> answers;
  };

  // The key of a request that may be repeated: nothing for one that may not.
  static std::optional<std::string> KeyOf(const HttpRequest& request);
  // Host thread, as a turn ends without a change.
  void Publish(const std::string& key, const std::shared_ptr<const Kept>& kept);
  // Host thread: the repeats handed back.
  void TakeRepeats();

  EventLoop& loop_;
  mutable std::mutex mutex_;
  std::shared_ptr<const Snapshot> published_;         // guarded by mutex_
  std::vector<std::shared_ptr<const Kept>> repeats_;  // guarded by mutex_
};

}  // namespace kvo::host
