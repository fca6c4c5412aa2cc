// Section globs of EditorConfig files: the folder and the glob make one pattern, read as
// the EditorConfig library read it (so that every project's settings stay as they were),
// compiled to a small program of byte tests and branches. The program runs as a
// backtracking search that tries the choices in order (longest first for `*` and `**`,
// the first text first in braces) and visits each pair of step and position at most once,
// so a glob of any shape costs at most its length times the path's.
#include "program/editorconfig_glob.hpp"

#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tagfold {

namespace {

/// The bytes of the folder that are escaped, so that they stand for themselves.
constexpr std::string_view special_bytes = "?[]\\*-{},";

enum class Op : std::uint8_t {
  byte,         ///< the byte `byte`
  not_newline,  ///< any byte but a line feed
  not_slash,    ///< any byte but "/"
  set,          ///< a byte of sets[next]
  split,        ///< go on at `next`, and failing that at `other`
  jump,         ///< go on at `next`
  save,         ///< keep the position in slot `next`
  match,        ///< the end of the path (or a line feed that ends it)
};

struct Step {
  Op op;
  unsigned char byte = 0;
  int next = 0;
  int other = 0;
};

/// What the pattern reads as, before it is laid out in steps.
struct Node;
using Sequence = std::vector<Node>;
struct Node {
  enum class Kind { byte, not_slash, star, double_star, slashes, set, number, group } kind;
  unsigned char byte = 0;
  int index = 0;                  ///< the set's or the number's
  std::vector<Sequence> choices;  ///< a group's
};

struct Program {
  std::vector<Step> steps;
  std::vector<std::bitset<256>> sets;
  std::vector<std::pair<int, int>> ranges;  ///< each number's smallest and largest value
};

/// strtol's value as an int, as the range of a {num1..num2} is read.
int integer_at(const std::string& text, std::size_t start) {
  return static_cast<int>(std::strtol(text.c_str() + start, nullptr, 10));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// Whether text[start, end) is "{" [+-]digits ".." [+-]digits "}".
bool is_number_range(const std::string& text, std::size_t start, std::size_t end) {
  std::size_t i = start + 1;
  const auto number = [&] {
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t first = i;
    while (i < end && is_digit(text[i])) ++i;
    return i > first;
  };
  if (!number() || text.compare(i, 2, "..") != 0) return false;
  i += 2;
  return number() && i + 1 == end && text[i] == '}';
}

/// Braces are groups only when they pair up: no "}" before its "{", as many of each.
bool braces_pair(const std::string& pattern) {
  int open = 0, close = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      ++i;
      continue;
    }
    if (pattern[i] == '}') ++close;
    if (pattern[i] == '{') ++open;
    if (close > open) return false;
  }
  return open == close;
}

/// Reads the pattern into nodes: false when it has a "[" that never closes, or a range
/// out of order, which match nothing.
class Reader {
 public:
  Reader(const std::string& pattern, Program& program)
      : pattern_(pattern), plain_(pattern.size(), false), paired_(braces_pair(pattern)), program_(program) {}

  bool read(Sequence& whole) {
    open_.push_back({Sequence{}});
    for (std::size_t i = 0; i < pattern_.size(); ++i) {
      if (!read_at(i)) return false;
    }
    if (open_.size() != 1) return false;
    whole = std::move(open_.back().back());
    return true;
  }

 private:
  Sequence& current() { return open_.back().back(); }
  void add_byte(char c) { current().push_back({Node::Kind::byte, static_cast<unsigned char>(c), 0, {}}); }
  void add(Node::Kind kind, int index = 0) { current().push_back({kind, 0, index, {}}); }

  /// Reads the item at i, leaving i on its last byte.
  bool read_at(std::size_t& i) {
    const std::size_t size = pattern_.size();
    const char c = pattern_[i];
    switch (c) {
      case '\\':
        if (i + 1 < size) ++i;
        add_byte(pattern_[i]);
        return true;
      case '?': add(Node::Kind::not_slash); return true;
      case '*':
        if (i + 1 < size && pattern_[i + 1] == '*') {
          ++i;
          add(Node::Kind::double_star);
        } else {
          add(Node::Kind::star);
        }
        return true;
      case '[': return read_bracket(i);
      case '{': read_open_brace(i); return true;
      case '}':
        if (plain_[i] || !paired_) {
          add_byte(c);
          return true;
        }
        if (open_.size() == 1) return false;
        {
          Node group{Node::Kind::group, 0, 0, std::move(open_.back())};
          open_.pop_back();
          current().push_back(std::move(group));
        }
        return true;
      case ',':
        if (open_.size() > 1) {
          open_.back().emplace_back();
        } else {
          add_byte(c);
        }
        return true;
      case '/':
        if (pattern_.compare(i, 4, "/**/") == 0) {
          add(Node::Kind::slashes);
          i += 3;
        } else {
          add_byte(c);
        }
        return true;
      default: add_byte(c); return true;
    }
  }

