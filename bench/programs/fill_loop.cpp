// The plain word-filling loop that tagfold's speed is compared with: the input split at
// white space into words, each word copied onto a line of the width, a full line ended
// and handed to a buffer the way tagfold hands on its lines. Nothing else.
//
//   fill_loop FILE [RUNS] [WIDTH]   prints "bytes median-seconds"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

/// Fills the words of text to the width into out; returns the bytes written.
std::size_t fill_words(const std::string& text, std::size_t width, std::vector<char>& out) {
  char line[1024];
  std::size_t fill = 0;
  std::size_t written = 0;
  const auto end_line = [&] {
    line[fill++] = '\n';
    if (written + fill > out.size()) written = 0;  // a store written out and reused
    std::memcpy(out.data() + written, line, fill);
    written += fill;
    fill = 0;
  };
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
    const char* word = p;
    while (p < end && *p != ' ' && *p != '\n' && *p != '\t' && *p != '\r') ++p;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(p - word), sizeof line - 2);
    if (n == 0) break;
    if (fill > 0 && fill + 1 + n > width) end_line();
    if (fill > 0) line[fill++] = ' ';
    if (fill + n > sizeof line - 1) end_line();
    std::memcpy(line + fill, word, n);
    fill += n;
  }
  if (fill > 0) end_line();
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fill_loop FILE [RUNS] [WIDTH]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::size_t width = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 72;
  std::vector<char> out(1 << 16);
  std::vector<double> times;
  std::size_t check = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    check += fill_words(text, width, out);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%zu %.6f %zu\n", text.size(), times[times.size() / 2], check);
  return 0;
}
