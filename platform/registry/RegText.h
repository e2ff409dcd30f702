// The regedit export format ("Windows Registry Editor Version 5.00"): reading a text into a list of
// changes, applying them to a tree, and writing a tree back as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegKeyNode.h"

namespace amreg {

// One change a .reg text asks for. `path` starts with the hive's name ("HKEY_LOCAL_MACHINE").
struct RegChange {
  enum Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };
  Kind kind = kCreateKey;
  std::vector<std::wstring> path;
  RegValue value;  // kSetValue: the value; kDeleteValue: its name
};

// The hives a file may name, in their full names.
const std::vector<std::wstring>& RegHiveNames();

// Reads a whole .reg text: UTF-8 (with or without its byte-order mark) or UTF-16LE with its mark.
// Returns false with "line N: reason" in `error` on the first line that does not parse; nothing of
// such a text may be applied.
bool ParseRegText(std::string_view bytes, std::vector<RegChange>& changes, std::string& error);

// Applies parsed changes in order. A deletion of a missing key or value is no error.
void ApplyRegChanges(const std::vector<RegChange>& changes, RegKeyNode& root);

// Adds the hives missing below `root`.
void AddRegHives(RegKeyNode& root);

// The tree as UTF-8 .reg text, keys and values in case-insensitive order, long hex data continued on
// following lines as regedit writes it. Parsing the result gives the same tree back.
std::string FormatRegText(const RegKeyNode& root);

}  // namespace amreg
