// The hash table that finds the row of each name of the element table.
#include <algorithm>
#include <cstdint>

#include "scanner/tag_names.hpp"

namespace tagfold {

namespace {

constexpr std::size_t element_count = std::size(elements);
static_assert(element_count == 182);

constexpr std::size_t longest_tag_name() {
  std::size_t longest = 0;
  for (const Element& element : elements) longest = std::max(longest, element.name.size());
  return longest;
}
constexpr std::size_t LONGEST_TAG_NAME = longest_tag_name();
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

// A slot holds the row's index rather than its address: the sanitizers make comparing
// addresses no constant expression.
struct NameSlot {
  NameKey key{};
  std::uint16_t row = 0;  ///< 1 + the row's index in the element table; 0: an empty slot
};
static_assert(element_count < UINT16_MAX);

constexpr std::array<NameSlot, NAME_TABLE_SIZE> make_name_table() {
  std::array<NameSlot, NAME_TABLE_SIZE> table{};
  for (std::size_t index = 0; index < element_count; ++index) {
    const NameKey key = key_of(elements[index].name);
    std::size_t slot = hash_of(key) % NAME_TABLE_SIZE;
    while (table[slot].row != 0) slot = (slot + 1) % NAME_TABLE_SIZE;
    table[slot] = {key, static_cast<std::uint16_t>(index + 1)};
  }
  return table;
}
constexpr std::array<NameSlot, NAME_TABLE_SIZE> name_table = make_name_table();

}  // namespace

const Element* find_element(const TagName& name) {
  if (name.length == 0 || name.length > LONGEST_TAG_NAME) return nullptr;
  for (std::size_t slot = name.hash % NAME_TABLE_SIZE; name_table[slot].row != 0; slot = (slot + 1) % NAME_TABLE_SIZE) {
    if (same_key(name_table[slot].key, name.key)) return &elements[name_table[slot].row - 1];
  }
  return nullptr;
}

}  // namespace tagfold