  /// "[seq]" or "[!seq]"; a "[" with a "/" before its "]" stands for itself, up to the "]".
  bool read_bracket(std::size_t& i) {
    const std::size_t size = pattern_.size();
    for (std::size_t j = i; j < size && pattern_[j] != ']'; ++j) {
      if (pattern_[j] == '\\' && j + 1 < size) {
        ++j;
      } else if (pattern_[j] == '/') {
        std::size_t end = pattern_.find(']', i);
        if (end == std::string::npos) end = size;
        for (std::size_t k = i; k < end; ++k) add_byte(pattern_[k]);
        if (end < size) add_byte(']');
        i = end < size ? end : size - 1;
        return true;
      }
    }
    std::size_t j = i + 1;
    const bool negated = j < size && pattern_[j] == '!';
    if (negated) ++j;
    std::bitset<256> set;
    // A "]" first in the set is one of its bytes.
    for (bool first = true;; first = false) {
      if (j >= size) return false;
      if (pattern_[j] == ']' && !first) break;
      const unsigned char low = item_at(j);
      if (j + 1 < size && pattern_[j] == '-' && pattern_[j + 1] != ']') {
        ++j;
        const unsigned char high = item_at(j);
        if (high < low) return false;
        for (unsigned b = low; b <= high; ++b) set.set(b);
      } else {
        set.set(low);
      }
    }
    if (negated) set.flip();
    program_.sets.push_back(set);
    add(Node::Kind::set, static_cast<int>(program_.sets.size() - 1));
    i = j;
    return true;
  }

  /// The byte of the set at j, escaped or not; j moves past it.
  unsigned char item_at(std::size_t& j) {
    if (pattern_[j] == '\\' && j + 1 < pattern_.size()) ++j;
    char c = pattern_[j++];
    // Inside braces a comma in a set was read as "|".
    if (c == ',' && open_.size() > 1) c = '|';
    return static_cast<unsigned char>(c);
  }

  /// "{" opens a group when a "," comes before its "}"; "{num1..num2}" is a number; any
  /// other "{...}" stands for itself.
  void read_open_brace(std::size_t& i) {
    if (!paired_) {
      add_byte('{');
      return;
    }
    const std::size_t size = pattern_.size();
    std::size_t end = i + 1;
    bool single = true;
    for (; end < size && (pattern_[end] != '}' || plain_[end]); ++end) {
      if (pattern_[end] == '\\' && end + 1 < size) {
        ++end;
      } else if (pattern_[end] == ',') {
        single = false;
        break;
      }
    }
    if (end == size) single = false;
    if (!single) {
      open_.push_back({Sequence{}});
      return;
    }
    if (!is_number_range(pattern_, i, end + 1)) {
      add_byte('{');
      plain_[end] = true;
      return;
    }
    const std::size_t dots = pattern_.find("..", i);
    program_.ranges.emplace_back(integer_at(pattern_, i + 1), integer_at(pattern_, dots + 2));
    add(Node::Kind::number, static_cast<int>(program_.ranges.size() - 1));
    i = end;
  }

  const std::string& pattern_;
  std::vector<bool> plain_;  ///< a "}" that closes a "{...}" standing for itself
  bool paired_;
  std::vector<std::vector<Sequence>> open_;  ///< the groups open, each with its choices so far
  Program& program_;
};

int add_step(Program& program, Op op, int next = 0, unsigned char byte = 0) {
  program.steps.push_back({op, byte, next, 0});
  return static_cast<int>(program.steps.size() - 1);
}

int here(const Program& program) { return static_cast<int>(program.steps.size()); }

/// Any number of bytes of one kind, as many as can be first.
void add_loop(Program& program, Op op) {
  const int split = add_step(program, Op::split, here(program) + 1);
  add_step(program, op);
  add_step(program, Op::jump, split);
  program.steps[static_cast<std::size_t>(split)].other = here(program);
}

