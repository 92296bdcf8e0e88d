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

StoredColumns::StoredColumns(const std::vector<std::string>& names) : count_(static_cast<int>(names.size())) {
  index_.reserve(names.size());
  for (int c = 0; c < count_; ++c) index_.emplace(names[static_cast<std::size_t>(c)], c);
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

int StoredGymnast::Col(std::string_view field) const { return copy_->columns_->Require(field); }

bool StoredGymnast::is_null(int col) const {
  return copy_->cells_[first_ + static_cast<std::size_t>(col)].kind == data::ValueKind::Null;
}

double StoredGymnast::number(int col) const { return copy_->cells_[first_ + static_cast<std::size_t>(col)].number; }

std::string StoredGymnast::text(int col) const {
  const GymnastCopy::Cell& cell = copy_->cells_[first_ + static_cast<std::size_t>(col)];
  switch (cell.kind) {
    case data::ValueKind::Null: return {};
    case data::ValueKind::Text: return copy_->texts_.substr(cell.text_begin, cell.text_size);
    case data::ValueKind::Integer: return std::to_string(static_cast<long long>(cell.number));
    case data::ValueKind::Real: break;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, cell.number);
  return std::string(buffer, result.ptr);
}

namespace {

// An integer value read as the workspace would give it to get_int.
std::int64_t AsInteger(const data::EncodedValue& value) {
  switch (value.kind) {
    case data::ValueKind::Null: return 0;
    case data::ValueKind::Integer: return value.integer;
    case data::ValueKind::Real: return static_cast<std::int64_t>(value.real);
    case data::ValueKind::Text: break;
  }
  std::int64_t n = 0;
  std::from_chars(value.text.data(), value.text.data() + value.text.size(), n);
  return n;
}

// True when the value equals the integer as "where column = n" compares them.
bool Equals(const data::EncodedValue& value, std::int64_t n) {
  if (value.kind == data::ValueKind::Integer) return value.integer == n;
  if (value.kind == data::ValueKind::Real) return value.real == static_cast<double>(n);
  return false;
}

}  // namespace

GymnastCopy::GymnastCopy(const data::EncodedRows& copy, int meet_id, const std::unordered_set<std::int32_t>& wanted)
    : columns_(std::make_unique<const StoredColumns>(copy.columns)) {
  const auto meet = static_cast<std::size_t>(columns_->Require("MeetID"));
  const auto num = static_cast<std::size_t>(columns_->Require("Num"));
  const auto count = static_cast<std::size_t>(columns_->size());
  cells_.reserve(wanted.size() * count);
  rows_.reserve(wanted.size());
  std::vector<data::EncodedValue> values(count);
  for (const std::string& row : copy.rows) {
    data::EncodedRowReader reader(row);
    for (std::size_t c = 0; c < count; ++c) reader.Next(values[c]);
    if (!Equals(values[meet], meet_id)) continue;
    const auto n = static_cast<std::int32_t>(AsInteger(values[num]));
    if (!wanted.contains(n) || rows_.contains(n)) continue;
    const std::size_t first = cells_.size();
    cells_.resize(first + count);
    for (std::size_t c = 0; c < count; ++c) {
      const data::EncodedValue& value = values[c];
      Cell& cell = cells_[first + c];
      cell.kind = value.kind;
      switch (value.kind) {
        case data::ValueKind::Null: break;
        case data::ValueKind::Integer: cell.number = static_cast<double>(value.integer); break;
        case data::ValueKind::Real: cell.number = value.real; break;
        case data::ValueKind::Text:
          cell.text_begin = static_cast<std::uint32_t>(texts_.size());
          cell.text_size = static_cast<std::uint32_t>(value.text.size());
          texts_ += value.text;
          break;
      }
    }
    rows_.try_emplace(n, *this, first);
  }
}

const StoredGymnast* GymnastCopy::Find(std::int32_t num) const {
  const auto it = rows_.find(num);
  return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace galvora::results
