// Formats files with tagfold::format from eight threads at once, each file several times,
// and writes what each gave (output, reports and status) to a folder, for comparison with
// the program's. Every round of a file must give the same as its first.
//
//   consumer OUT_FOLDER FILE...    writes OUT_FOLDER/<n>.out, <n>.err and <n>.status
//   consumer --version             writes "LIBRARY HEADERS CPLUSPLUS": the linked library's
//                                  version, the headers' and the language version built with
//   consumer --stream NAME         formats standard input to standard output, reports to
//                                  standard error, through the library's descriptor source
//                                  and sink; exits with the run's status
#include <tagfold/tagfold.hpp>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int THREADS = 8;
constexpr std::size_t ROUNDS = 4;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s %s %ld\n", tagfold::version(), TAGFOLD_VERSION_STRING, static_cast<long>(__cplusplus));
    return 0;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--stream") {
    tagfold::Options options;
    options.banner = false;
    options.name = argv[2];
    tagfold::DescriptorSource source(0);
    tagfold::DescriptorSink sink(1, 2);
    return tagfold::format(source, sink, options);
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: consumer OUT_FOLDER FILE... | consumer --version | consumer --stream NAME\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<const char*> names(argv + 2, argv + argc);
  std::vector<std::string> documents;
  for (const char* name : names) documents.push_back(read_file(name));

  // Every (round, file) is one task; the threads take them in turn.
  const std::size_t tasks = ROUNDS * names.size();
  std::vector<tagfold::Result> results(tasks);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      for (std::size_t task; (task = next.fetch_add(1)) < tasks;) {
        const std::size_t file = task % names.size();
        tagfold::Options options;
        options.banner = false;
        options.name = names[file];
        results[task] = tagfold::format(documents[file], options);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  int status = 0;
  for (std::size_t file = 0; file < names.size(); ++file) {
    const tagfold::Result& first = results[file];
    for (std::size_t round = 1; round < ROUNDS; ++round) {
      const tagfold::Result& again = results[round * names.size() + file];
      if (again.output != first.output || again.diagnostics != first.diagnostics || again.status != first.status) {
        std::fprintf(stderr, "consumer: %s gave another result in round %zu\n", names[file], round);
        status = 1;
      }
    }
    const std::string stem = folder + "/" + std::to_string(file);
    write_file(stem + ".out", first.output);
    write_file(stem + ".err", first.diagnostics);
    write_file(stem + ".status", std::to_string(first.status) + "\n");
  }
  return status;
}
