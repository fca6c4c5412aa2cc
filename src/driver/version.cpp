// The version compiled into the library, for a program to compare with its headers'.
#include "tagfold/tagfold.hpp"

namespace tagfold {
inline namespace TAGFOLD_ABI_NAMESPACE {

const char* version() { return TAGFOLD_VERSION_STRING; }

}  // namespace TAGFOLD_ABI_NAMESPACE
}  // namespace tagfold
