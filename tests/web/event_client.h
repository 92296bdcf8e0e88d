// Test helper: a client of a page's change stream ("/?p=N&events") over loopback, reading the
// chunked answer block by block (an event or a comment line), with a limit on every wait.
#pragma once

#include <cctype>
#include <chrono>
#include <optional>
#include <string>

#include "raw_client.h"

namespace galvora::testing {

// The value of header `name` (any case) in a response head; "" when absent.
inline std::string HeaderValue(const std::string& head, std::string name) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  std::size_t start = at + 3 + name.size();
  while (start < head.size() && head[start] == ' ') ++start;
  return head.substr(start, head.find("\r\n", start) - start);
}

class EventClient {
 public:
  using Limit = std::chrono::milliseconds;

  // Sends the request; `extra`: more header lines, each ended by CRLF.
  EventClient(int port, const std::string& target, const std::string& extra = "") : socket_(port) {
    socket_.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
  }

  // Reads until the answer's head is in; false when the connection closed first or nothing
  // came within `limit`.
  bool ReadHead(Limit limit = Limit(5000)) {
    while (head_.empty()) {
      if (!Fill(limit)) return false;
      const std::size_t end = raw_.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      head_ = raw_.substr(0, end);
      raw_.erase(0, end + 4);
    }
    Dechunk();
    return true;
  }
  int status() const { return head_.size() >= 12 ? std::stoi(head_.substr(9, 3)) : 0; }
  std::string Header(const std::string& name) const { return HeaderValue(head_, name); }

  // The next block (an event's lines, or a comment line) without its ending blank line;
  // nothing when the stream ended or no whole block came within `limit`.
  std::optional<std::string> Next(Limit limit = Limit(5000)) {
    if (head_.empty() && !ReadHead(limit)) return std::nullopt;
    for (;;) {
      const std::size_t end = text_.find("\n\n");
      if (end != std::string::npos) {
        std::string block = text_.substr(0, end);
        text_.erase(0, end + 2);
        return block;
      }
      if (ended_ || !Fill(limit)) return std::nullopt;
      Dechunk();
    }
  }
  // The tag of the next event (skipping comment lines); "" when none came within `limit`.
  std::string NextTag(Limit limit = Limit(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<Limit>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      const std::optional<std::string> block = Next(left);
      if (!block) return "";
      const std::string prefix = "event: page\ndata: ";
      if (block->starts_with(prefix)) return block->substr(prefix.size());
    }
  }
  // True once the server ended the stream or closed the connection.
  bool ended() const { return ended_; }

 private:
  bool Fill(Limit limit) {
    bool closed = false, timed_out = false;
    const std::string more = socket_.Receive(limit, closed, timed_out);
    if (closed) ended_ = true;
    raw_ += more;
    return !closed && !timed_out;
  }
  void Dechunk() {
    for (;;) {
      const std::size_t line = raw_.find("\r\n");
      if (line == std::string::npos) return;
      const std::size_t size = std::stoul(raw_.substr(0, line), nullptr, 16);
      if (size == 0) {
        ended_ = true;
        return;
      }
      if (raw_.size() < line + 2 + size + 2) return;
      text_ += raw_.substr(line + 2, size);
      raw_.erase(0, line + 2 + size + 2);
    }
  }

  ClientSocket socket_;
  std::string raw_;   // received, not yet taken apart
  std::string head_;  // the answer's head
  std::string text_;  // the stream's text, not yet read
  bool ended_ = false;
};

}  // namespace galvora::testing
