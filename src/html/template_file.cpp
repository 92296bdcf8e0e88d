/*
 * Takes a file's stamp either from its path alone or together with its bytes through one open
 * descriptor. Both ways build the stamp with ToStamp, so the results can be compared field by
 * field.
 */
#include "html/template_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace galvora::html {
namespace {

// Owns one open file descriptor.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp ToStamp(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_mtim),
                   Nanoseconds(st.st_ctim)};
}

}  // namespace

std::optional<FileStamp> StatTemplateFile(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows symbolic links, as open does below, so both stamps describe the target file.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ToStamp(st);
}

std::optional<TemplateFile> ReadTemplateFile(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  // Asking the descriptor rather than the path ties the stamp to the file being read, even if
  // another file takes over the name meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  TemplateFile file{ToStamp(st), {}};
  // The size is only a hint: the loop reads to the end of the file, whether it grew or shrank.
  file.text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // A partly read text is dropped, never returned as the whole file.
      return std::nullopt;
    }
    file.text.append(buffer, static_cast<std::size_t>(n));
  }
  return file;
}

}  // namespace galvora::html
