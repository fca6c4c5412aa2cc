// The known tag names, in rule order, and the hash table that finds the rule of each.
#include <algorithm>
#include <string>

#include "scanner/tag_names.hpp"

namespace tagfold {

namespace {

// The known tag names, in rule order, with the handler of each.
// Laid out by hand.
// clang-format off
constexpr TagRule tag_rules[] = {
    {"DIR", false, Action::list}, {"MENU", false, Action::list}, {"DL", false, Action::list},
    {"OL", false, Action::list}, {"UL", false, Action::list},
    {"LH", false, Action::list_header},
    {"DD", false, Action::list_item}, {"DT", false, Action::list_item}, {"LI", false, Action::list_item},
    {"A", false, Action::container_tag}, {"ABBREV", false, Action::container_tag},
    {"ABSTRACT", false, Action::container_tag}, {"ACRONYM", false, Action::container_tag},
    {"ADDED", false, Action::container_tag}, {"ADDRESS", false, Action::container_tag},
    {"ARG", false, Action::container_tag}, {"AROW", false, Action::container_tag},
    {"ARRAY", false, Action::container_tag}, {"AU", false, Action::container_tag},
    {"BLOCKQUOTE", false, Action::container_tag}, {"BQ", false, Action::container_tag},
    {"CAPTION", false, Action::container_tag}, {"CITE", false, Action::container_tag},
    {"CMD", false, Action::container_tag}, {"DIV1", false, Action::container_tag},
    {"DIV2", false, Action::container_tag}, {"DIV3", false, Action::container_tag},
    {"DIV4", false, Action::container_tag}, {"DIV5", false, Action::container_tag},
    {"DIV6", false, Action::container_tag}, {"FIG", false, Action::container_tag},
    {"FN", false, Action::container_tag}, {"FOOTNOTE", false, Action::container_tag},
    {"FORM", false, Action::container_tag}, {"HIDE", false, Action::container_tag},
    {"LANG", false, Action::container_tag}, {"MARGIN", false, Action::container_tag},
    {"MATH", false, Action::foreign_root}, {"MESSAGE", false, Action::container_tag},
    {"NOTE", false, Action::container_tag}, {"OPTION", false, Action::container_tag},
    {"OVERLAY", false, Action::container_tag}, {"PERSON", false, Action::container_tag},
    {"QUOTE", false, Action::container_tag}, {"REMOVED", false, Action::container_tag},
    {"SELECT", false, Action::container_tag}, {"TABLE", false, Action::container_tag},
    {"TEXTAREA", false, Action::container_tag},
    {"BODY", false, Action::body},
    {"H1", false, Action::heading}, {"H2", false, Action::heading}, {"H3", false, Action::heading},
    {"H4", false, Action::heading}, {"H5", false, Action::heading}, {"H6", false, Action::heading},
    {"HEAD", false, Action::head},
    {"HTML", false, Action::html},
    {"P", false, Action::paragraph},
    {"TITLE", false, Action::title},
    {"B", false, Action::phrase_tag}, {"BIG", false, Action::phrase_tag}, {"CODE", false, Action::phrase_tag},
    {"DFN", false, Action::phrase_tag}, {"EM", false, Action::phrase_tag}, {"I", false, Action::phrase_tag},
    {"KBD", false, Action::phrase_tag}, {"Q", false, Action::phrase_tag}, {"REV", false, Action::phrase_tag},
    {"S", false, Action::phrase_tag}, {"SAMP", false, Action::phrase_tag}, {"SMALL", false, Action::phrase_tag},
    {"STRONG", false, Action::phrase_tag}, {"TT", false, Action::phrase_tag}, {"U", false, Action::phrase_tag},
    {"VAR", false, Action::phrase_tag},
    {"ABOVE", false, Action::math_tag}, {"BELOW", false, Action::math_tag}, {"BOX", false, Action::math_tag},
    {"ROOT", false, Action::math_tag}, {"SUB", false, Action::math_tag}, {"SUP", false, Action::math_tag},
    {"BR", true, Action::line_break},
    {"ITEM", true, Action::inline_tag}, {"OVER", true, Action::inline_tag}, {"TAB", true, Action::inline_tag},
    {"TD", true, Action::inline_tag}, {"TH", true, Action::inline_tag}, {"TR", true, Action::inline_tag},
    {"CHANGED", true, Action::body_empty_tag}, {"HR", true, Action::body_empty_tag},
    {"IMG", true, Action::body_empty_tag}, {"INPUT", true, Action::body_empty_tag},
    {"RENDER", true, Action::body_empty_tag}, {"STYLES", true, Action::body_empty_tag},
    {"BASE", true, Action::empty_tag}, {"ISINDEX", true, Action::empty_tag}, {"META", true, Action::empty_tag},
    {"STYLE", true, Action::empty_tag}, {"NEXTID", true, Action::empty_tag},
    {"LINK", true, Action::link},
    {"CDATA", false, Action::verbatim}, {"LISTING", false, Action::verbatim},
    {"PLAINTEXT", false, Action::verbatim}, {"PRE", false, Action::verbatim}, {"XMP", false, Action::verbatim},
    {"BAR", false, Action::math_tag}, {"DDOT", false, Action::math_tag}, {"DEL", false, Action::math_tag},
    {"DOT", false, Action::math_tag}, {"HAT", false, Action::math_tag}, {"INS", false, Action::math_tag},
    {"ROW", false, Action::math_tag}, {"SQRT", false, Action::math_tag}, {"TILDE", false, Action::math_tag},
    {"VEC", false, Action::math_tag},
    {"BT", false, Action::phrase_tag}, {"T", false, Action::phrase_tag},
    {"CREDIT", false, Action::container_tag},
    {"FRAMESET", false, Action::frameset}, {"NOFRAMES", false, Action::noframes},
    {"FRAME", true, Action::empty_tag},
    {"SVG", false, Action::foreign_root},
};
// clang-format on
constexpr std::size_t tag_rule_count = std::size(tag_rules);
// A row added to or taken from the table stops the build until this number is changed with it. At
// 122 names in 512 slots about a quarter of the name table is used, so both probe loops are sure
// to meet a free slot.
static_assert(tag_rule_count == 122);

// Worked out from the table at compile time, so a longer name raises the limit by itself. With the
// present rows it is 10, from BLOCKQUOTE.
constexpr std::size_t longest_tag_name() {
  std::size_t longest = 0;
  // std::char_traits gives a length that can be taken in a constant expression, which std::strlen
  // does not promise.
  for (const TagRule& rule : tag_rules) longest = std::max(longest, std::char_traits<char>::length(rule.name));
  return longest;
}
constexpr std::size_t LONGEST_TAG_NAME = longest_tag_name();
// Strictly less, so that even the longest name leaves a byte of its key over for a NUL.
static_assert(LONGEST_TAG_NAME < NAME_KEY_SIZE);

// FNV-1a over the bytes of the key before its first NUL, or over the whole key if it has none. The
// lookup starts from the hash carried in a TagName and does not call this, so the two must be
// computed alike: otherwise a known name would be looked for from the wrong slot and could be
// missed.
constexpr std::size_t hash_of(const NameKey& key) {
  std::size_t hash = FNV_OFFSET;
  // The cast keeps a byte of 0x80 or above from being sign-extended where char is signed, which
  // would change the upper bits of the hash.
  for (std::size_t i = 0; i < NAME_KEY_SIZE && key[i] != '\0'; ++i)
    hash = (hash ^ static_cast<unsigned char>(key[i])) * FNV_PRIME;
  return hash;
}

// The names in an open-addressing hash table, so that a tag costs one or two probes.
constexpr std::size_t NAME_TABLE_SIZE = 512;

struct NameSlot {
  NameKey key{};
  // Null marks a free slot; both the building and the lookup test this and not the key.
  const TagRule* rule = nullptr;
};

// Linear probing: a name whose slot is taken goes to the next free one, and from slot 511 on to
// slot 0. Were a name listed twice, both rows would be stored, but the earlier one would be found,
// as it stands first on their common path.
constexpr std::array<NameSlot, NAME_TABLE_SIZE> make_name_table() {
  std::array<NameSlot, NAME_TABLE_SIZE> table{};
  for (const TagRule& rule : tag_rules) {
    const NameKey key = key_of(rule.name);
    std::size_t slot = hash_of(key) % NAME_TABLE_SIZE;
    while (table[slot].rule != nullptr) slot = (slot + 1) % NAME_TABLE_SIZE;
    // The address of the row itself, which is static, so a pointer handed out by the lookup stays
    // good for the whole run.
    table[slot] = {key, &rule};
  }
  return table;
}
// Being constexpr, the table is complete before any code runs, so a lookup needs no set-up call
// and no lock.
constexpr std::array<NameSlot, NAME_TABLE_SIZE> name_table = make_name_table();

}  // namespace

// Gives the row for a name, or null for one that is not in the table. It walks the same path of
// slots as the building did, from the hash modulo 512 upwards.
const TagRule* find_tag_rule(const TagName& name) {
  // Only lengths from 1 to the longest known name are looked up; one of 11 letters, say, is turned
  // away without a probe.
  if (name.length == 0 || name.length > LONGEST_TAG_NAME) return nullptr;
  // A free slot ends the search: the building puts a name in the first free slot on its path and
  // removes none, so the name cannot stand beyond it.
  for (std::size_t slot = name.hash % NAME_TABLE_SIZE; name_table[slot].rule != nullptr;
       slot = (slot + 1) % NAME_TABLE_SIZE) {
    // Different names can share a slot or a stretch of slots, so the key has to agree before the
    // row is taken.
    if (same_key(name_table[slot].key, name.key)) return name_table[slot].rule;
  }
  return nullptr;
}

}  // namespace tagfold