void lay_out(const Sequence& sequence, Program& program) {
  for (const Node& node : sequence) {
    switch (node.kind) {
      case Node::Kind::byte: add_step(program, Op::byte, 0, node.byte); break;
      case Node::Kind::not_slash: add_step(program, Op::not_slash); break;
      case Node::Kind::star: add_loop(program, Op::not_slash); break;
      case Node::Kind::double_star: add_loop(program, Op::not_newline); break;
      case Node::Kind::slashes: {
        // "/**/": one "/", or "/" anything "/".
        const int split = add_step(program, Op::split, here(program) + 1);
        add_step(program, Op::byte, 0, '/');
        const int jump = add_step(program, Op::jump);
        program.steps[static_cast<std::size_t>(split)].other = here(program);
        add_step(program, Op::byte, 0, '/');
        add_loop(program, Op::not_newline);
        add_step(program, Op::byte, 0, '/');
        program.steps[static_cast<std::size_t>(jump)].next = here(program);
        break;
      }
      case Node::Kind::set: add_step(program, Op::set, node.index); break;
      case Node::Kind::number: {
        // An optional sign and digits, kept to be compared with the range at the end.
        add_step(program, Op::save, 2 * node.index);
        std::bitset<256> signs, digits;
        signs.set('+');
        signs.set('-');
        for (unsigned char d = '0'; d <= '9'; ++d) digits.set(d);
        program.sets.push_back(signs);
        program.sets.push_back(digits);
        const int sign_set = static_cast<int>(program.sets.size() - 2);
        const int split = add_step(program, Op::split, here(program) + 1);
        add_step(program, Op::set, sign_set);
        program.steps[static_cast<std::size_t>(split)].other = here(program);
        const int digit = add_step(program, Op::set, sign_set + 1);
        const int more = add_step(program, Op::split, digit);
        program.steps[static_cast<std::size_t>(more)].other = here(program);
        add_step(program, Op::save, 2 * node.index + 1);
        break;
      }
      case Node::Kind::group: {
        std::vector<int> jumps;
        for (std::size_t k = 0; k + 1 < node.choices.size(); ++k) {
          const int split = add_step(program, Op::split, here(program) + 1);
          lay_out(node.choices[k], program);
          jumps.push_back(add_step(program, Op::jump));
          program.steps[static_cast<std::size_t>(split)].other = here(program);
        }
        lay_out(node.choices.back(), program);
        for (const int jump : jumps) program.steps[static_cast<std::size_t>(jump)].next = here(program);
        break;
      }
    }
  }
}

/// The numbers the match took are in their ranges, written without a leading zero.
bool numbers_fit(const Program& program, std::string_view path, const std::vector<std::ptrdiff_t>& slots) {
  for (std::size_t k = 0; k < program.ranges.size(); ++k) {
    const std::ptrdiff_t start = slots[2 * k], end = slots[2 * k + 1];
    if (start < 0 || end < 0) continue;
    if (path[static_cast<std::size_t>(start)] == '0') return false;
    const std::string digits(path.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    const int value = integer_at(digits, 0);
    if (value < program.ranges[k].first || value > program.ranges[k].second) return false;
  }
  return true;
}

bool run(const Program& program, std::string_view path) {
  const std::size_t width = path.size() + 1;
  std::vector<bool> visited(program.steps.size() * width, false);
  std::vector<std::ptrdiff_t> slots(2 * program.ranges.size(), -1);
  // A choice still to try, or (slot >= 0) a slot to set back on the way back.
  struct Pending {
    int step;
    std::size_t at;
    int slot;
    std::ptrdiff_t value;
  };
  std::vector<Pending> pending{{0, 0, -1, 0}};
  while (!pending.empty()) {
    const Pending taken = pending.back();
    pending.pop_back();
    if (taken.slot >= 0) {
      slots[static_cast<std::size_t>(taken.slot)] = taken.value;
      continue;
    }
    int step = taken.step;
    std::size_t at = taken.at;
    for (;;) {
      const std::size_t seen = static_cast<std::size_t>(step) * width + at;
      if (visited[seen]) break;
      visited[seen] = true;
      const Step& s = program.steps[static_cast<std::size_t>(step)];
      const unsigned char b = at < path.size() ? static_cast<unsigned char>(path[at]) : 0;
      bool fits = at < path.size();
      switch (s.op) {
        case Op::byte: fits = fits && b == s.byte; break;
        case Op::not_newline: fits = fits && b != '\n'; break;
        case Op::not_slash: fits = fits && b != '/'; break;
        case Op::set: fits = fits && program.sets[static_cast<std::size_t>(s.next)].test(b); break;
        case Op::split:
          pending.push_back({s.other, at, -1, 0});
          step = s.next;
          continue;
        case Op::jump: step = s.next; continue;
        case Op::save:
          pending.push_back({0, 0, s.next, slots[static_cast<std::size_t>(s.next)]});
          slots[static_cast<std::size_t>(s.next)] = static_cast<std::ptrdiff_t>(at);
          ++step;
          continue;
        case Op::match:
          // The first match found decides: numbers out of range fail it, with no other try.
          if (at == path.size() || (at + 1 == path.size() && b == '\n')) return numbers_fit(program, path, slots);
          fits = false;
          break;
      }
      if (!fits) break;
      ++step;
      ++at;
    }
  }
  return false;
}

}  // namespace

bool section_matches(std::string_view folder, std::string_view glob, std::string_view path) {
  std::string pattern;
  for (const char c : folder) {
    if (special_bytes.find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  // Without a "/" the glob matches a name at any depth; with one, from the folder.
  if (glob.find('/') == std::string_view::npos) {
    pattern += "**/";
  } else if (glob.front() != '/') {
    pattern += '/';
  }
  pattern += glob;
  Program program;
  Sequence whole;
  if (!Reader(pattern, program).read(whole)) return false;
  lay_out(whole, program);
  add_step(program, Op::match);
  return run(program, path);
}

}  // namespace tagfold
