// The -r run: the command line read whole first, then every named file a streamed run of
// its own from the original to its temporary replacement, many at once.
#include "program/in_place.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "site/site.hpp"

namespace tagfold {

namespace {

struct NamedFile {
  const char* name;
  Options options;  ///< as they stand where the file is named
};

/// One file as the whole input. A failed read ends the input quietly: the rewrite sees
/// the failure itself, keeps the original and says why.
class FileSource final : public Source {
 public:
  explicit FileSource(site::Reader& in) : in_(in) {}
  bool next(Options&, std::int64_t&) override { return false; }
  std::int64_t read(char* destination, std::int64_t size) override {
    return std::max<std::int64_t>(0, in_.read(destination, static_cast<std::size_t>(size)));
  }
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override {
    return in_.read_at(destination, static_cast<std::size_t>(size), static_cast<off_t>(offset));
  }

 private:
  site::Reader& in_;
};

/// The temporary file and the file's own report. A failed write is reported by the
/// rewrite, which knows the file's name.
class FileSink final : public Sink {
 public:
  FileSink(site::Writer& out, std::string& diagnostics) : out_(out), diagnostics_(diagnostics) {}
  bool write(std::string_view output) override { return out_.write(output.data(), output.size()); }
  void report(std::string_view diagnostics) override { diagnostics_.append(diagnostics); }

 private:
  site::Writer& out_;
  std::string& diagnostics_;
};

std::vector<NamedFile> take_named_files(CommandLine& command_line, std::int64_t& errors) {
  std::vector<NamedFile> files;
  Options options = command_line.initial_options();
  while (const char* name = command_line.take_options(options, errors)) {
    options.name = name;
    files.push_back({name, options});
  }
  return files;
}

}  // namespace

int rewrite_named_files(CommandLine& command_line) {
  std::int64_t errors = 0;
  const std::vector<NamedFile> files = take_named_files(command_line, errors);
  // A mistyped option would give every file the wrong form: none is touched.
  if (errors > 0) return 1;
  if (files.empty()) return command_line.reject_missing_files();
  const bool sync = command_line.fsync();
  const auto rewrite = [&files, sync](std::size_t index, std::string& diagnostics) {
    const NamedFile& file = files[index];
    const auto format_file = [&file](site::Reader& in, site::Writer& out, std::string& file_diagnostics) {
      FileSource source(in);
      FileSink sink(out, file_diagnostics);
      return format(source, sink, file.options);
    };
    return site::rewrite_in_place(file.name, sync, format_file, diagnostics);
  };
  // Each file's reports go out as soon as its turn comes.
  const auto report = [&command_line](std::string_view diagnostics) {
    command_line.report(diagnostics);
    command_line.write_held_reports();
  };
  const unsigned jobs =
      command_line.jobs() > 0 ? static_cast<unsigned>(command_line.jobs()) : site::available_processors();
  return site::run_jobs(files.size(), jobs, rewrite, report);
}

}  // namespace tagfold
