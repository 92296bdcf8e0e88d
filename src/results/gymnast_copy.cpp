/*
 * Indexes the kept gymnast rows of one meet by competitor number, so that score cells can be
 * filled without a query. The constructor resolves the column names, then passes once over the
 * encoded rows and stores a view for each wanted gymnast. A view points at the column index, which
 * sits behind a unique_ptr owned by the GymnastCopy, and at the encoded copy, so both must outlive
 * it. A read by name resolves the position first and then converts by the stored value kind.
 */
#include "results/gymnast_copy.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "base/text.h"

namespace galvora::results {

// Must fold exactly as FoldEqual does: names that compare equal have to hash alike, or Find would
// miss them.
std::size_t StoredColumns::FoldHash::operator()(std::string_view s) const {
  std::size_t h = 14695981039346656037ull;  // FNV-1a over the folded characters
  for (const char c : s) {
    h ^= static_cast<unsigned char>(AsciiLower(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool StoredColumns::FoldEqual::operator()(std::string_view a, std::string_view b) const {
  return AsciiEqualFold(a, b);
}

StoredColumns::StoredColumns(const std::vector<std::string>& names) : count_(static_cast<int>(names.size())) {
  index_.reserve(names.size());
  // The first of equal names wins.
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

double StoredGymnast::number(int col) const {
  switch (row_.Kind(col)) {
    case data::ValueKind::Integer: return static_cast<double>(row_.integer(col));
    case data::ValueKind::Real: return row_.real(col);
    case data::ValueKind::Null:
    // Text gives 0 even when it spells a number, unlike AsInteger, which parses it.
    case data::ValueKind::Text: break;
  }
  return 0;
}

std::string StoredGymnast::text(int col) const {
  switch (row_.Kind(col)) {
    case data::ValueKind::Null: return {};
    case data::ValueKind::Text: return std::string(row_.text(col));
    case data::ValueKind::Integer: return std::to_string(static_cast<long long>(row_.integer(col)));
    case data::ValueKind::Real: break;
  }
  char buffer[32];
  // Writes the shortest decimal that reads back as the same double, so 9.5 gives "9.5"; 32
  // characters are enough for that.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, row_.real(col));
  return std::string(buffer, result.ptr);
}

namespace {

// An integer value read as the workspace would give it to GetInt.
std::int64_t AsInteger(const data::EncodedRow& row, int col) {
  switch (row.Kind(col)) {
    case data::ValueKind::Null: return 0;
    case data::ValueKind::Integer: return row.integer(col);
    case data::ValueKind::Real: return static_cast<std::int64_t>(row.real(col));
    case data::ValueKind::Text: break;
  }
  const std::string_view text = row.text(col);
  std::int64_t n = 0;
  // Stops at the first non-digit, so "12A" gives 12; without a leading number n stays 0.
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

// True when the value equals the integer as "where column = n" compares them.
bool Equals(const data::EncodedRow& row, int col, std::int64_t n) {
  if (row.Kind(col) == data::ValueKind::Integer) return row.integer(col) == n;
  if (row.Kind(col) == data::ValueKind::Real) return row.real(col) == static_cast<double>(n);
  return false;
}

}  // namespace

GymnastCopy::GymnastCopy(const data::EncodedRows& copy, int meet_id, const std::unordered_set<std::int32_t>& wanted)
    : columns_(std::make_unique<const StoredColumns>(copy.columns)) {
  const int meet = columns_->Require("MeetID");
  const int num = columns_->Require("Num");
  rows_.reserve(wanted.size());
  for (const std::string& encoded : copy.rows) {
    const data::EncodedRow row(encoded);
    if (!Equals(row, meet, meet_id)) continue;
    const auto n = static_cast<std::int32_t>(AsInteger(row, num));
    // try_emplace keeps the first row of a number and ignores later duplicates.
    if (wanted.contains(n)) rows_.try_emplace(n, *columns_, row);
  }
}

const StoredGymnast* GymnastCopy::Find(std::int32_t num) const {
  const auto it = rows_.find(num);
  return it == rows_.end() ? nullptr : &it->second;
}

}  // namespace galvora::results
