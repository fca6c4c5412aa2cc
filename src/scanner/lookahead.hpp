// The searches ahead of the current match for the text that ends it: the ">" of a tag,
// the "-->" of a comment, the end tag of an element copied as it stands. Each keeps
// what it has learned in its Lookahead, so that a later search starts where the last
// one stopped.
#pragma once
#include <cstdint>
#include <string_view>

#include "scanner/scan_state.hpp"

namespace tagfold {

/// Offset from the current "<" of the first ">" after it in this file, or -1.
std::int64_t find_close_angle(ScanState& state);
/// Offset from the current "<" of the ">" that ends it, or -1 when none follows it in
/// this file: for a tag the first one outside its values in quotes (tag_end.hpp), for
/// anything else the first one.
std::int64_t find_tag_end(ScanState& state);
/// Offset from the current match of the first ">" at offset k or later in this file, or
/// -1 when none follows.
std::int64_t find_close_angle_from(ScanState& state, std::int64_t k);
/// Offset from the current "<!--" of the end of the first "-->" after it in this file
/// (the "-->" may not overlap the "<!--"), or -1. A ">" may stand inside a comment.
std::int64_t find_comment_end(ScanState& state);
/// Offset from the current "<![CDATA[" of the end of the first "]]>" after it in this
/// file, or -1.
std::int64_t find_cdata_end(ScanState& state);
/// Offset from the current "<" of the end of the first end tag of the element named
/// upper_name at offset `from` or later in this file, or -1; memo is the element's own.
std::int64_t find_raw_text_end(ScanState& state, Lookahead& memo, std::string_view upper_name, std::int64_t from);
/// find_raw_text_end for a SCRIPT, whose end a browser does not find inside a nested
/// script of its escaped text; memo is the SCRIPT's own.
std::int64_t find_script_end(ScanState& state, Lookahead& memo, std::int64_t from);

}  // namespace tagfold
