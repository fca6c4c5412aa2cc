// The per-document sum: every document of a folder formatted on its own through the
// library, in one process, so that process start-up is not what is measured.
//
//   format_each FOLDER [RUNS]   prints "documents bytes median-seconds"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tagfold/tagfold.hpp"

namespace {

std::vector<std::string> read_documents(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> documents;
  for (const auto& path : paths) {
    std::ifstream file(path, std::ios::binary);
    documents.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return documents;
}

/// Seconds for one pass over every document; the output sizes are summed so that no
/// run can be left out.
double format_all(const std::vector<std::string>& documents, std::size_t& written) {
  tagfold::Options options;
  options.name = "document.html";
  written = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& document : documents) written += tagfold::format(document, options).output.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: format_each FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::vector<std::string> documents = read_documents(argv[1]);
  std::size_t bytes = 0;
  for (const std::string& document : documents) bytes += document.size();
  std::vector<double> times;
  std::size_t written = 0;
  for (int i = 0; i < runs; ++i) times.push_back(format_all(documents, written));
  std::sort(times.begin(), times.end());
  std::printf("%zu %zu %.6f %zu\n", documents.size(), bytes, times[times.size() / 2], written);
  return 0;
}
