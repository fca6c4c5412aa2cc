// The run's sink. The document store hands it text in large blocks. A failed write ends
// the run with status 2: a document that did not reach its destination is no success.
#include "common/diagnostics.hpp"
#include "output/output.hpp"

namespace tagfold {

namespace {

/// False when the sink has failed, now or before.
bool write_to_sink(Output& out, const char* data, std::size_t n) {
  if (out.failed) return false;
  if (n > 0 && !out.sink->write({data, n})) out.failed = true;
  return !out.failed;
}

}  // namespace

void sink_write(Output& out, const char* data, std::size_t n) {
  // The document does not finish: nothing more can reach the sink, and nothing more is
  // read. A write after a failure ends the run too, wherever it comes from.
  if (!write_to_sink(out, data, n)) end_run(2);
}

bool write_released_output(Output& out) {
  if (!write_to_sink(out, out.document_store + out.released_from, out.window_start - out.released_from)) return false;
  out.released_from = out.window_start;
  return true;
}

}  // namespace tagfold
