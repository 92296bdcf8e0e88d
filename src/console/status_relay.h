// Hands the web service's status notices, which come from request threads, to the window's
// thread as one queued call: while a call is pending further notices add nothing, so a hall
// full of phones cannot flood the event loop.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>

namespace galvora::console {

class StatusRelay : public QObject {
 public:
  // `show` runs on this object's thread.
  explicit StatusRelay(std::function<void()> show, QObject* parent = nullptr)
      : QObject(parent), show_(std::move(show)) {}

  // Any thread, any lock state.
  void Post();

 private:
  std::function<void()> show_;
  std::atomic<bool> pending_{false};
};

}  // namespace galvora::console
