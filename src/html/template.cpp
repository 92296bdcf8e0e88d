/*
 * Splits template text once into literal runs and variable slots, then builds a page by joining
 * the runs with the current values. FromText fills a layout that is not changed afterwards, so
 * copies of a template can share it while each holds its own values. The layout's names and
 * occurrences and the template's values run in parallel: one index serves all three. A template
 * without a layout is the empty one, where setting does nothing and reading gives nothing.
 */
#include "html/template.h"

#include <stdexcept>

#include "html/template_file.h"
#include "base/text.h"

namespace galvora::html {
namespace {

constexpr std::string_view kOpen = "<%";
constexpr std::string_view kClose = "%>";

// Expects a lower-case name. The colon belongs to each prefix, so "if:x" is a directive while a
// bare "endif" is an ordinary variable.
bool IsDirective(std::string_view folded) {
  for (const std::string_view prefix : {"include:", "if:", "elseif:", "endif:"}) {
    if (folded.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

struct Template::Layout {
  // A literal run of the text followed by an optional variable slot.
  struct Piece {
    std::size_t begin = 0;
    std::size_t length = 0;
    int variable = -1;  // -1: the piece ends without a value (removed tag or end of text)
  };

  std::string text;
  std::vector<std::string> names;        // folded variable names
  std::vector<std::size_t> occurrences;  // how often each variable appears
  std::vector<Piece> pieces;
  std::size_t literal_size = 0;
  InlineHashes hashes;

  int Find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (AsciiEqualFold(names[i], name)) return static_cast<int>(i);
    }
    return -1;
  }
};

const InlineHashes& Template::Hashes() const {
  // Static, so the returned reference outlives the call for an empty object too.
  static const InlineHashes kNone;
  return layout_ ? layout_->hashes : kNone;
}

Template Template::Load(const std::filesystem::path& path) {
  auto file = ReadTemplateFile(path);
  if (!file) return Template();
  return FromText(std::move(file->text));
}

Template Template::FromText(std::string text) {
  if (text.empty()) return Template();

  auto layout = std::make_shared<Layout>();
  layout->text = std::move(text);
  // Taken after the move, because the pieces' offsets and this view must refer to the layout's own
  // text.
  const std::string_view all = layout->text;
  layout->hashes = FindInlineHashes(all);

  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = all.find(kOpen, pos);
    // The search starts behind the opening mark, so the percent sign in "<%>" cannot serve as part
    // of the closing mark too.
    const std::size_t close =
        open == std::string_view::npos ? std::string_view::npos : all.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) {
      // No further complete tag: the rest is literal.
      layout->pieces.push_back({pos, all.size() - pos, -1});
      break;
    }
    // For "Hi <%Name%>!" this piece has begin 0 and length 3 and gets variable 0; scanning resumes
    // at 11, and the last piece is begin 11, length 1, variable -1.
    Layout::Piece piece{pos, open - pos, -1};
    const std::string_view name = TrimBlankAndControl(all.substr(open + kOpen.size(), close - open - kOpen.size()));
    if (!name.empty()) {
      // Directives never enter the names, so a hit is a variable seen before and needs no
      // lower-case copy.
      piece.variable = layout->Find(name);
      if (piece.variable < 0) {
        std::string folded = AsciiLower(name);
        if (!IsDirective(folded)) {
          layout->names.push_back(std::move(folded));
          layout->occurrences.push_back(0);
          piece.variable = static_cast<int>(layout->names.size() - 1);
        }
      }
      if (piece.variable >= 0) ++layout->occurrences[static_cast<std::size_t>(piece.variable)];
    }
    layout->pieces.push_back(piece);
    pos = close + kClose.size();
  }
  for (const auto& piece : layout->pieces) layout->literal_size += piece.length;

  Template result;
  // Sized while the local layout pointer is still set; the values start empty, so a tag nobody
  // fills outputs nothing.
  result.values_.resize(layout->names.size());
  result.layout_ = std::move(layout);
  return result;
}

int Template::Find(std::string_view tag) const {
  return layout_ ? layout_->Find(TrimBlankAndControl(tag)) : -1;
}

int Template::Require(std::string_view tag) const {
  if (!layout_) return -1;
  const int index = Find(tag);
  if (index < 0) throw std::runtime_error("Unknown Variable: " + std::string(tag));
  return index;
}

void Template::SetIfPresent(std::string_view tag, std::string value) {
  const int index = Find(tag);
  if (index >= 0) values_[static_cast<std::size_t>(index)] = std::move(value);
}

void Template::SetValue(std::string_view tag, std::string value) {
  const int index = Require(tag);
  if (index >= 0) values_[static_cast<std::size_t>(index)] = std::move(value);
}

void Template::Append(std::string_view tag, std::string_view text) {
  const int index = Require(tag);
  if (index >= 0) values_[static_cast<std::size_t>(index)].append(text);
}

std::string Template::GetValue(std::string_view tag) const {
  const int index = Find(tag);
  return index < 0 ? std::string() : values_[static_cast<std::size_t>(index)];
}

std::string Template::Output() const {
  if (!layout_) return {};
  std::size_t size = layout_->literal_size;
  // Adds up the exact output size, so the appends below need no reallocation: a 5-byte value used
  // by two tags adds 10.
  for (std::size_t i = 0; i < values_.size(); ++i) size += layout_->occurrences[i] * values_[i].size();

  std::string out;
  out.reserve(size);
  const std::string_view text = layout_->text;
  for (const auto& piece : layout_->pieces) {
    out.append(text.substr(piece.begin, piece.length));
    if (piece.variable >= 0) out.append(values_[static_cast<std::size_t>(piece.variable)]);
  }
  return out;
}

}  // namespace galvora::html
