// The open change streams of pages ("/?p=N&events", "/?board=...&events"): each stream is told
// the page's new entity tag whenever the page's bytes change, and gets a comment line at every
// comment interval so that proxies keep it open. On the wire (text/event-stream):
//   event: page            an event: the page now has this ETag (the exact header value the
//   data: "1a2b3c4d"       page's request would get, its gzip form's tag when the stream's
//                          request accepts gzip); the first event, sent on opening, carries the
//                          tag current then
//   : keep-alive           a comment line
// While any stream is open a watcher thread reads the database's change token (every poll
// interval, or sooner when woken by Changed(): see WriteWaker); when it moved, each page some stream shows is
// worked out once (on the build threads, one job per page), at most once per round gap, and
// only the streams whose page's tag changed are sent an event. With no stream open the thread
// sleeps and nothing is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>

#include "base/mutex.h"
#include "web/hangup_watch.h"

namespace galvora::web {

// What a stream shows: the page a GET of `target` would answer, in the form asked for.
struct StreamPage {
  std::string target;  // the request target (its "events" parameter is not part of the page)
  bool gzip = false;   // the stream's request accepts gzip: the gzip form's tag is sent
  std::string host;    // the Host header (the QR page shows it)
};

class EventStreams {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::chrono::milliseconds comment_interval{25000};
    std::chrono::milliseconds poll_interval{100};
    std::chrono::milliseconds round_gap{250};  // the least time from one round of rebuilds to the next
  };
  // The database's change token now; throws when it cannot be read.
  using ReadToken = std::function<std::string()>;
  // The tag a GET of `page` gets holding every commit made before `token` was read; empty when
  // the page would not be a success. May block (it runs on a build thread).
  using TagOf = std::function<std::string(const StreamPage& page, const std::string& token)>;
  // Runs a job on a build thread; false when it could not be queued (it then runs on the
  // watcher thread).
  using Post = std::function<bool(std::function<void()> job)>;
  // Called on the watcher thread, with no lock held, with true when it starts watching (a
  // stream opened while none was) and false when it stops (none is left, or EndAll).
  using OnWatching = std::function<void(bool watching)>;

  EventStreams(Options options, ReadToken read_token, TagOf tag_of, Post post, OnWatching on_watching = {});
  // Ends every stream and the watcher thread.
  ~EventStreams();
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;

  class Stream;
  // Opens a stream of `page`, whose tag is `tag` now. `park` is called (on the thread that
  // reads, with the stream's lock held) when the reader found nothing to send: the connection
  // then waits without being looked at until `wake` is called (once per park, on another
  // thread, with no lock held). `socket` (-1: unknown): the connection's socket, watched so that
  // a client that hangs up while its stream is parked ends the stream at once. Null once EndAll
  // has run.
  std::shared_ptr<Stream> Open(StreamPage page, std::string tag, std::function<void()> park,
                               std::function<void()> wake, int socket = -1) EXCLUDES(mutex_);
  // The stream's next bytes, at most `max` of them: their count, 0 when nothing is waiting (the
  // stream has been parked), or -1 when the stream has ended.
  static ssize_t Read(Stream& stream, char* buffer, std::size_t max);
  // The stream's connection is done with it (it is never woken again); before its socket closes.
  void Close(Stream& stream) EXCLUDES(mutex_);
  // Ends every stream (each sends what it holds, then ends) and refuses new ones.
  void EndAll() EXCLUDES(mutex_);
  // The database may have changed: the token is read now rather than at the next poll.
  void Changed() EXCLUDES(mutex_);

  std::size_t size() const EXCLUDES(mutex_);

 private:
  void Watch() EXCLUDES(mutex_);
  // Works out the tags of the streams' pages after `token` and sends the events.
  void Round(const std::string& token) EXCLUDES(mutex_);
  void Comment() EXCLUDES(mutex_);
  void HungUp(const Stream* stream) EXCLUDES(mutex_);

  const Options options_;
  const ReadToken read_token_;
  const TagOf tag_of_;
  const Post post_;
  const OnWatching on_watching_;

  mutable Mutex mutex_;
  CondVar wake_;
  std::unordered_map<const Stream*, std::shared_ptr<Stream>> streams_ GUARDED_BY(mutex_);
  bool ended_ GUARDED_BY(mutex_) = false;
  bool changed_ GUARDED_BY(mutex_) = false;  // Changed() was called since the last read
  bool joined_ GUARDED_BY(mutex_) = false;   // a stream opened since the watcher last looked
  std::thread watcher_ GUARDED_BY(mutex_);
  // Touched by the watcher thread alone (in Round): the number of the round in which each page's
  // tag last changed, so that the pages being scored are worked out first in the next round.
  std::unordered_map<std::string, std::uint64_t> changed_in_round_;
  std::uint64_t rounds_ = 0;
  HangupWatch hangups_;  // last: its thread ends before the rest goes
};

}  // namespace galvora::web
