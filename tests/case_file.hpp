// Reading the golden case files: each case is a heading, the program's arguments, its
// input files and standard input, and the standard output, standard error and exit
// status expected of it, byte for byte.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct GoldenCase {
  std::string source;   ///< "file.txt:line" of the heading
  std::string heading;  ///< what the case shows
  std::string test_name;
  std::vector<std::string> arguments;
  bool has_standard_input = false;
  std::string standard_input;
  std::vector<std::pair<std::string, std::string>> files;
  std::string expected_output;
  std::string expected_errors;
  int expected_status = 0;
};

/// All cases of every .txt file in the folder, in file and case order.
std::vector<GoldenCase> read_case_folder(const std::string& folder);

/// Text with tabs, CRs and other control bytes shown as escapes, for failure reports.
std::string visible(const std::string& text);

/// The banner's time of day replaced by @DATE@, so that it compares by its form.
std::string mask_dates(const std::string& text);

/// The build stamp of the version text replaced by @BUILD@: date, time, user and host.
std::string mask_build(const std::string& text);
