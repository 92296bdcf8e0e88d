// Value lists: the checked values of a multi-select list written as one comma-joined text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace galvora::queue {

// How each value of a list is written.
enum class ValueListForm {
  kPlain = 0,         // unchanged: 12,15
  kSingleQuoted = 1,  // 'O''Brien','Smith' (embedded single quotes doubled)
  kDoubleQuoted = 2,  // "1","2" (embedded double quotes not doubled)
};

// Selection state of a multi-select list.
enum class SelectionState {
  kNone,      // nothing checked
  kSingle,    // exactly one item checked
  kMultiple,  // two or more checked, not every item
  kAll,       // every item of a list of two or more checked (or all-checked mode)
};

// The values in order, each written in `form`, joined by "," with no trailing comma.
std::string FormatValueList(const std::vector<std::string>& values, ValueListForm form);

}  // namespace galvora::queue
