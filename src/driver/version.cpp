// The version compiled into the library, for a program to compare with its headers'.
#include "tagfold/tagfold.hpp"

namespace tagfold {

const char* version() { return TAGFOLD_VERSION_STRING; }

}  // namespace tagfold
