/*
 * Builds the security headers of an answer. A page's policy is made from the hashes of its inline
 * blocks, and SecurityHeaders puts that policy, or the plain one, in front of the fixed headers.
 * The list for a 304 is the same one without its first entry.
 */
#include "web/security_headers.h"

#include "web/console_state.h"

namespace galvora::web {
namespace {

std::string Sources(const std::vector<std::string>& hashes) {
  std::string out;
  for (const std::string& hash : hashes) out += " " + hash;
  return out;
}

}  // namespace

std::string PagePolicy(const html::InlineHashes& hashes) {
  static const std::string kMenuHash = html::HashSource(kMenuStyle);
  std::string policy = "default-src 'none'; script-src";
  // 'none' has an effect only when it stands alone, so it replaces the hashes and is not added to
  // them.
  policy += hashes.scripts.empty() ? " 'none'" : Sources(hashes.scripts);
  // Browsers apply hashes to style attributes only when 'unsafe-hashes' is present.
  policy += "; style-src" + Sources(hashes.styles) + " 'unsafe-hashes' " + kMenuHash + Sources(hashes.style_attributes);
  // The icon is a data: image, the page's refresh asks its own server.
  policy += "; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'self'";
  return policy;
}

std::vector<std::pair<std::string, std::string>> SecurityHeaders(std::string_view content_type,
                                                                 std::string_view policy) {
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Security-Policy", std::string(policy.empty() ? kPlainPolicy : policy)},
      {"Referrer-Policy", "no-referrer"},
      {"X-Content-Type-Options", "nosniff"},
  };
  if (content_type.starts_with("application/json")) headers.emplace_back("Access-Control-Allow-Origin", "*");
  return headers;
}

std::vector<std::pair<std::string, std::string>> NotModifiedHeaders(std::string_view content_type) {
  auto headers = SecurityHeaders(content_type, "");
  // Depends on SecurityHeaders keeping the policy as its first entry.
  headers.erase(headers.begin());  // the policy
  return headers;
}

}  // namespace galvora::web
