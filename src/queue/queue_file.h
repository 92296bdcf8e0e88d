// Reads a page queue file: one page entry per line; blank lines and lines starting with "#"
// are skipped. Every entry is checked before anything is served.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace galvora::queue {

// Throws std::runtime_error naming the file and line of the first entry whose kind is not
// "Events", "Team" or "Rotations" or whose integer fields do not parse.
std::vector<std::string> ReadQueueFile(const std::filesystem::path& path);

// Checks one entry; returns an empty text when it is valid, else what is wrong with it.
std::string CheckEntry(std::string_view entry);

}  // namespace galvora::queue
