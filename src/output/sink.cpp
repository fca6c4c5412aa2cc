// The run's sink. The document store hands it text in large blocks. A failed write ends
// the run with status 2: a document that did not reach its destination is no success.
#include "common/diagnostics.hpp"
#include "output/output.hpp"

namespace tagfold {

void sink_write(Output& out, const char* data, std::size_t n) {
  if (out.failed || n == 0) return;
  if (!out.sink->write({data, n})) {
    out.failed = true;
    throw ExitRequest{2};
  }
}

bool write_released_output(Output& out) {
  if (out.failed) return false;
  try {
    sink_write(out, out.document_store + out.released_from, out.window_start - out.released_from);
  } catch (const ExitRequest&) {
    return false;
  }
  out.released_from = out.window_start;
  return true;
}

}  // namespace tagfold
