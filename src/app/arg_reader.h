// A small reader of "--name value" command-line options with clear errors.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace galvora::app {

class ArgReader {
 public:
  explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}

  // Takes the next option; false at the end. Throws on text that is not an option.
  bool Next(std::string& option) {
    if (pos_ >= args_.size()) return false;
    option = args_[pos_++];
    if (option.rfind("--", 0) != 0) throw std::invalid_argument("unexpected argument '" + option + "'");
    return true;
  }
  std::string Value(const std::string& option) {
    if (pos_ >= args_.size()) throw std::invalid_argument(option + " needs a value");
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
      throw std::invalid_argument(option + " must be a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high) + ", not '" + text + "'");
    return value;
  }

 private:
  const std::vector<std::string>& args_;
  size_t pos_ = 0;
};

}  // namespace galvora::app
