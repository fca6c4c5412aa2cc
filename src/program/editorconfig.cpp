// Project settings from EditorConfig files, which the program reads itself: a file is read
// only when it is a regular file of at most 1 MiB, through a descriptor that cannot block,
// so that a FIFO, a device or a link to one named .editorconfig above a file is named and
// skipped, never read from.
#include "program/editorconfig.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "program/editorconfig_glob.hpp"
#include "site/file_io.hpp"

namespace tagfold {

namespace {

/// The largest EditorConfig file read.
constexpr std::size_t largest_file = 1 << 20;
/// Longer section names, property names and values are skipped, as the library skipped them.
constexpr std::size_t longest_section = 4096, longest_name = 1024, longest_value = 4096;

/// The whole text as a number within [smallest, largest], or -1.
int number_within(std::string_view text, int smallest, int largest) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < smallest || value > largest) return -1;
  return value;
}

/// White space as the C library's isspace has it.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

bool same_word(std::string_view text, std::string_view word) { return lower(text) == word; }

/// Where `wanted` first stands in text, or the first ";" or "#" after white space (a
/// comment), or the end.
std::size_t find_before_comment(std::string_view text, char wanted) {
  bool after_space = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != wanted && !(after_space && (text[i] == ';' || text[i] == '#')); ++i) {
    after_space = is_space(text[i]);
  }
  return i;
}

/// The last "]" before a comment, or 0 when there is none (text[0] is the "[").
std::size_t find_section_end(std::string_view text) {
  std::size_t last = 1;
  bool after_space = false;
  for (std::size_t i = 1; i < text.size() && !(after_space && (text[i] == ';' || text[i] == '#')); ++i) {
    if (text[i] == ']') last = i;
    after_space = is_space(text[i]);
  }
  return last < text.size() && text[last] == ']' ? last : 0;
}

/// The settings a section gives, by name (lower case), in the order given.
struct Section {
  std::string glob;
  std::vector<std::pair<std::string, std::string>> properties;
};

/// One EditorConfig file as read.
struct SettingsFile {
  std::string path;
  std::string folder;  ///< "" for the root
  bool root = false;   ///< `root = true` before any section
  /// The last section named "" that holds `root = true`: the settings of the sections
  /// before it are dropped there, or -1.
  int root_section = -1;
  int bad_line = 0;  ///< the first line that cannot be parsed, or 0
  std::vector<Section> sections;
};

/// The properties that the settings need; the others are not kept.
bool wanted(std::string_view name) {
  return name == "indent_size" || name == "max_line_length" || name == "end_of_line" || name == "indent_style" ||
         name == "tab_width";
}

/// Reads the lines of an EditorConfig file: comments begin with ";" or "#" at the start of
/// a line or after white space; a line is "[section]", "name = value" (or "name: value"),
/// white space or a comment, and any other counts as a line that cannot be parsed.
void parse(std::string_view text, SettingsFile& file) {
  file.sections.push_back({});  // before the first section
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    // A line ends at a NUL, and the first may begin with a byte-order mark.
    line = line.substr(0, line.find('\0'));
    if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    line = trimmed(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const std::size_t close = find_section_end(line);
      if (close == 0) {
        if (file.bad_line == 0) file.bad_line = number;
      } else if (close - 1 <= longest_section) {
        file.sections.push_back({std::string(line.substr(1, close - 1)), {}});
      }
      continue;
    }
    std::size_t separator = find_before_comment(line, '=');
    if (separator == line.size() || line[separator] != '=') separator = find_before_comment(line, ':');
    if (separator == line.size() || (line[separator] != '=' && line[separator] != ':')) {
      if (file.bad_line == 0) file.bad_line = number;
      continue;
    }
    const std::string_view name = trimmed(line.substr(0, separator));
    std::string_view value = line.substr(separator + 1);
    while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
    value = trimmed(value.substr(0, find_before_comment(value, '\0')));
    if (name.size() > longest_name || value.size() > longest_value) continue;
    Section& section = file.sections.back();
    if (section.glob.empty() && same_word(name, "root") && same_word(value, "true")) {
      file.root = true;
      file.root_section = static_cast<int>(file.sections.size() - 1);
    }
    const std::string key = lower(name);
    if (!wanted(key)) continue;
    const bool lower_value = key == "indent_size" || key == "end_of_line" || key == "indent_style";
    section.properties.emplace_back(key, lower_value ? lower(value) : std::string(value));
  }
}

/// Errors that mean there is no EditorConfig file to read there, said nothing about.
bool no_file(int error) { return error == ENOENT || error == ENOTDIR || error == EACCES || error == ENAMETOOLONG; }

/// Reads the EditorConfig file at `path` into `text`: false when there is none, or (with
/// a reason in `problem`) when it is skipped.
/// Opens the regular file `path` for reading and nothing else: a FIFO or a device (or a
/// link to one) is never opened, so neither blocks nor runs a driver's open. The name is
/// resolved once, to a descriptor that only names the file; the file is then opened
/// through that descriptor, or where /proc is not mounted, by name and looked at again.
site::Descriptor open_regular_file(const std::string& path, struct stat& status, std::string& problem) {
  const site::Descriptor named(site::open_retrying(path.c_str(), O_PATH));
  if (!named.valid()) {
    if (!no_file(errno)) problem = "cannot be read, ignored: " + site::error_text(errno);
    return site::Descriptor();
  }
  if (::fstat(named.get(), &status) != 0) {
    problem = "cannot be read, ignored: " + site::error_text(errno);
    return site::Descriptor();
  }
  if (!S_ISREG(status.st_mode)) {
    problem = "not a regular file, ignored";
    return site::Descriptor();
  }
  constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(named.get());
  site::Descriptor fd(site::open_retrying(by_descriptor.c_str(), flags));
  if (!fd.valid() && errno == ENOENT) fd.reset(site::open_retrying(path.c_str(), flags));
  struct stat opened {};
  if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) {
    if (!no_file(errno)) problem = "cannot be read, ignored: " + site::error_text(errno);
    return site::Descriptor();
  }
  if (!S_ISREG(opened.st_mode) || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
    problem = "not a regular file, ignored";
    return site::Descriptor();
  }
  status = opened;
  return fd;
}

