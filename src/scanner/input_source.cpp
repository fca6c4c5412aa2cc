// Standard input as the engine reads it: the process's own, a file reopened on it, or,
// for in-process runs, text held in memory.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

struct InputSourceState {
  bool empty = false;  ///< a reopen failed: the input reads as empty
  const MemoryInput* memory = nullptr;
  std::string_view memory_data;
  std::size_t memory_offset = 0;
};
InputSourceState source;

std::int64_t read_memory(char* destination, std::int64_t size) {
  std::size_t left = source.memory_data.size() - source.memory_offset;
  std::size_t n = std::min<std::size_t>(
      {left, static_cast<std::size_t>(size), static_cast<std::size_t>(source.memory->read_size)});
  std::memcpy(destination, source.memory_data.data() + source.memory_offset, n);
  source.memory_offset += n;
  return static_cast<std::int64_t>(n);
}

ssize_t read_retrying(void* destination, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, destination, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

void use_memory_input(const MemoryInput* files) {
  source.memory = files;
  reset_input_source();
}

void reset_input_source() {
  source.empty = false;
  source.memory_offset = 0;
  source.memory_data = source.memory ? std::string_view(source.memory->standard_input)
                                     : std::string_view();
}

bool reopen_standard_input(const char* name) {
  source.empty = true;
  if (source.memory != nullptr) {
    auto found = source.memory->files.find(name);
    if (found == source.memory->files.end()) return false;
    source.memory_data = found->second;
    source.memory_offset = 0;
    source.empty = false;
    return true;
  }
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (fd != STDIN_FILENO) {
    // With standard input closed, open() may already have returned descriptor 0.
    int moved = ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    if (moved < 0) return false;
  }
  source.empty = false;
  return true;
}

bool standard_input_is_terminal() {
  return !source.empty && source.memory == nullptr && ::isatty(STDIN_FILENO) == 1;
}

std::int64_t read_standard_input(char* destination, std::int64_t size, bool one_line) {
  if (source.empty || size <= 0) return 0;
  if (source.memory != nullptr) return read_memory(destination, size);
  if (!one_line) {
    ssize_t n = read_retrying(destination, static_cast<std::size_t>(size));
    return n < 0 ? -1 : n;
  }
  // A terminal is read a byte at a time up to the line feed, so that each line is
  // scanned as soon as it has been typed.
  std::int64_t count = 0;
  while (count < size) {
    ssize_t n = read_retrying(destination + count, 1);
    if (n < 0) return -1;
    if (n == 0) break;
    if (destination[count++] == '\n') break;
  }
  return count;
}

}  // namespace tagfold
