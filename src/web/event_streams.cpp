#include "web/event_streams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace galvora::web {

class EventStreams::Stream {
 public:
  Stream(StreamPage page_in, std::function<void()> park_in, std::function<void()> wake_in)
      : page(std::move(page_in)), park(std::move(park_in)), wake(std::move(wake_in)) {}

  const StreamPage page;
  const std::function<void()> park;
  const std::function<void()> wake;

  Mutex mutex;
  std::string tag GUARDED_BY(mutex);  // the last tag sent
  std::string out GUARDED_BY(mutex);  // bytes not yet read
  bool parked GUARDED_BY(mutex) = false;
  bool ended GUARDED_BY(mutex) = false;   // sends what it holds, then ends
  bool closed GUARDED_BY(mutex) = false;  // its connection is done with it

  // Adds `text` (unless the stream is over) and wakes a parked stream.
  void Send(std::string_view text, const std::string* new_tag = nullptr) EXCLUDES(mutex) {
    {
      MutexLock lock(mutex);
      if (ended || closed) return;
      if (new_tag != nullptr) {
        if (tag == *new_tag) return;
        tag = *new_tag;
      }
      out += text;
      if (!parked) return;
      parked = false;
    }
    // Still parked until this call: its connection cannot have gone meanwhile.
    wake();
  }

  void End() EXCLUDES(mutex) {
    {
      MutexLock lock(mutex);
      if (ended || closed) return;
      ended = true;
      if (!parked) return;
      parked = false;
    }
    wake();
  }
};

namespace {

std::string EventText(const std::string& tag) { return "event: page\ndata: " + tag + "\n\n"; }
constexpr std::string_view kComment = ": keep-alive\n\n";

}  // namespace

EventStreams::EventStreams(Options options, ReadToken read_token, TagOf tag_of, Post post)
    : options_(options), read_token_(std::move(read_token)), tag_of_(std::move(tag_of)), post_(std::move(post)) {}

EventStreams::~EventStreams() { EndAll(); }

std::shared_ptr<EventStreams::Stream> EventStreams::Open(StreamPage page, std::string tag, std::function<void()> park,
                                                         std::function<void()> wake) {
  auto stream = std::make_shared<Stream>(std::move(page), std::move(park), std::move(wake));
  {
    MutexLock lock(stream->mutex);
    stream->out = EventText(tag);
    stream->tag = std::move(tag);
  }
  MutexLock lock(mutex_);
  if (ended_) return nullptr;
  streams_.emplace(stream.get(), stream);
  // The page may have changed since its tag was read: the next round looks at it.
  joined_ = true;
  if (!watcher_.joinable()) watcher_ = std::thread([this] { Watch(); });
  wake_.SignalAll();
  return stream;
}

ssize_t EventStreams::Read(Stream& stream, char* buffer, std::size_t max) {
  MutexLock lock(stream.mutex);
  if (!stream.out.empty()) {
    const std::size_t count = std::min(max, stream.out.size());
    std::memcpy(buffer, stream.out.data(), count);
    stream.out.erase(0, count);
    return static_cast<ssize_t>(count);
  }
  if (stream.ended) return -1;
  // Parked with the lock held: a Send after this look wakes it only once it is parked.
  stream.parked = true;
  stream.park();
  return 0;
}

void EventStreams::Close(Stream& stream) {
  {
    MutexLock lock(stream.mutex);
    stream.closed = true;
  }
  MutexLock lock(mutex_);
  streams_.erase(&stream);
}

void EventStreams::EndAll() {
  std::vector<std::shared_ptr<Stream>> streams;
  std::thread watcher;
  {
    MutexLock lock(mutex_);
    ended_ = true;
    for (const auto& item : streams_) streams.push_back(item.second);
    watcher = std::move(watcher_);
  }
  wake_.SignalAll();
  for (const auto& stream : streams) stream->End();
  if (watcher.joinable()) watcher.join();
}

void EventStreams::Changed() {
  {
    MutexLock lock(mutex_);
    changed_ = true;
  }
  wake_.SignalAll();
}

std::size_t EventStreams::size() const {
  MutexLock lock(mutex_);
  return streams_.size();
}

void EventStreams::Comment() {
  std::vector<std::shared_ptr<Stream>> streams;
  {
    MutexLock lock(mutex_);
    for (const auto& item : streams_) streams.push_back(item.second);
  }
  for (const auto& stream : streams) stream->Send(kComment);
}

void EventStreams::Round(const std::string& token) {
  struct Group {
    const StreamPage* page = nullptr;
    std::vector<std::shared_ptr<Stream>> streams;
  };
  std::unordered_map<std::string, Group> groups;
  {
    MutexLock lock(mutex_);
    for (const auto& [key, stream] : streams_) {
      const StreamPage& page = stream->page;
      Group& group = groups[page.target + '\n' + (page.gzip ? "gzip" : "") + '\n' + page.host];
      group.page = &page;
      group.streams.push_back(stream);
    }
  }
  // Each page once, on the build threads; the round ends when every page has been looked at.
  Mutex done_mutex;
  CondVar done;
  std::size_t left = groups.size();
  for (auto& item : groups) {
    Group* group = &item.second;
    auto job = [&, group] {
      std::string tag;
      try {
        tag = tag_of_(*group->page, token);
      } catch (...) {
        // no tag: the streams hear of the page at a later change
      }
      if (!tag.empty()) {
        const std::string event = EventText(tag);
        for (const auto& stream : group->streams) stream->Send(event, &tag);
      }
      MutexLock lock(done_mutex);
      --left;
      done.SignalAll();  // with the lock held: the round's locals live until it is let go
    };
    if (!post_(job)) job();
  }
  MutexLock lock(done_mutex);
  while (left != 0) done.Wait(done_mutex);
}

void EventStreams::Watch() {
  std::string seen;      // the token of the last round
  bool pending = false;  // the token moved (or a stream joined) and its round has not run yet
  Clock::time_point next_round = Clock::now();
  Clock::time_point next_comment = Clock::now() + options_.comment_interval;
  MutexLock lock(mutex_);
  for (;;) {
    if (ended_) return;
    if (streams_.empty()) {
      // Nothing is watched while no stream is open.
      while (!ended_ && streams_.empty()) wake_.Wait(mutex_);
      next_comment = Clock::now() + options_.comment_interval;
      continue;
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point deadline =
        std::min(next_comment, pending ? std::max(next_round, now) : now + options_.poll_interval);
    while (!ended_ && !changed_ && !joined_ && wake_.WaitUntil(mutex_, deadline)) {
    }
    if (ended_) return;
    changed_ = false;
    if (joined_) pending = true;
    joined_ = false;
    lock.Unlock();
    if (Clock::now() >= next_comment) {
      Comment();
      next_comment = Clock::now() + options_.comment_interval;
    }
    try {
      std::string token = read_token_();
      if (token != seen) pending = true;
      seen = std::move(token);
    } catch (...) {
      // unreadable just now: read again at the next poll
    }
    if (pending && Clock::now() >= next_round) {
      pending = false;
      Round(seen);
      next_round = Clock::now() + options_.round_gap;
    }
    lock.Lock();
  }
}

}  // namespace galvora::web
