#include "results/render_context.h"

namespace galvora::results {

html::Template RenderContext::LoadTemplate(std::string_view file_name) {
  auto path = source_.folder / file_name;
  // The stamp is taken before the file is read: a change in between only makes the page look
  // older than it is, never newer.
  templates_used_.push_back({path, html::StatTemplateFile(path)});
  return source_.cache ? source_.cache->Get(path) : html::Template::Load(path);
}

}  // namespace galvora::results
