// Runs the real program on every golden case and compares its standard output,
// standard error and exit status byte for byte; and the names the cases are run by.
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
INSTANTIATE_TEST_SUITE_P(EditorConfigCases, GoldenCaseTest,
                         testing::ValuesIn(read_case_folder(TAGFOLD_EDITORCONFIG_CASES_DIR)),
                         [](const testing::TestParamInfo<GoldenCase>& case_info) { return case_info.param.test_name; });

std::vector<std::string> test_names_of(const std::string& cases) {
  const tagfold_test::TemporaryFolder folder("tagfold-cases");
  tagfold_test::write_whole_file(folder.path() / "family.txt", cases);
  std::vector<std::string> names;
  for (const GoldenCase& c : read_case_folder(folder.path().string())) names.push_back(c.test_name);
  return names;
}

TEST(CaseFile, NamesComeFromHeadingsSoThatAnAddedCaseRenamesNoOther) {
  const std::string later = "=== Same, heading\n=== Same heading 2\n=== Same heading\n=== Other\n";
  const std::vector<std::string> names = {"family_Same_heading", "family_Same_heading_2", "family_Same_heading_3",
                                          "family_Other"};
  EXPECT_EQ(test_names_of(later), names);
  std::vector<std::string> with_first = {"family_First_case"};
  with_first.insert(with_first.end(), names.begin(), names.end());
  EXPECT_EQ(test_names_of("comment\n=== First case!\n" + later), with_first);
}

}  // namespace
