// Programs by their headers: PE (program or library by the COFF characteristics) and ELF (program, shared
// library or object; a position-independent program is told from a library by its interpreter).
#pragma once

#include <cstdint>

#include "family/unpackcore/FileHead.h"

namespace unpackcore {

bool IdentifyExecutable(const FileHead& file, int32_t& fileId);

}  // namespace unpackcore
