// A small reader of "--name value" command-line options with clear errors.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace galvora::app {

// A mistake on the command line (as opposed to a failure while running): the usage applies.
class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Whether the arguments ask for the command's help.
inline bool AsksForHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

class ArgReader {
 public:
  explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}

  // Takes the next option; false at the end. Throws on text that is not an option.
  bool Next(std::string& option) {
    if (pos_ >= args_.size()) return false;
    option = args_[pos_++];
    if (option.rfind("--", 0) != 0) throw UsageError("unexpected argument '" + option + "'");
    return true;
  }
  std::string Value(const std::string& option) {
    if (pos_ >= args_.size()) throw UsageError(option + " needs a value");
    return args_[pos_++];
  }
  int IntValue(const std::string& option, int low, int high) {
    const std::string text = Value(option);
    size_t used = 0;
    int value = 0;
    try {
      value = std::stoi(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size() || text.empty() || value < low || value > high)
      throw UsageError(option + " must be a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high) + ", not '" + text + "'");
    return value;
  }

 private:
  const std::vector<std::string>& args_;
  size_t pos_ = 0;
};

}  // namespace galvora::app
