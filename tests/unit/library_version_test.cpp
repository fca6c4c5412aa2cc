// The version the library was built as, against the headers' macros.
#include <gtest/gtest.h>

#include <string>

#include "tagfold/tagfold.hpp"

namespace {

TEST(LibraryVersion, TheLinkedLibraryIsTheHeadersVersion) {
  EXPECT_STREQ(tagfold::version(), TAGFOLD_VERSION_STRING);
  // The numbers spell the string: "MAJOR.MINOR", with ".PATCH" where it is not 0.
  std::string numbers = std::to_string(TAGFOLD_VERSION_MAJOR) + "." + std::to_string(TAGFOLD_VERSION_MINOR);
  if (TAGFOLD_VERSION_PATCH != 0) numbers += "." + std::to_string(TAGFOLD_VERSION_PATCH);
  EXPECT_EQ(numbers, TAGFOLD_VERSION_STRING);
}

}  // namespace
