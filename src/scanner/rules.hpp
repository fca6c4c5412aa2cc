// The token rules, as the engine asks them: what the input at the current position
// matches.
#pragma once
#include <cstdint>

#include "scanner/scan_state.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

/// What the rules make of the input at the current position. Small enough to be
/// returned in registers.
struct Match {
  std::int64_t length;
  Action action;
  /// Its line feeds as input lines: none, the match alone (a line feed) or a search (a tag).
  enum class LineFeeds : unsigned char { none, one, some } line_feeds;
};
/// The longest match at the current position (reading more input as needed).
Match find_match(ScanState& state);

}  // namespace tagfold
