// The case file format (see tests/cases/README.md).
#include "case_file.hpp"

#include "support/test_support.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::runtime_error("bad \\x escape");
}

/// One line of a section with its escapes resolved and its line end added.
std::string decode_line(const std::string& line, const std::string& line_end) {
  std::string out;
  bool suppress_end = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    char e = line[++i];
    switch (e) {
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n':
        out += '\n';
        if (i + 1 == line.size()) suppress_end = true;
        break;
      case '0': out += '\0'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case 'c': suppress_end = true; break;
      case 'x':
        out += static_cast<char>(hex_digit(line.at(i + 1)) * 16 + hex_digit(line.at(i + 2)));
        i += 2;
        break;
      default: throw std::runtime_error("unknown escape \\" + std::string(1, e));
    }
  }
  if (!suppress_end) out += line_end;
  return out;
}

std::string decode_output_line(const std::string& line) {
  if (line == "@HEAD@") return tagfold_test::skeleton_head;
  if (line == "@PHEAD@") return tagfold_test::preserving_skeleton_head;
  if (line == "@TAIL@") return tagfold_test::skeleton_tail;
  return decode_line(line, "\r\n");
}

/// The case's name from its file and heading alone, so that a case added or moved renames
/// no other: letters and digits, a run of anything else as one "_".
std::string make_test_name(const std::string& file_stem, const std::string& heading) {
  constexpr std::size_t longest = 100;
  std::string name = file_stem + "_";
  for (char c : heading) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (name.back() != '_') {
      name += '_';
    }
    if (name.size() >= longest) break;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

/// A case whose name is taken by an earlier one gets the first of "_2", "_3", ... that is
/// free, so that names stay apart and do not depend on the cases of other names.
void make_test_names_unique(std::vector<GoldenCase>& cases) {
  std::set<std::string> taken;
  for (GoldenCase& c : cases) {
    std::string name = c.test_name;
    for (int count = 2; taken.count(name) > 0; ++count) name = c.test_name + "_" + std::to_string(count);
    taken.insert(name);
    c.test_name = name;
  }
}

std::vector<std::string> split_arguments(const std::string& text) {
  std::vector<std::string> arguments;
  std::istringstream words(text);
  std::string word;
  while (words >> word) arguments.push_back(word == "''" ? std::string() : word);
  return arguments;
}

enum class SectionKind { none, input, output, errors, status };

struct Section {
  SectionKind kind = SectionKind::none;
  std::string* target = nullptr;
  std::vector<std::string> lines;
};

/// Decodes a finished section; empty lines at its end only separate it from the next case.
void finish_section(Section& section, GoldenCase* current) {
  while (!section.lines.empty() && section.lines.back().empty()) section.lines.pop_back();
  for (const std::string& line : section.lines) {
    switch (section.kind) {
      case SectionKind::input:
      case SectionKind::errors: *section.target += decode_line(line, "\n"); break;
      case SectionKind::output: *section.target += decode_output_line(line); break;
      case SectionKind::status: current->expected_status = std::stoi(line); break;
      case SectionKind::none: break;
    }
  }
  section = Section{};
}

void read_case_file(const std::filesystem::path& path, std::vector<GoldenCase>& cases) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  int line_number = 0;
  GoldenCase* current = nullptr;
  Section section;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.rfind("=== ", 0) == 0) {
      finish_section(section, current);
      cases.emplace_back();
      current = &cases.back();
      current->heading = line.substr(4);
      current->source = path.filename().string() + ":" + std::to_string(line_number);
      current->test_name = make_test_name(path.stem().string(), current->heading);
      continue;
    }
    if (current == nullptr) continue;  // comments before the first case
    if (section.kind == SectionKind::none && line.rfind("args:", 0) == 0) {
      current->arguments = split_arguments(line.substr(5));
      continue;
    }
    if (line.rfind("--- ", 0) == 0) {
      finish_section(section, current);
      std::string name = line.substr(4);
      if (name == "stdin") {
        current->has_standard_input = true;
        section = {SectionKind::input, &current->standard_input, {}};
      } else if (name.rfind("file ", 0) == 0) {
        current->files.emplace_back(name.substr(5), "");
        section = {SectionKind::input, &current->files.back().second, {}};
      } else if (name == "stdout") {
        section = {SectionKind::output, &current->expected_output, {}};
      } else if (name == "stderr") {
        section = {SectionKind::errors, &current->expected_errors, {}};
      } else if (name == "status") {
        section = {SectionKind::status, nullptr, {}};
      } else {
        throw std::runtime_error(current->source + ": unknown section " + name);
      }
      continue;
    }
    section.lines.push_back(line);
  }
  finish_section(section, current);
}

}  // namespace

std::vector<GoldenCase> read_case_folder(const std::string& folder) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".txt") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<GoldenCase> cases;
  for (const auto& path : paths) read_case_file(path, cases);
  make_test_names_unique(cases);
  return cases;
}

std::string visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    tagfold_test::append_visible(out, c);
    if (c == '\n') out += '\n';  // a line of the text stays a line of the report
  }
  return out;
}

std::string mask_dates(const std::string& text) {
  static const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  return std::regex_replace(text, date, "@DATE@");
}

std::string mask_build(const std::string& text) {
  static const std::regex build(
      "Compiled on [A-Z][a-z]{2} [0-9]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} by [^@\\n]*@[^\\n]*");
  return std::regex_replace(text, build, "Compiled on @BUILD@");
}
