/*
 * Resolves the score fields of a result row by name and reads them through one column lookup, so
 * that a field the row lacks raises an error while a NULL value becomes 0 or empty text.
 */
#include "results/score_row.h"

#include "data/database.h"

namespace galvora::results {

MissingField::MissingField(std::string_view field)
    : std::runtime_error("Field '" + std::string(field) + "' not found") {}

int RowsScoreRow::column(std::string_view field) const {
  const int col = rows_.Find(field);
  if (col < 0) throw MissingField(field);
  return col;
}

bool RowsScoreRow::IsNull(std::string_view field) const { return rows_.IsNull(column(field)); }

double RowsScoreRow::value(std::string_view field) const {
  // Looked up once, so that the NULL test and the read share one index.
  const int col = column(field);
  return rows_.IsNull(col) ? 0.0 : rows_.GetDouble(col);
}

std::string RowsScoreRow::text(std::string_view field) const {
  const int col = column(field);
  return rows_.IsNull(col) ? std::string() : rows_.GetText(col);
}

std::string RoutineField(RowNaming naming, int key, std::string_view suffix) {
  std::string name(naming == RowNaming::SingleMeet ? "E" : "S");
  name += std::to_string(key);
  name += suffix;
  return name;
}

}  // namespace galvora::results
