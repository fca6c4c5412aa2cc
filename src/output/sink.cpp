// Standard output, written in large blocks. A failed write ends the run with status 2:
// a document that did not reach its destination is no success.
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "driver/diagnostics.hpp"
#include "output/output.hpp"

namespace tagfold {

namespace {

constexpr std::size_t SINK_BLOCK_SIZE = 1 << 16;

struct SinkState {
  char block[SINK_BLOCK_SIZE];
  std::size_t fill = 0;
  bool failed = false;
  std::string* capture = nullptr;
};
SinkState sink;

bool write_all(const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t written = ::write(STDOUT_FILENO, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

void write_block(const char* data, std::size_t n) {
  if (sink.failed) return;
  if (sink.capture != nullptr) {
    sink.capture->append(data, n);
    return;
  }
  if (!write_all(data, n)) {
    sink.failed = true;
    std::string message = "tagfold: error writing standard output: ";
    message += std::strerror(errno);
    message += '\n';
    write_error(message);
    throw ExitRequest{2};
  }
}

}  // namespace

void capture_output(std::string* target) { sink.capture = target; }

void sink_write(const char* data, std::size_t n) {
  if (sink.fill + n > SINK_BLOCK_SIZE) {
    write_block(sink.block, sink.fill);
    sink.fill = 0;
    if (n >= SINK_BLOCK_SIZE) {
      write_block(data, n);
      return;
    }
  }
  std::memcpy(sink.block + sink.fill, data, n);
  sink.fill += n;
}

bool sink_flush() {
  if (sink.failed) return false;
  try {
    write_block(sink.block, sink.fill);
  } catch (const ExitRequest&) {
    return false;
  }
  sink.fill = 0;
  return true;
}

void reset_output() {
  output.line_fill = 0;
  output.document_fill = 0;
  sink.fill = 0;
  sink.failed = false;
}

}  // namespace tagfold
