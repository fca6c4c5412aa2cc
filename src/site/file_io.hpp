// Descriptors for the in-place rewrite and the standard streams: an owner that closes,
// system calls that retry after a signal, and the file a formatter reads and the one it
// writes, which keep the first failure.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "site/site.hpp"

namespace tagfold::site {

/// Owns one open descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Descriptor();
  /// Gives up the descriptor without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  /// Takes `fd` in place of the one held, which is closed.
  void reset(int fd);
  /// Closes it now: false (errno set) when close reports an error, such as a late write.
  bool close();

 private:
  int fd_ = -1;
};

int open_retrying(const char* path, int flags);
/// `name` in the folder open as `folder`, close-on-exec, retried after a signal.
int openat_retrying(int folder, const char* name, int flags, mode_t mode = 0);
ssize_t read_retrying(int fd, char* into, std::size_t size);
/// Reads until `size` bytes or the end: the count read, -1 on failure.
ssize_t pread_fully(int fd, char* into, std::size_t size, off_t offset);
/// Writes all `size` bytes: false (errno set) on failure.
bool write_fully(int fd, const char* data, std::size_t size);
bool fsync_retrying(int fd);

/// The text of an error number, safe on any thread.
std::string error_text(int error);

/// One file as the whole input of a run. A failed read ends the input quietly: the rewrite
/// or the check sees the failure itself, keeps the original and says why.
class FileSource final : public Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  bool next(Options&, std::int64_t&) override { return false; }
  std::int64_t read(char* destination, std::int64_t size) override;
  /// The original is a regular file; a failure here is left for read to meet.
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override;
  int error() const { return error_; }  ///< errno of the first failure, 0 if none

 private:
  int fd_;
  int error_ = 0;
};

/// Gathers small writes into blocks, so a formatter that writes line by line costs one
/// system call a block.
class FileWriter {
 public:
  explicit FileWriter(int fd);
  /// Takes all `size` bytes: false once any write has failed.
  bool write(const char* data, std::size_t size);
  /// Writes out what is gathered: false once any write has failed.
  bool flush();
  int error() const { return error_; }  ///< errno of the first failure, 0 if none
  std::uint64_t written() const { return written_; }

 private:
  bool write_through(const char* data, std::size_t size);

  int fd_;
  int error_ = 0;
  std::uint64_t written_ = 0;
  std::unique_ptr<char[]> block_;
  std::size_t fill_ = 0;
};

}  // namespace tagfold::site
