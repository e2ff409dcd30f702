// The text file form of a configuration (layout in DataManager.h): reading, writing and change detection.
#pragma once

#include <string>

#include "family/propstore/ConfigContent.h"

// Reads the two named sections of the file at path (UTF-8). False with a reason (and line number) when the
// file cannot be read, lacks the data section or holds a malformed line; out is then untouched.
bool ReadConfigFile(const std::string& path, const CString& dataSection, const CString& mapSection,
                    ConfigContent& out, CString& error);

// Writes the configuration anew: to a temporary file beside path, synced, then renamed over it, so a reader
// sees the old file or the new one. False with a reason; the old file then stays.
bool WriteConfigFile(const std::string& path, const CString& dataSection, const CString& mapSection,
                     const ConfigContent& in, CString& error);

// The text itself, as WriteConfigFile writes it; false when an object value cannot be serialised.
bool FormatConfigText(const CString& dataSection, const CString& mapSection, const ConfigContent& in,
                      std::string& text, CString& error);
bool ParseConfigText(std::string_view text, const CString& dataSection, const CString& mapSection,
                     ConfigContent& out, CString& error);

// Changes whenever the file is replaced or rewritten; empty when it cannot be examined.
std::string ConfigFileStamp(const std::string& path);
