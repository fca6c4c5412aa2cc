// The hash table that finds the row of each name of the element table.
#include <algorithm>

#include "scanner/tag_names.hpp"

namespace tagfold {

namespace {

constexpr std::size_t element_count = std::size(elements);
static_assert(element_count == 187);

constexpr std::size_t longest_tag_name() {
  std::size_t longest = 0;
  for (const Element& element : elements) longest = std::max(longest, element.name.size());
  return longest;
}
constexpr std::size_t LONGEST_TAG_NAME = longest_tag_name();
static_assert(LONGEST_TAG_NAME < NAME_KEY_SIZE);

constexpr std::size_t hash_of(const NameKey& key) {
  std::size_t hash = FNV_OFFSET;
  for (std::size_t i = 0; i < NAME_KEY_SIZE && key[i] != '\0'; ++i)
    hash = (hash ^ static_cast<unsigned char>(key[i])) * FNV_PRIME;
  return hash;
}

// The names in an open-addressing hash table, so that a tag costs one or two probes.
constexpr std::size_t NAME_TABLE_SIZE = 512;

struct NameSlot {
  NameKey key{};
  const Element* element = nullptr;
};

constexpr std::array<NameSlot, NAME_TABLE_SIZE> make_name_table() {
  std::array<NameSlot, NAME_TABLE_SIZE> table{};
  for (const Element& element : elements) {
    const NameKey key = key_of(element.name);
    std::size_t slot = hash_of(key) % NAME_TABLE_SIZE;
    while (table[slot].element != nullptr) slot = (slot + 1) % NAME_TABLE_SIZE;
    table[slot] = {key, &element};
  }
  return table;
}
constexpr std::array<NameSlot, NAME_TABLE_SIZE> name_table = make_name_table();

}  // namespace

const Element* find_element(const TagName& name) {
  if (name.length == 0 || name.length > LONGEST_TAG_NAME) return nullptr;
  for (std::size_t slot = name.hash % NAME_TABLE_SIZE; name_table[slot].element != nullptr;
       slot = (slot + 1) % NAME_TABLE_SIZE) {
    if (same_key(name_table[slot].key, name.key)) return name_table[slot].element;
  }
  return nullptr;
}

}  // namespace tagfold
