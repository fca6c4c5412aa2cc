// Runs the real program on every golden case and compares its standard output,
// standard error and exit status byte for byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "case_file.hpp"

namespace {

struct RunResult {
  std::string output;
  std::string errors;
  int status = -1;
};

std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_whole_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

/// Runs the program in a folder of its own holding the case's input files.
RunResult run_program(const GoldenCase& c) {
  char pattern[] = "/tmp/tagfold-golden-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  for (const auto& [name, content] : c.files) write_whole_file(folder / name, content);
  write_whole_file(folder / ".stdin", c.standard_input);

  std::vector<std::string> arguments = {"tagfold"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    int in = open(".stdin", O_RDONLY);
    int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(TAGFOLD_PROGRAM, argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  RunResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.output = read_whole_file(folder / ".stdout");
  result.errors = read_whole_file(folder / ".stderr");
  std::filesystem::remove_all(folder);
  return result;
}

}  // namespace

// Failure reports name the case by its place in the case files.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.source; }

namespace {

class GoldenCaseTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenCaseTest, MatchesExpectedRun) {
  const GoldenCase& c = GetParam();
  SCOPED_TRACE(c.source + ": " + c.heading);
  RunResult result = run_program(c);
  EXPECT_EQ(visible(c.expected_output), visible(mask_dates(result.output))) << "standard output";
  EXPECT_EQ(visible(c.expected_errors), visible(mask_build(result.errors))) << "standard error";
  EXPECT_EQ(c.expected_status, result.status) << "exit status";
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCaseTest, testing::ValuesIn(read_case_folder(TAGFOLD_CASES_DIR)),
                         [](const testing::TestParamInfo<GoldenCase>& case_info) { return case_info.param.test_name; });

}  // namespace
