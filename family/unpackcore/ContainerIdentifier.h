// Containers by their structure, read through libgsf: compound files by root class ID and top-level stream
// names, ZIP packages by [Content_Types].xml (Office Open XML), "mimetype" (OpenDocument, EPUB) or a Java
// manifest. Member reads are capped; a container libgsf refuses is told by its signature alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "family/unpackcore/FileHead.h"

namespace unpackcore {

bool IdentifyCompoundFile(const FileHead& file, int32_t& fileId);
// `extensionIds`: the IDs registered for extensions; a plain ZIP whose extension is registered for a
// ZIP-based ID (a Java archive) gets that ID.
bool IdentifyZip(const FileHead& file, const std::map<std::wstring, int32_t>& extensionIds, int32_t& fileId);
// Whether the first entry of a ZIP file is encrypted.
bool IsEncryptedZip(const FileHead& file);

}  // namespace unpackcore
