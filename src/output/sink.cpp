// Standard output. The document store hands it text in large blocks. A failed write
// ends the run with status 2: a document that did not reach its destination is no
// success.
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "driver/diagnostics.hpp"
#include "output/output.hpp"

namespace tagfold {

namespace {

struct SinkState {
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

}  // namespace

void capture_output(std::string* target) { sink.capture = target; }

void sink_write(const char* data, std::size_t n) {
  if (sink.failed || n == 0) return;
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

bool write_released_output() {
  if (sink.failed) return false;
  try {
    sink_write(output.document_store + output.released_from, output.window_start - output.released_from);
  } catch (const ExitRequest&) {
    return false;
  }
  output.released_from = output.window_start;
  return true;
}

void reset_output() {
  output.line_fill = 0;
  output.document_fill = 0;
  output.raw_fill = 0;
  output.released_from = 0;
  output.window_start = 0;
  sink.failed = false;
}

}  // namespace tagfold
