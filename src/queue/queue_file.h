// Page queue files: one page entry per line; blank lines and lines starting with "#" are
// skipped. Every entry is checked before anything is served.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace galvora::queue {

// Throws std::runtime_error naming the file and line of the first entry whose kind is not
// "Events", "Team" or "Rotations" or whose integer fields do not parse.
std::vector<std::string> ReadQueueFile(const std::filesystem::path& path);

// Writes `entries` one per line, after `comment` as a "# " line when it is not empty. The file is
// written beside its place and then renamed over it, so a reader never sees half a queue. Throws
// std::runtime_error or std::filesystem::filesystem_error; an entry holding a line break is
// refused before anything is written.
void WriteQueueFile(const std::filesystem::path& path, const std::vector<std::string>& entries,
                    std::string_view comment = {});

// Checks one entry; returns an empty text when it is valid, else what is wrong with it.
std::string CheckEntry(std::string_view entry);

}  // namespace galvora::queue
