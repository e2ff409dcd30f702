// One key of the in-memory registry tree: its values and subkeys, both looked up without regard to case
// and kept in case-insensitive order, while every name keeps the case it was created with.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinTypes.h"

namespace amreg {

// A value as the registry functions see it. String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) hold
// wchar_t units with their terminators; every other type holds the bytes as given.
struct RegValue {
  std::wstring name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Whether values of this type hold wchar_t text (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ).
bool IsRegStringType(DWORD type);

// A string-typed value from its wchar_t units, with the terminator added when it is missing (and the
// final empty string of a multi-string). Other types take the units' bytes unchanged.
RegValue MakeRegStringValue(std::wstring name, DWORD type, std::wstring units);

// The wchar_t units of a value's data (a partial unit at the end is dropped).
std::wstring RegValueUnits(const RegValue& value);

// The key under which names are compared and ordered: simple upper-case mapping of every character.
std::wstring FoldRegName(std::wstring_view name);

// Splits "A\B\C" into its parts. Fails on a leading backslash or an empty part in the middle;
// trailing backslashes are ignored, an empty path gives no parts.
bool SplitRegPath(std::wstring_view path, std::vector<std::wstring>& parts);

class RegKeyNode {
 public:
  using ValueMap = std::map<std::wstring, RegValue>;
  using SubkeyMap = std::map<std::wstring, std::unique_ptr<RegKeyNode>>;

  explicit RegKeyNode(std::wstring name);
  RegKeyNode(const RegKeyNode&) = delete;
  RegKeyNode& operator=(const RegKeyNode&) = delete;

  const std::wstring& Name() const { return name_; }
  const ValueMap& Values() const { return values_; }
  const SubkeyMap& Subkeys() const { return subkeys_; }

  RegKeyNode* FindSubkey(std::wstring_view name);
  const RegKeyNode* FindSubkey(std::wstring_view name) const;
  // The existing subkey of that name, else a new one; `created` tells which.
  RegKeyNode& CreateSubkey(std::wstring_view name, bool* created = nullptr);
  bool RemoveSubkey(std::wstring_view name);
  void ClearSubkeys() { subkeys_.clear(); }

  // Follows `path` down from this key; null when a part is missing.
  RegKeyNode* Find(const std::vector<std::wstring>& path);
  const RegKeyNode* Find(const std::vector<std::wstring>& path) const;

  const RegValue* FindValue(std::wstring_view name) const;
  // Replaces a value of the same name; a new name keeps its case, an existing one keeps its old case.
  void SetValue(RegValue value);
  bool RemoveValue(std::wstring_view name);
  void ClearValues() { values_.clear(); }

 private:
  std::wstring name_;
  ValueMap values_;
  SubkeyMap subkeys_;
};

}  // namespace amreg
