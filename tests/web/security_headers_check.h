// Checks the security headers every answer carries, and that a page's policy allows exactly the
// inline scripts and styles it holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "html/inline_hashes.h"
#include "web_harness.h"

namespace galvora::testing {

inline std::string HeaderOf(const HttpResult& result, const std::string& name) {
  const std::string lines = "\r\n" + result.headers + "\r\n";
  const std::size_t at = lines.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 4;
  return lines.substr(start, lines.find("\r\n", start) - start);
}

inline void ExpectSecurityHeaders(const HttpResult& result, const std::string& what) {
  SCOPED_TRACE(what);
  const std::string policy = HeaderOf(result, "Content-Security-Policy");
  EXPECT_TRUE(policy.starts_with("default-src 'none';")) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'self'"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("'unsafe-inline'"), std::string::npos) << policy;
  EXPECT_EQ(HeaderOf(result, "Referrer-Policy"), "no-referrer");
  EXPECT_EQ(HeaderOf(result, "X-Content-Type-Options"), "nosniff");
  // Every inline script and style sheet of the body is allowed by its hash.
  const html::InlineHashes inline_blocks = html::FindInlineHashes(result.body);
  for (const auto* list : {&inline_blocks.scripts, &inline_blocks.styles, &inline_blocks.style_attributes})
    for (const std::string& hash : *list) EXPECT_NE(policy.find(" " + hash), std::string::npos) << hash;
}

}  // namespace galvora::testing
