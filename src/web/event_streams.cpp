#include "web/event_streams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace galvora::web {

class EventStreams::Stream {
 public:
  Stream(StreamPage page_in, std::function<void()> park_in, std::function<void()> wake_in, int socket_in)
      : page(std::move(page_in)), park(std::move(park_in)), wake(std::move(wake_in)), socket(socket_in) {}

  const StreamPage page;
  const std::function<void()> park;
  const std::function<void()> wake;
  const int socket;

  Mutex mutex;
  std::string tag GUARDED_BY(mutex);  // the last tag sent
  std::string out GUARDED_BY(mutex);  // bytes not yet read
  bool parked GUARDED_BY(mutex) = false;
  bool ended GUARDED_BY(mutex) = false;   // sends what it holds, then ends
  bool closed GUARDED_BY(mutex) = false;  // its connection is done with it

  // Adds `text` (unless the stream is over) and wakes a parked stream.
  // True when `text` was added.
  bool Send(std::string_view text, const std::string* new_tag = nullptr) EXCLUDES(mutex) {
    {
      MutexLock lock(mutex);
      if (ended || closed) return false;
      if (new_tag != nullptr) {
        if (tag == *new_tag) return false;
        tag = *new_tag;
      }
      out += text;
      if (!parked) return true;
      parked = false;
    }
    // Still parked until this call: its connection cannot have gone meanwhile.
    wake();
    return true;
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

EventStreams::EventStreams(Options options, ReadToken read_token, TagOf tag_of, Post post, OnWatching on_watching)
    : options_(options),
      read_token_(std::move(read_token)),
      tag_of_(std::move(tag_of)),
      post_(std::move(post)),
      on_watching_(std::move(on_watching)),
      hangups_([this](void* stream) { HungUp(static_cast<const Stream*>(stream)); }) {}

EventStreams::~EventStreams() { EndAll(); }

std::shared_ptr<EventStreams::Stream> EventStreams::Open(StreamPage page, std::string tag, std::function<void()> park,
                                                         std::function<void()> wake, int socket) {
  auto stream = std::make_shared<Stream>(std::move(page), std::move(park), std::move(wake), socket);
  {
    MutexLock lock(stream->mutex);
    stream->out = EventText(tag);
    stream->tag = std::move(tag);
  }
  MutexLock lock(mutex_);
  if (ended_) return nullptr;
  streams_.emplace(stream.get(), stream);
  hangups_.Add(socket, stream.get());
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
  hangups_.Remove(stream.socket);
  MutexLock lock(mutex_);
  streams_.erase(&stream);
}

void EventStreams::HungUp(const Stream* stream) {
  std::shared_ptr<Stream> found;
  {
    MutexLock lock(mutex_);
    const auto item = streams_.find(stream);
    if (item == streams_.end()) return;
    found = item->second;
  }
  // Ended, it is resumed: the library then finds the connection closed and lets it go.
  found->End();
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
    std::string key;
    const StreamPage* page = nullptr;
    std::vector<std::shared_ptr<Stream>> streams;
    bool changed = false;  // some stream was sent a new tag (set under done_mutex)
  };
  std::vector<Group> groups;
  {
    std::unordered_map<std::string, std::size_t> index;
    MutexLock lock(mutex_);
    for (const auto& [key, stream] : streams_) {
      const StreamPage& page = stream->page;
      std::string group_key = page.target + '\n' + (page.gzip ? "gzip" : "") + '\n' + page.host;
      const auto [item, added] = index.emplace(group_key, groups.size());
      if (added) groups.push_back(Group{std::move(group_key), &page, {}});
      groups[item->second].streams.push_back(stream);
    }
  }
  ++rounds_;
  // The pages that changed most recently first: a commit mostly changes the pages of the session
  // being scored, and their streams should not wait for every unchanged page to be worked out.
  const auto last_change = [this](const Group& group) {
    const auto found = changed_in_round_.find(group.key);
    return found == changed_in_round_.end() ? std::uint64_t{0} : found->second;
  };
  std::stable_sort(groups.begin(), groups.end(),
                   [&](const Group& a, const Group& b) { return last_change(a) > last_change(b); });
  // Each page once, on the build threads; the round ends when every page has been looked at.
  Mutex done_mutex;
  CondVar done;
  std::size_t left = groups.size();
  for (Group& item : groups) {
    Group* group = &item;
    auto job = [&, group] {
      std::string tag;
      try {
        tag = tag_of_(*group->page, token);
      } catch (...) {
        // no tag: the streams hear of the page at a later change
      }
      bool changed = false;
      if (!tag.empty()) {
        const std::string event = EventText(tag);
        for (const auto& stream : group->streams) changed = stream->Send(event, &tag) || changed;
      }
      MutexLock lock(done_mutex);
      group->changed = changed;
      --left;
      done.SignalAll();  // with the lock held: the round's locals live until it is let go
    };
    if (!post_(job)) job();
  }
  {
    MutexLock lock(done_mutex);
    while (left != 0) done.Wait(done_mutex);
  }
  for (const Group& group : groups)
    if (group.changed) changed_in_round_[group.key] = rounds_;
  // Pages no stream shows any more are forgotten.
  if (changed_in_round_.size() > 4 * groups.size() + 64) {
    std::unordered_map<std::string, std::uint64_t> kept;
    for (const Group& group : groups)
      if (const auto found = changed_in_round_.find(group.key); found != changed_in_round_.end()) kept.insert(*found);
    changed_in_round_ = std::move(kept);
  }
}

void EventStreams::Watch() {
  std::string seen;      // the token of the last round
  bool pending = false;  // the token moved (or a stream joined) and its round has not run yet
  Clock::time_point next_round = Clock::now();
  Clock::time_point next_comment = Clock::now() + options_.comment_interval;
  bool watching = false;
  const auto set_watching = [&](bool on) REQUIRES(mutex_) {
    if (watching == on || !on_watching_) return;
    watching = on;
    mutex_.Unlock();
    on_watching_(on);
    mutex_.Lock();
  };
  MutexLock lock(mutex_);
  for (;;) {
    if (ended_) {
      set_watching(false);
      return;
    }
    if (streams_.empty()) {
      // Nothing is watched while no stream is open.
      set_watching(false);
      while (!ended_ && streams_.empty()) wake_.Wait(mutex_);
      next_comment = Clock::now() + options_.comment_interval;
      continue;
    }
    set_watching(true);
    const Clock::time_point now = Clock::now();
    const Clock::time_point deadline =
        std::min(next_comment, pending ? std::max(next_round, now) : now + options_.poll_interval);
    while (!ended_ && !changed_ && !joined_ && wake_.WaitUntil(mutex_, deadline)) {
    }
    if (ended_) continue;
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
