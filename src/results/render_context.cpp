#include "results/render_context.h"

#include <algorithm>

namespace galvora::results {

html::Template RenderContext::LoadTemplate(std::string_view file_name) {
  auto path = source_.folder / file_name;
  // The stamp is taken before the file is read: a change in between only makes the page look
  // older than it is, never newer.
  templates_used_.push_back({path, html::StatTemplateFile(path)});
  html::Template loaded = source_.cache ? source_.cache->Get(path) : html::Template::Load(path);
  const html::InlineHashes& found = loaded.Hashes();
  for (const auto& [from, to] : {std::pair{&found.scripts, &hashes_.scripts}, {&found.styles, &hashes_.styles},
                                 {&found.style_attributes, &hashes_.style_attributes}})
    for (const std::string& source : *from)
      if (std::find(to->begin(), to->end(), source) == to->end()) to->push_back(source);
  return loaded;
}

}  // namespace galvora::results
