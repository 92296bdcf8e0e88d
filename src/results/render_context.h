// What one page build uses besides its database connection: the template files, read from the
// template folder (through the shared cache when there is one), each noted with the stamp it had
// when read so that a kept page can tell whether its templates changed since.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "html/template.h"
#include "html/template_cache.h"
#include "html/template_file.h"

namespace galvora::results {

// Where the page templates come from; shared by every request.
struct TemplateSource {
  std::filesystem::path folder;
  html::TemplateCache* cache = nullptr;  // null: every load reads the file
};

// One per request, next to the request's pooled connection.
class RenderContext {
 public:
  explicit RenderContext(TemplateSource source) : source_(std::move(source)) {}

  // The template file `file_name` of the template folder (an empty template when missing).
  html::Template LoadTemplate(std::string_view file_name);
  // The template files loaded so far, in order.
  const std::vector<html::TemplateUse>& TemplatesUsed() const { return templates_used_; }
  // The inline-content hashes of the templates loaded so far, merged.
  const html::InlineHashes& InlineHashes() const { return hashes_; }

 private:
  TemplateSource source_;
  std::vector<html::TemplateUse> templates_used_;
  html::InlineHashes hashes_;
};

}  // namespace galvora::results
