// The library's Options as a program sets them, where the command line does not reach.
#include <gtest/gtest.h>

#include <string>

#include "tagfold/tagfold.hpp"

namespace {

std::string body_line(const tagfold::Options& options) {
  const tagfold::Result result = tagfold::format("un<b>believ</b>able [<a href=x>A</a>]\n", options);
  const std::size_t start = result.output.find("un");
  return result.output.substr(start, result.output.find('\r', start) - start);
}

TEST(LibraryOptions, PreserveIsOffByDefaultAndKeepsInlineTagsInTheText) {
  tagfold::Options options;
  options.banner = false;
  EXPECT_FALSE(options.preserve);
  EXPECT_EQ(body_line(options), "un <B>believ</B> able [");
  options.preserve = true;
  EXPECT_EQ(body_line(options), "un<B>believ</B>able [<A HREF=x>A</A>]");
}

}  // namespace
