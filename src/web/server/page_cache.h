// Rendered pages kept while they are exactly current: each is stored with the database change
// token and the template stamps it was built from, and concurrent requests for a page that is
// being built wait for that one build.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/pool/tnx_dm.h"

namespace galvora::web {

struct BuiltPage {
  int status = 200;
  std::string body;
  std::string gzip_body;  // the body compressed, made once when the page is stored
  std::string token;      // database change token the page was built after
  std::vector<pool::TnxDM::TemplateUse> templates;
};

class PageCache {
 public:
  using Builder = std::function<BuiltPage()>;

  // The page for `key` built after `token`: the stored one when it is still current, else
  // built by `build` (one build at a time per key and token; others wait for it).
  std::shared_ptr<const BuiltPage> Get(const std::string& key, const std::string& token, const Builder& build);

  struct Stats {
    std::size_t hits = 0;
    std::size_t builds = 0;
  };
  Stats GetStats() const;

 private:
  struct Slot {
    std::shared_ptr<const BuiltPage> page;
    bool building = false;
    std::string building_token;
  };
  static bool TemplatesUnchanged(const BuiltPage& page);

  static constexpr std::size_t kMaxPages = 512;
  mutable std::mutex mutex_;
  std::condition_variable built_;
  std::unordered_map<std::string, Slot> slots_;
  Stats stats_;
};

}  // namespace galvora::web
