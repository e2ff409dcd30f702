// The tag table and its name index, built once per process.
#include "htmldocreader/amTagTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "htmldocreader/amShortName.h"

namespace amTagTable {
namespace {

struct Row {
  const char* name;
  int kind;
};

constexpr Row kRows[kCount] = {
    {"!--", kRaw},    {"!", kRaw},      {"a", kFull},      {"b", kBase},     {"base", kBase},   {"body", kFull},
    {"center", kBase}, {"font", kFull}, {"form", kFull},   {"frame", kFull}, {"h1", kBase},     {"h2", kBase},
    {"h3", kBase},    {"h4", kBase},    {"h5", kBase},     {"h6", kBase},    {"head", kFull},   {"html", kFull},
    {"iframe", kFull}, {"img", kFull},  {"input", kBase},  {"marquee", kBase}, {"meta", kFull}, {"option", kBase},
    {"script", kRaw}, {"select", kBase}, {"span", kBase},  {"style", kBase}, {"table", kFull},  {"tbody", kFull},
    {"title", kFull}, {"u", kBase},     {"area", kFull},   {"object", kFull},
};

constexpr bool AllNamesShort() {
  for (const Row& row : kRows)
    if (std::string_view(row.name).size() > amShortName::kMaxLength) return false;
  return true;
}
static_assert(AllNamesShort(), "the index finds names by their short keys");

using IndexEntry = std::pair<uint64_t, int>;  // a name's short key and its id, sorted by key

const std::array<IndexEntry, kCount>& Index() {
  static const std::array<IndexEntry, kCount> index = [] {
    std::array<IndexEntry, kCount> built{};
    for (int id = 0; id < kCount; ++id) built[size_t(id)] = {amShortName::Key(kRows[id].name), id};
    std::sort(built.begin(), built.end());
    return built;
  }();
  return index;
}

}  // namespace

std::string_view Name(int id) { return id < 0 || id >= kCount ? std::string_view() : kRows[id].name; }

int KindOf(int id) { return id < 0 || id >= kCount ? -1 : kRows[id].kind; }

int IdOf(std::string_view name) {
  const uint64_t key = amShortName::Key(name);
  if (key == 0) return -1;  // every name of the table is short
  const auto& index = Index();
  auto at = std::lower_bound(index.begin(), index.end(), key,
                             [](const IndexEntry& entry, uint64_t wanted) { return entry.first < wanted; });
  return at != index.end() && at->first == key ? at->second : -1;
}

}  // namespace amTagTable
