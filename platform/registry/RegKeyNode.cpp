// The in-memory registry tree; see RegKeyNode.h.
#include "platform/registry/RegKeyNode.h"

#include <unicode/uchar.h>

#include <cstring>

#include "platform/registry/Registry.h"

namespace amreg {

// Values and subkeys are kept in maps keyed by FoldRegName, so lookup, insertion and removal
// ignore case, while each stored RegValue or node keeps the spelling it was first given. Subkeys
// are owned through unique_ptr, so removing or clearing one frees its whole subtree. Find walks a
// split path one FindSubkey at a time, and SplitRegPath produces such paths from backslash text.
// String values are stored as wchar_t units with terminators: MakeRegStringValue builds them and
// RegValueUnits reads them back.
bool IsRegStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

RegValue MakeRegStringValue(std::wstring name, DWORD type, std::wstring units) {
  if (IsRegStringType(type)) {
    // An empty input becomes "\0" and "ab" becomes "ab\0"; text that already ends in a null is
    // left alone.
    if (units.empty() || units.back() != L'\0') units += L'\0';
    // A multi-string ends with an empty string: "a\0b\0" becomes "a\0b\0\0"; a lone "\0" is an empty list.
    if (type == REG_MULTI_SZ && units.size() > 1 && units[units.size() - 2] != L'\0') units += L'\0';
  }
  RegValue value;
  value.name = std::move(name);
  value.type = type;
  value.data.resize(units.size() * sizeof(wchar_t));
  if (!units.empty()) std::memcpy(value.data.data(), units.data(), value.data.size());
  return value;
}

std::wstring RegValueUnits(const RegValue& value) {
  std::wstring units(value.data.size() / sizeof(wchar_t), L'\0');
  if (!units.empty()) std::memcpy(units.data(), value.data.data(), units.size() * sizeof(wchar_t));
  return units;
}

std::wstring FoldRegName(std::wstring_view name) {
  std::wstring folded;
  folded.reserve(name.size());
  // Each unit is mapped on its own, so the folded name has the same length as the original.
  for (wchar_t c : name) folded += static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c)));
  return folded;
}

bool SplitRegPath(std::wstring_view path, std::vector<std::wstring>& parts) {
  parts.clear();
  while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  if (path.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(L'\\', start);
    const std::wstring_view part = path.substr(start, end == std::wstring_view::npos ? end : end - start);
    // A leading backslash, or two backslashes in a row, produce an empty part and fail the split.
    if (part.empty()) return false;
    parts.emplace_back(part);
    if (end == std::wstring_view::npos) return true;
    start = end + 1;
  }
}

RegKeyNode::RegKeyNode(std::wstring name) : name_(std::move(name)) {}

RegKeyNode* RegKeyNode::FindSubkey(std::wstring_view name) {
  auto it = subkeys_.find(FoldRegName(name));
  return it == subkeys_.end() ? nullptr : it->second.get();
}

const RegKeyNode* RegKeyNode::FindSubkey(std::wstring_view name) const {
  auto it = subkeys_.find(FoldRegName(name));
  return it == subkeys_.end() ? nullptr : it->second.get();
}

RegKeyNode& RegKeyNode::CreateSubkey(std::wstring_view name, bool* created) {
  auto [it, inserted] = subkeys_.try_emplace(FoldRegName(name));
  // A node is made only when the folded name was absent, so an existing subkey keeps its subtree
  // and its original spelling.
  if (inserted) it->second = std::make_unique<RegKeyNode>(std::wstring(name));
  if (created != nullptr) *created = inserted;
  return *it->second;
}

bool RegKeyNode::RemoveSubkey(std::wstring_view name) { return subkeys_.erase(FoldRegName(name)) != 0; }

// An empty path returns this node itself.
RegKeyNode* RegKeyNode::Find(const std::vector<std::wstring>& path) {
  RegKeyNode* node = this;
  for (const std::wstring& part : path) {
    node = node->FindSubkey(part);
    if (node == nullptr) return nullptr;
  }
  return node;
}

const RegKeyNode* RegKeyNode::Find(const std::vector<std::wstring>& path) const {
  const RegKeyNode* node = this;
  for (const std::wstring& part : path) {
    node = node->FindSubkey(part);
    if (node == nullptr) return nullptr;
  }
  return node;
}

const RegValue* RegKeyNode::FindValue(std::wstring_view name) const {
  auto it = values_.find(FoldRegName(name));
  return it == values_.end() ? nullptr : &it->second;
}

void RegKeyNode::SetValue(RegValue value) {
  auto [it, inserted] = values_.try_emplace(FoldRegName(value.name));
  // Setting "run" over an existing "Run" stores the new data under the name "Run".
  if (!inserted) value.name = it->second.name;
  it->second = std::move(value);
}

bool RegKeyNode::RemoveValue(std::wstring_view name) { return values_.erase(FoldRegName(name)) != 0; }

}  // namespace amreg
