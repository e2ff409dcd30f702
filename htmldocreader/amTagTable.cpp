// The tag table and its name index, built once per process.
#include "htmldocreader/amTagTable.h"

#include "htmldocreader/amShortNameMap.h"

namespace amTagTable {
namespace {

struct Row {
  const char* name;
  int kind;
};

// A row's position is its tag id, so inserting or reordering rows changes the ids every host sees.
constexpr Row kRows[kCount] = {
    {"!--", kRaw},    {"!", kRaw},      {"a", kFull},      {"b", kBase},     {"base", kBase},   {"body", kFull},
    {"center", kBase}, {"font", kFull}, {"form", kFull},   {"frame", kFull}, {"h1", kBase},     {"h2", kBase},
    {"h3", kBase},    {"h4", kBase},    {"h5", kBase},     {"h6", kBase},    {"head", kFull},   {"html", kFull},
    {"iframe", kFull}, {"img", kFull},  {"input", kBase},  {"marquee", kBase}, {"meta", kFull}, {"option", kBase},
    {"script", kRaw}, {"select", kBase}, {"span", kBase},  {"style", kBase}, {"table", kFull},  {"tbody", kFull},
    {"title", kFull}, {"u", kBase},     {"area", kFull},   {"object", kFull},
};

// Evaluated at compile time, so adding a name longer than amShortName::kMaxLength breaks the
// build.
constexpr bool AllNamesShort() {
  for (const Row& row : kRows)
    if (std::string_view(row.name).size() > amShortName::kMaxLength) return false;
  return true;
}
static_assert(AllNamesShort(), "the index finds names by their short keys");

// Built on the first lookup and kept for the process. A function-local static is initialised once
// even when threads race to it. Each name maps to its row number.
const amShortNameMap<int>& Index() {
  static const amShortNameMap<int> index = [] {
    amShortNameMap<int> built;
    for (int id = 0; id < kCount; ++id) built.Put(kRows[id].name, id);
    return built;
  }();
  return index;
}

}  // namespace

// A negative id or one of 34 or more gives an empty view rather than reading past the table.
std::string_view Name(int id) { return id < 0 || id >= kCount ? std::string_view() : kRows[id].name; }

int KindOf(int id) { return id < 0 || id >= kCount ? -1 : kRows[id].kind; }

int IdOf(std::string_view name) { return IdOfKey(amShortName::Key(name)); }

// A key that matches no row gives -1, the same answer IdOf gives for an unknown name.
int IdOfKey(uint64_t key) {
  const int* id = Index().FindKey(key);  // every name of the table is short
  return id != nullptr ? *id : -1;
}

}  // namespace amTagTable
