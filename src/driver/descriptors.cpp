// The library's source and sink on file descriptors: system calls retried after a
// signal, after a short write, and on a non-blocking descriptor after waiting.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tagfold/tagfold.hpp"

namespace tagfold {

namespace {

/// The most bytes asked of one system call: read and write take no more than SSIZE_MAX.
constexpr std::int64_t LARGEST_TRANSFER = std::int64_t{1} << 30;

/// Whether a call that failed with errno is worth making again: it was interrupted, or
/// the descriptor is non-blocking and can now go on (waited for with poll).
bool try_again(int fd, short event) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd waiting{fd, event, 0};
  while (::poll(&waiting, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

/// Writes all of text: false, with errno set, when it cannot.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const auto size = static_cast<std::size_t>(std::min(static_cast<std::int64_t>(text.size()), LARGEST_TRANSFER));
    const ssize_t n = ::write(fd, text.data(), size);
    if (n < 0) {
      if (try_again(fd, POLLOUT)) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

inline namespace TAGFOLD_ABI_NAMESPACE {

bool DescriptorSource::next(Options&, std::int64_t&) {
  // The first call comes before the first read: a regular file's place then is where
  // the input starts.
  if (!started_) {
    started_ = true;
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
      const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
      if (offset >= 0) start_ = static_cast<std::int64_t>(offset);
    }
  }
  return false;
}

std::int64_t DescriptorSource::read(char* destination, std::int64_t size) {
  if (error_ != 0) return -1;
  const auto asked = static_cast<std::size_t>(std::clamp(size, std::int64_t{0}, LARGEST_TRANSFER));
  for (;;) {
    const ssize_t n = ::read(fd_, destination, asked);
    if (n >= 0) return n;
    if (try_again(fd_, POLLIN)) continue;
    error_ = errno;
    return -1;
  }
}

std::int64_t DescriptorSource::read_at(char* destination, std::int64_t size, std::int64_t offset) {
  if (start_ < 0 || size < 0 || offset < 0) return -1;
  std::int64_t done = 0;
  while (done < size) {
    const auto asked = static_cast<std::size_t>(std::min(size - done, LARGEST_TRANSFER));
    const ssize_t n = ::pread(fd_, destination + done, asked, static_cast<off_t>(start_ + offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A failure here is left for read to meet, if it is the input's.
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool DescriptorSink::write(std::string_view output) {
  if (error_ != 0) return false;
  if (write_all(output_fd_, output)) return true;
  error_ = errno;
  return false;
}

void DescriptorSink::report(std::string_view diagnostics) {
  if (report_fd_ < 0) {
    reports_.append(diagnostics);
    return;
  }
  write_all(report_fd_, diagnostics);
}

}  // namespace TAGFOLD_ABI_NAMESPACE
}  // namespace tagfold
