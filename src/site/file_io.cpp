// Descriptors: system calls that retry after a signal, and the file a formatter reads and
// the one it writes.
#include "site/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tagfold::site {

namespace {

// Wraps POSIX calls so that one interrupted by a signal is issued again, and builds a buffered
// writer and an input source on them. FileWriter gathers bytes in one block, which goes out
// through flush, write_through and write_fully. Both classes keep the first errno, and from then
// on refuse further writes or sequential reads. Nothing flushes on destruction, so the caller must
// call flush after the last write.
constexpr std::size_t WRITE_BLOCK_SIZE = 1 << 16;

// strerror_r has two shapes: the XSI one returns a status, the GNU one the text.
[[maybe_unused]] const char* text_of(int result, const char* buffer) { return result == 0 ? buffer : "Unknown error"; }
// The return type of strerror_r picks the overload at compile time, which leaves the other one
// unused.
[[maybe_unused]] const char* text_of(const char* result, const char*) { return result; }

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

void Descriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool Descriptor::close() {
  int fd = fd_;
  // Cleared before closing, so that the destructor cannot close the same number again after
  // another open has reused it.
  fd_ = -1;
  // Not retried after EINTR: on Linux the descriptor is gone whatever close returns.
  return ::close(fd) == 0;
}

int open_retrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int openat_retrying(int folder, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t read_retrying(int fd, char* into, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, into, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t pread_fully(int fd, char* into, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // A short read moves both pointer and offset: if 100 of 300 bytes at offset 50 arrive, the
    // next call asks for 200 at offset 150.
    ssize_t n = ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool write_fully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool fsync_retrying(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

std::string error_text(int error) {
  char buffer[256];
  return text_of(strerror_r(error, buffer, sizeof buffer), buffer);
}

std::int64_t FileSource::read(char* destination, std::int64_t size) {
  // A failure looks like the end of input here; only error() tells them apart.
  if (error_ != 0) return 0;
  const ssize_t n = read_retrying(fd_, destination, static_cast<std::size_t>(size));
  if (n >= 0) return n;
  error_ = errno;
  return 0;
}

// Leaves error_ untouched, so a failure shows only in the -1 returned.
std::int64_t FileSource::read_at(char* destination, std::int64_t size, std::int64_t offset) {
  return pread_fully(fd_, destination, static_cast<std::size_t>(size), static_cast<off_t>(offset));
}

FileWriter::FileWriter(int fd) : fd_(fd), block_(new char[WRITE_BLOCK_SIZE]) {}

bool FileWriter::write(const char* data, std::size_t size) {
  if (error_ != 0) return false;
  if (size == 0) return true;
  // With 65000 bytes gathered, 536 more still fit exactly; 537 flush the block first, which keeps
  // the bytes in order.
  if (fill_ + size > WRITE_BLOCK_SIZE) {
    if (!flush()) return false;
    // A block or more is written as it comes, without a copy.
    if (size >= WRITE_BLOCK_SIZE) return write_through(data, size);
  }
  std::memcpy(block_.get() + fill_, data, size);
  fill_ += size;
  return true;
}

bool FileWriter::flush() {
  if (error_ != 0) return false;
  std::size_t size = fill_;
  fill_ = 0;
  return write_through(block_.get(), size);
}

bool FileWriter::write_through(const char* data, std::size_t size) {
  if (!write_fully(fd_, data, size)) {
    error_ = errno;
    return false;
  }
  // Counts only completed writes: gathered bytes are not in it yet, nor is any part of a write
  // that failed midway.
  written_ += size;
  return true;
}

}  // namespace tagfold::site
