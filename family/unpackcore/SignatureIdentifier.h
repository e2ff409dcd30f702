// Archives and compressed files by their signatures, and HTML by its opening markup.
#pragma once

#include <cstdint>

#include "family/unpackcore/FileHead.h"

namespace unpackcore {

bool IdentifyArchive(const FileHead& file, int32_t& fileId);
bool IdentifyHtml(const FileHead& file, int32_t& fileId);

}  // namespace unpackcore