/// Reads the EditorConfig file at `path` into `text`: false when there is none, or (with
/// a reason in `problem`) when it is skipped.
bool read_settings_file(const std::string& path, std::string& text, std::string& problem) {
  struct stat status {};
  const site::Descriptor fd = open_regular_file(path, status, problem);
  if (!fd.valid()) return false;
  const std::string too_large = "larger than 1 MiB, ignored";
  if (status.st_size > static_cast<off_t>(largest_file)) {
    problem = too_large;
    return false;
  }
  // One byte more than the most taken, for a file that grows while it is read.
  text.resize(largest_file + 1);
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t n = site::read_retrying(fd.get(), text.data() + length, text.size() - length);
    if (n < 0) {
      problem = "cannot be read, ignored: " + site::error_text(errno);
      return false;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length > largest_file) {
    problem = too_large;
    return false;
  }
  text.resize(length);
  return true;
}

/// The path from the root, with no "." or ".." or empty name in it: EditorConfig matches
/// sections against absolute paths. Empty when the current folder cannot be found.
std::string absolute_path(const std::string& path, int& error) {
  std::string whole;
  if (path.empty() || path[0] != '/') {
    const std::unique_ptr<char, decltype(&free)> folder(getcwd(nullptr, 0), free);
    if (!folder) {
      error = errno;
      return {};
    }
    whole = folder.get();
    whole += '/';
  }
  whole += path;
  std::string result;
  for (std::size_t start = 0; start < whole.size();) {
    std::size_t end = whole.find('/', start);
    if (end == std::string::npos) end = whole.size();
    const std::string_view name = std::string_view(whole).substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      result.erase(std::min(result.size(), result.rfind('/')));
      continue;
    }
    result += '/';
    result += name;
  }
  return result.empty() ? "/" : result;
}

}  // namespace

std::vector<std::string> apply_editorconfig(const std::string& path, const GivenSettings& given, Options& options) {
  std::vector<std::string> problems;
  int error = 0;
  const std::string absolute = absolute_path(path, error);
  if (absolute.empty()) {
    problems.push_back(path + ": the current folder cannot be found: " + site::error_text(error));
    return problems;
  }
  // The files from the file's folder up, to the first with root = true.
  std::vector<SettingsFile> files;
  for (std::string folder = absolute.substr(0, absolute.rfind('/'));;) {
    SettingsFile file;
    file.path = folder + "/.editorconfig";
    std::string text, problem;
    if (read_settings_file(file.path, text, problem)) {
      file.folder = folder;
      parse(text, file);
      const bool root = file.root;
      files.push_back(std::move(file));
      if (root) break;
    } else if (!problem.empty()) {
      problems.push_back(file.path + ": " + problem);
    }
    if (folder.empty()) break;
    folder.erase(folder.rfind('/'));
  }
  // A file that cannot be parsed (the farthest such) leaves the command line's settings.
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    if (file->bad_line > 0) {
      problems.push_back(file->path + ":" + std::to_string(file->bad_line) + ": cannot be parsed");
      return problems;
    }
  }
  // Closer files win over farther ones, and later sections over earlier ones.
  std::vector<std::pair<std::string, std::string>> values;
  const auto value_of = [&values](std::string_view name) -> std::string* {
    for (auto& [key, value] : values) {
      if (key == name) return &value;
    }
    return nullptr;
  };
  const auto set = [&](const std::string& name, const std::string& value) {
    if (std::string* known = value_of(name)) {
      *known = value;
    } else {
      values.emplace_back(name, value);
    }
  };
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    for (std::size_t k = 0; k < file->sections.size(); ++k) {
      if (static_cast<int>(k) == file->root_section) values.clear();
      const Section& section = file->sections[k];
      if (section.properties.empty() || !section_matches(file->folder, section.glob, absolute)) continue;
      for (const auto& [name, value] : section.properties) set(name, value);
    }
  }
  // indent_style = tab means indent_size = tab, and that is tab_width where it is given.
  const std::string* style = value_of("indent_style");
  if (style != nullptr && *style == "tab" && value_of("indent_size") == nullptr) set("indent_size", "tab");
  const std::string* tab_width = value_of("tab_width");
  std::string* indent_size = value_of("indent_size");
  if (indent_size != nullptr && tab_width != nullptr && *indent_size == "tab") *indent_size = *tab_width;

  if (indent_size != nullptr && !given.indent) {
    if (const int n = number_within(*indent_size, Options::smallest_indent, Options::largest_indent); n >= 0)
      options.indent = n;
  }
  if (const std::string* width = value_of("max_line_length"); width != nullptr && !given.width) {
    if (const int n = number_within(*width, Options::smallest_width, Options::largest_width); n >= 0) options.width = n;
  }
  if (const std::string* end = value_of("end_of_line"); end != nullptr && !given.lf) {
    if (*end == "lf") options.lf = true;
    if (*end == "crlf") options.lf = false;
  }
  return problems;
}

void take_editorconfig(const std::string& path, const GivenSettings& given, Options& options, Sink& out,
                       std::int64_t& errors) {
  for (const std::string& problem : apply_editorconfig(path, given, options)) {
    out.report("tagfold: " + problem + "\n");
    ++errors;
  }
}

}  // namespace tagfold
