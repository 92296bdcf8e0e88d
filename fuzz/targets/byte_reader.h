// Fuzz targets: turns the fuzzer's bytes into typed choices (flags, numbers, short texts).
// Once the bytes run out every read gives zero or empty text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace galvora::fuzz {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Bool() { return (Byte() & 1) != 0; }

  // Any 32-bit value.
  std::int32_t Int() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return static_cast<std::int32_t>(value);
  }

  // A value from lo to hi (lo <= hi).
  int Range(int lo, int hi) {
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return static_cast<int>(lo + static_cast<std::int64_t>(static_cast<std::uint32_t>(Int()) % span));
  }

  // A text of up to `max` bytes (its length comes first).
  std::string Text(std::size_t max = 40) {
    const std::size_t length = std::min<std::size_t>({Byte(), max, size_ - std::min(at_, size_)});
    std::string text(reinterpret_cast<const char*>(data_ + std::min(at_, size_)), length);
    at_ += length;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace galvora::fuzz
