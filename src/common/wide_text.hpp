// Whether the head of a file holds text in UTF-16 or UTF-32, which the program cannot
// read: the one test for it, made where the run meets each input and where -r and --check
// meet each file.
#pragma once
#include <cstddef>
#include <string_view>

namespace tagfold {

/// The most bytes of a file's head that looks_wide looks at.
inline constexpr std::size_t WIDE_HEAD_SIZE = 64;

/// Whether a file whose first bytes are `head` (the first WIDE_HEAD_SIZE of them, or the
/// whole file where it is shorter; a byte-order mark included) is in UTF-16 or UTF-32.
/// It is when it begins with the mark of either (FF FE, FE FF, 00 00 FE FF), or, with no
/// mark, when its first bytes, at least 4 of them, are characters from U+0001 to U+00FF in
/// one of those encodings: in UTF-16 a NUL at every odd offset and none at the even ones
/// (or the other way round), in UTF-32 three NULs in every four bytes and a byte that is
/// not NUL in the fourth (first or last), so that a file of NULs is not wide. A trailing
/// piece shorter than a character is not looked at. No text in an encoding that ASCII is
/// part of has such a head.
///
/// Where the first two bytes are not NUL, only a mark can make a head wide: a reader that
/// takes a head a piece at a time knows the answer once it has two such bytes.
bool looks_wide(std::string_view head);

}  // namespace tagfold
