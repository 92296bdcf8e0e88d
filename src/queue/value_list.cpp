/*
 * Joins values into one comma-separated text in the chosen quoting form; an empty list gives an
 * empty text.
 */
#include "queue/value_list.h"

namespace galvora::queue {

std::string FormatValueList(const std::vector<std::string>& values, ValueListForm form) {
  std::string out;
  // Testing out.empty() instead would lose a comma after an empty plain value: "" and "5" must
  // give ",5".
  bool first = true;
  for (const auto& value : values) {
    if (!first) out += ',';
    first = false;
    switch (form) {
      case ValueListForm::kPlain:
        out += value;
        break;
      case ValueListForm::kSingleQuoted:
        out += '\'';
        for (const char c : value) {
          out += c;
          if (c == '\'') out += '\'';
        }
        out += '\'';
        break;
      case ValueListForm::kDoubleQuoted:
        out += '"';
        out += value;
        out += '"';
        break;
    }
  }
  return out;
}

}  // namespace galvora::queue
