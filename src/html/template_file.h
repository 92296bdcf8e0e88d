// Reading a template file from disk together with the stamp that tells whether it changed since.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace galvora::html {

// What identifies one version of a file on disk: device and inode (a file replaced by another
// one), size, and the modification and status-change times in nanoseconds.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct TemplateFile {
  FileStamp stamp;   // taken from the open file before its bytes were read
  std::string text;  // the file's bytes, unconverted
};

// One template file a page was built from, with its stamp when it was read (nothing for a
// missing file): the page is current only while the file still has that stamp.
struct TemplateUse {
  std::filesystem::path path;
  std::optional<FileStamp> stamp;
};

// The stamp of the file at `path`, or nothing when it does not exist or is not a regular file.
std::optional<FileStamp> StatTemplateFile(const std::filesystem::path& path);

// The whole file, or nothing when it does not exist, is not a regular file or cannot be read.
std::optional<TemplateFile> ReadTemplateFile(const std::filesystem::path& path);

}  // namespace galvora::html
