// The fixed table of the 34 tags a host is told about: the row number is the tag id the host sees, the kind says
// which record the parser builds for the tag (0 id and closing flag, 1 also the raw text, 2 also attributes and
// inner text).
#pragma once

#include <cstdint>
#include <string_view>

namespace amTagTable {

constexpr int kCount = 34;
enum Kind { kBase = 0, kRaw = 1, kFull = 2 };

// "" for an id outside the table.
std::string_view Name(int id);
// -1 for an id outside the table.
int KindOf(int id);
// The id of a name (exact, lower case), or -1.
int IdOf(std::string_view name);
// The same by the name's key (see amShortName): what the parser asks for every tag.
int IdOfKey(uint64_t key);

}  // namespace amTagTable
