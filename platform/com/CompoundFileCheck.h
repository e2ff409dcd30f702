// A structural check of a compound file before a reader walks it: the header, the sector allocation table, the
// directory's sector chain and the directory tree (every link inside the directory, no entry reached twice, no
// stream starting past the table or the file). libgsf recovers from most of these faults on its own, but some
// of its recoveries leak what it had built; a file that fails here is refused instead.
#pragma once

#include <string>

namespace amcom {

bool CompoundFileIsSound(const std::string& utf8Path);

}  // namespace amcom
