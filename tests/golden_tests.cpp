// Runs the real program on every golden case and compares its standard output,
// standard error and exit status byte for byte.
#include <gtest/gtest.h>

#include "case_file.hpp"
#include "support/test_support.hpp"

namespace {

tagfold_test::Result run_case(const GoldenCase& c) {
  tagfold_test::Invocation run;
  run.arguments = c.arguments;
  run.standard_input = c.standard_input;
  run.files = c.files;
  return tagfold_test::run_program(run);
}

}  // namespace

// Failure reports name the case by its place in the case files.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.source; }

namespace {

class GoldenCaseTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenCaseTest, MatchesExpectedRun) {
  const GoldenCase& c = GetParam();
  SCOPED_TRACE(c.source + ": " + c.heading);
  tagfold_test::Result result = run_case(c);
  EXPECT_EQ(visible(c.expected_output), visible(mask_build(mask_dates(result.output)))) << "standard output";
  EXPECT_EQ(visible(c.expected_errors), visible(mask_build(result.errors))) << "standard error";
  EXPECT_EQ(c.expected_status, result.status) << "exit status";
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCaseTest, testing::ValuesIn(read_case_folder(TAGFOLD_CASES_DIR)),
                         [](const testing::TestParamInfo<GoldenCase>& case_info) { return case_info.param.test_name; });

}  // namespace
