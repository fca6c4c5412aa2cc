// Project settings from EditorConfig files, read with the EditorConfig library.
#include "program/editorconfig.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

#if TAGFOLD_WITH_EDITORCONFIG
#include <editorconfig/editorconfig.h>
#endif

namespace tagfold {

namespace {

/// The whole text as a number within [smallest, largest], or -1.
int number_within(std::string_view text, int smallest, int largest) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < smallest || value > largest) return -1;
  return value;
}

/// The path from the root: EditorConfig matches sections against absolute paths.
std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::unique_ptr<char, decltype(&free)> folder(getcwd(nullptr, 0), free);
  if (!folder) return path;
  std::string absolute = folder.get();
  absolute += '/';
  absolute += path;
  return absolute;
}

}  // namespace

void take_editorconfig(const std::string& path, const GivenSettings& given, Options& options, Sink& out,
                       std::int64_t& errors) {
  std::string problem;
  if (apply_editorconfig(path, given, options, problem)) return;
  out.report("tagfold: " + problem + "\n");
  ++errors;
}

#if TAGFOLD_WITH_EDITORCONFIG

bool editorconfig_supported() { return true; }

bool apply_editorconfig(const std::string& path, const GivenSettings& given, Options& options, std::string& problem) {
  const std::unique_ptr<void, decltype(&editorconfig_handle_destroy)> handle(editorconfig_handle_init(),
                                                                             editorconfig_handle_destroy);
  if (!handle) return false;
  const std::string absolute = absolute_path(path);
  if (const int error = editorconfig_parse(absolute.c_str(), handle.get()); error != 0) {
    // A positive number is the line of the file that could not be parsed.
    const char* file = editorconfig_handle_get_err_file(handle.get());
    problem = file != nullptr ? file : absolute;
    if (error > 0) {
      problem += ':';
      problem += std::to_string(error);
      problem += ": cannot be parsed";
    } else {
      problem += ": ";
      problem += editorconfig_get_error_msg(error);
    }
    return false;
  }
  const int count = editorconfig_handle_get_name_value_count(handle.get());
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* value = nullptr;
    editorconfig_handle_get_name_value(handle.get(), i, &name, &value);
    const std::string_view key = name, text = value;
    if (key == "indent_size" && !given.indent) {
      if (const int n = number_within(text, Options::smallest_indent, Options::largest_indent); n >= 0)
        options.indent = n;
    } else if (key == "max_line_length" && !given.width) {
      if (const int n = number_within(text, Options::smallest_width, Options::largest_width); n >= 0) options.width = n;
    } else if (key == "end_of_line" && !given.lf) {
      if (text == "lf") options.lf = true;
      if (text == "crlf") options.lf = false;
    }
  }
  return true;
}

#else

bool editorconfig_supported() { return false; }

bool apply_editorconfig(const std::string&, const GivenSettings&, Options&, std::string&) { return true; }

#endif

}  // namespace tagfold
