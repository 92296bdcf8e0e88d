#include "results/gymnast_copy.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace galvora::results {
namespace {

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::size_t StoredColumns::FoldHash::operator()(std::string_view s) const {
  std::size_t h = 14695981039346656037ull;  // FNV-1a over the folded characters
  for (const char c : s) {
    h ^= static_cast<unsigned char>(Fold(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool StoredColumns::FoldEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

StoredColumns::StoredColumns(const data::Rows& rows) : count_(rows.column_count()) {
  index_.reserve(static_cast<std::size_t>(count_));
  for (int c = 0; c < count_; ++c) index_.emplace(rows.column_name(c), c);  // the first of equal names wins
}

int StoredColumns::Find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

int StoredColumns::Require(std::string_view name) const {
  const int col = Find(name);
  if (col < 0) throw MissingField(name);
  return col;
}

StoredGymnast::StoredGymnast(std::shared_ptr<const StoredColumns> columns, const data::Rows& rows)
    : columns_(std::move(columns)) {
  const auto count = static_cast<std::size_t>(columns_->size());
  kind_.resize(count);
  number_.resize(count);
  text_.resize(count);
  for (std::size_t c = 0; c < count; ++c) {
    const int col = static_cast<int>(c);
    kind_[c] = rows.kind(col);
    switch (kind_[c]) {
      case data::ValueKind::Null: break;
      case data::ValueKind::Integer: number_[c] = static_cast<double>(rows.get_int(col)); break;
      case data::ValueKind::Real: number_[c] = rows.get_double(col); break;
      case data::ValueKind::Text: text_[c] = rows.get_text(col); break;
    }
  }
}

std::string StoredGymnast::text(int col) const {
  const std::size_t c = Index(col);
  switch (kind_[c]) {
    case data::ValueKind::Null: return {};
    case data::ValueKind::Text: return text_[c];
    case data::ValueKind::Integer: return std::to_string(static_cast<long long>(number_[c]));
    case data::ValueKind::Real: break;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number_[c]);
  return std::string(buffer, result.ptr);
}

GymnastCopy::GymnastCopy(data::Database& workspace, std::string_view table, int meet_id,
                         const std::unordered_set<std::int32_t>& wanted) {
  auto rows = workspace.query("select *\nfrom " + std::string(table) + "\nwhere meetid = " + std::to_string(meet_id));
  columns_ = std::make_shared<const StoredColumns>(*rows);
  const int num = columns_->Require("Num");
  rows_.reserve(wanted.size());
  while (rows->next()) {
    const auto n = static_cast<std::int32_t>(rows->get_int(num));
    if (!wanted.contains(n)) continue;
    rows_.try_emplace(n, columns_, *rows);
  }
}

const StoredGymnast* GymnastCopy::Find(std::int32_t num) const {
  const auto it = rows_.find(num);
  return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace galvora::results
