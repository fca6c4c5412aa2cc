// The -r and --check runs: the command line read whole first, folders replaced by the
// files under them, then every file a streamed run of its own, many at once; -r rewrites
// each file that changes, --check names it.
#include "program/in_place.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "site/file_io.hpp"
#include "site/interrupts.hpp"
#include "site/site.hpp"

namespace tagfold {

namespace {

constexpr int STATUS_WOULD_CHANGE = 1;
constexpr int STATUS_NOT_READ = 2;
constexpr int STATUS_NOT_WRITTEN = 2;

struct NamedFile {
  std::string name;
  Options options;      ///< as they stand where the file (or the folder it is in) is named
  GivenSettings given;  ///< what the options there set, which EditorConfig leaves alone
};

/// Standard input held whole: a pipe cannot be read a second time for the comparison.
class HeldInput final : public Source {
 public:
  explicit HeldInput(std::string_view content) : content_(content), rest_(content) {}
  bool next(Options&, std::int64_t&) override { return false; }
  std::int64_t read(char* destination, std::int64_t size) override {
    const std::size_t n = std::min(static_cast<std::size_t>(size), rest_.size());
    std::memcpy(destination, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override {
    if (offset < 0) return -1;
    const std::string_view from = content_.substr(std::min(content_.size(), static_cast<std::size_t>(offset)));
    const std::size_t n = std::min(static_cast<std::size_t>(size), from.size());
    std::memcpy(destination, from.data(), n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string_view content_;
  std::string_view rest_;  ///< what read has not yet given
};

/// Formats one file as a document of its own with `options`, which must outlive it.
site::Formatter formatter_for(const Options& options) {
  return [&options](Source& in, Sink& out) { return format(in, out, options); };
}

/// The names on the command line with the options where each stands; `options` ends as
/// the options after the last one.
std::vector<NamedFile> take_named_files(CommandLine& command_line, Options& options, std::int64_t& errors) {
  std::vector<NamedFile> files;
  while (const char* name = command_line.take_options(options, errors)) {
    options.name = name;
    files.push_back({name, options, command_line.given()});
  }
  return files;
}

/// The files the names stand for, each once: a folder for the HTML files under it. Each
/// file's options are those where its name, or its folder's, stands.
std::vector<Options> site_files(const CommandLine& command_line, const std::vector<NamedFile>& named, site::Site& site,
                                StandardOutput& out, int& status) {
  std::vector<site::SiteName> names;
  for (const NamedFile& file : named) names.push_back({file.name, file.options.quiet});
  std::string diagnostics;
  site::list_site_files(names, site, diagnostics, status);
  if (!diagnostics.empty()) out.report(diagnostics);
  std::vector<Options> options;
  options.reserve(site.files.size());
  for (const site::SiteFile& found : site.files) {
    const NamedFile& by = named[found.named_by];
    Options& file_options = options.emplace_back(by.options);
    file_options.name = found.name;
    if (command_line.editorconfig()) {
      std::int64_t problems = 0;
      take_editorconfig(found.name, by.given, file_options, out, problems);
      if (problems > 0) status = std::max(status, 1);
    }
  }
  return options;
}

/// The files done at once: -j, or one for each processor.
unsigned job_count(const CommandLine& command_line) {
  return command_line.jobs() > 0 ? static_cast<unsigned>(command_line.jobs()) : site::available_processors();
}

/// Runs `task` on every file on up to -j threads; each file's reports go out as soon as
/// its turn comes, and then its status to `finished`, if given.
int run_on_files(const CommandLine& command_line, StandardOutput& out, std::size_t count, const site::Task& task,
                 const site::Finished& finished = {}) {
  const auto report = [&out](std::string_view diagnostics) {
    out.report(diagnostics);
    out.write_held_reports();
  };
  return site::run_jobs(count, job_count(command_line), task, report, finished);
}

/// Reads standard input to its end: 0, or the error number when reading fails.
int read_standard_input(StandardInput& in, std::string& content) {
  constexpr std::int64_t block_size = 1 << 16;
  for (;;) {
    const std::size_t held = content.size();
    content.resize(held + block_size);
    const std::int64_t n = in.read(content.data() + held, block_size);
    if (n < 0) return errno;
    content.resize(held + static_cast<std::size_t>(n));
    if (n == 0) return 0;
  }
}

/// --check with no file named: standard input is formatted and compared, and only the
/// status tells the result.
int check_standard_input(StandardInput& in, StandardOutput& out, const Options& options) {
  std::string content;
  if (const int error = read_standard_input(in, content); error != 0) {
    out.report("tagfold: standard input: " + site::error_text(error) + "\n");
    return STATUS_NOT_READ;
  }
  HeldInput original(content);
  std::string diagnostics;
  const int status = site::check_content(original, formatter_for(options), diagnostics);
  out.report(diagnostics);
  return status;
}

}  // namespace

int rewrite_named_files(CommandLine& command_line, StandardOutput& out) {
  std::int64_t errors = 0;
  Options options = command_line.initial_options();
  const std::vector<NamedFile> named = take_named_files(command_line, options, errors);
  // A mistyped option would give every file the wrong form: none is touched.
  if (errors > 0) return 1;
  if (named.empty()) return command_line.reject_missing_files();
  int status = 0;
  site::Site site;
  const std::vector<Options> file_options = site_files(command_line, named, site, out, status);
  const bool sync = command_line.fsync();
  const auto rewrite = [&site, &file_options, sync](std::size_t index, std::string& diagnostics) {
    const site::Rewriting how{sync, file_options[index].quiet};
    return site::rewrite_in_place(site, index, how, formatter_for(file_options[index]), diagnostics);
  };
  // An interrupt from here on removes the temporary files of the rewrites in progress;
  // --check makes none.
  const site::InterruptCleanup cleanup(job_count(command_line));
  return std::max(status, run_on_files(command_line, out, site.files.size(), rewrite));
}

int check_named_files(CommandLine& command_line, StandardInput& in, StandardOutput& out) {
  std::int64_t errors = 0;
  Options options = command_line.initial_options();
  const std::vector<NamedFile> named = take_named_files(command_line, options, errors);
  if (errors > 0) return 1;
  if (named.empty()) return check_standard_input(in, out, options);
  int status = 0;
  site::Site site;
  const std::vector<Options> file_options = site_files(command_line, named, site, out, status);
  const auto check = [&site, &file_options](std::size_t index, std::string& diagnostics) {
    return site::check_file(site, index, formatter_for(file_options[index]), diagnostics);
  };
  bool listed = true;
  const auto list_changed = [&](std::size_t index, int file_status) {
    if (file_status == STATUS_WOULD_CHANGE && listed) listed = out.write(site.files[index].name + "\n");
  };
  status = std::max(status, run_on_files(command_line, out, site.files.size(), check, list_changed));
  return listed ? status : STATUS_NOT_WRITTEN;
}

}  // namespace tagfold
