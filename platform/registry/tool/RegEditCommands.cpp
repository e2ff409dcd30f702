// amreg add/query/delete over the registry functions.
#include "platform/registry/tool/RegEditCommands.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"

namespace regedit {

namespace {

struct Options {
  std::string key;
  std::optional<std::string> valueName;  // "" for /ve
  bool allValues = false;                // /va
  std::string type = "REG_SZ";
  std::string data;
  bool force = false;
};

struct RootName {
  const char* shortName;
  const char* longName;
  HKEY key;
};

const RootName kRoots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                           {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                           {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                           {"HKU", "HKEY_USERS", HKEY_USERS},
                           {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};

const struct {
  const char* name;
  DWORD type;
} kTypes[] = {{"REG_SZ", REG_SZ},         {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_MULTI_SZ", REG_MULTI_SZ},
              {"REG_DWORD", REG_DWORD},   {"REG_QWORD", REG_QWORD},         {"REG_BINARY", REG_BINARY},
              {"REG_NONE", REG_NONE}};

// Closes an opened key.
class Key {
 public:
  ~Key() {
    if (m_key != nullptr) RegCloseKey(m_key);
  }
  HKEY* Out() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

int Usage(const char* command) {
  std::fprintf(stderr, "amreg %s: invalid syntax (amreg add|query|delete KEY [/v NAME|/ve] ...)\n", command);
  return 2;
}

bool Is(const std::string& arg, const char* option) { return strcasecmp(arg.c_str(), option) == 0; }

// False on an unknown option or a missing operand.
bool Parse(const std::vector<std::string>& args, Options& out) {
  // KEY must be the first word and must not start with '/', so an empty argument list or "/f
  // HKCU\X" fails before any option is read.
  if (args.empty() || args[0].empty() || args[0][0] == '/') return false;
  out.key = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that takes an operand but comes last, such as "KEY /v", does not match its branch
    // and falls through to the final else, so the command line is refused instead of being read
    // past its end.
    const bool hasOperand = i + 1 < args.size();
    if (Is(arg, "/v") && hasOperand) {
      // The pre-increment consumes the operand, so a value name such as "/f" is stored as a name
      // and never examined as an option.
      out.valueName = args[++i];
    } else if (Is(arg, "/ve")) {
      out.valueName = "";
    } else if (Is(arg, "/va")) {
      out.allValues = true;
    } else if (Is(arg, "/t") && hasOperand) {
      out.type = args[++i];
    } else if (Is(arg, "/d") && hasOperand) {
      out.data = args[++i];
    } else if (Is(arg, "/f")) {
      out.force = true;
    } else {
      return false;
    }
  }
  return true;
}

// The root and the subkey of KEY; false for an unknown root.
bool SplitKey(const std::string& path, HKEY& root, std::wstring& subKey, std::string& rootName) {
  // With no backslash, npos makes substr take the whole text: "HKCU" gives head "HKCU" and an
  // empty subkey, which Query accepts and Delete refuses.
  const size_t slash = path.find('\\');
  const std::string head = path.substr(0, slash);
  for (const RootName& r : kRoots) {
    // Either spelling matches, in any case, and rootName is always set to the long form, so
    // "hklm\Software" is later shown as HKEY_LOCAL_MACHINE\Software.
    if (Is(head, r.shortName) || Is(head, r.longName)) {
      root = r.key;
      rootName = r.longName;
      subKey = slash == std::string::npos ? std::wstring() : amwin::FromUtf8(path.substr(slash + 1));
      return true;
    }
  }
  return false;
}

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& out) {
  // strtoull would accept a leading minus and wrap it to a huge value, so it is refused here
  // first.
  if (text.empty() || text[0] == '-') return false;
  // errno is cleared so that an ERANGE set by strtoull on overflow is not confused with a value
  // left by an earlier call.
  errno = 0;
  char* end = nullptr;
  // The text must be longer than two characters to count as hex; "0x" alone is read as decimal and
  // then fails at the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  out = std::strtoull(hex ? text.c_str() + 2 : text.c_str(), &end, hex ? 16 : 10);
  // The end pointer must reach the terminator, so "12abc" is refused; the max bound enforces the
  // type's width, e.g. 4294967296 fails for a DWORD.
  return errno == 0 && end != nullptr && *end == '\0' && out <= max;
}

// The data of the value as RegSetValueExW takes it; false when the data does not fit the type.
bool Encode(DWORD type, const std::string& data, std::vector<BYTE>& out) {
  // Appends the UTF-16 text followed by its null, i.e. size+1 wide characters in native byte
  // order.
  auto appendWide = [&out](const std::wstring& text) {
    const auto* p = reinterpret_cast<const BYTE*>(text.c_str());
    out.insert(out.end(), p, p + (text.size() + 1) * sizeof(wchar_t));
  };
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: appendWide(amwin::FromUtf8(data)); return true;
    case REG_MULTI_SZ: {
      std::string rest = data;
      // Splits on the two characters backslash and zero: "a\0b" yields the items "a" and "b", each
      // written with its own null.
      for (size_t at; (at = rest.find("\\0")) != std::string::npos; rest = rest.substr(at + 2)) {
        appendWide(amwin::FromUtf8(rest.substr(0, at)));
      }
      // A trailing "\0" leaves rest empty, so it adds no further item.
      if (!rest.empty()) appendWide(amwin::FromUtf8(rest));
      // The extra empty string closes the list with a second null; empty /d data therefore encodes
      // as this single null.
      appendWide(L"");
      return true;
    }
    case REG_DWORD:
    case REG_QWORD: {
      uint64_t number = 0;
      // Empty data stores 0; the limit depends on the type, so REG_DWORD refuses anything above
      // 0xFFFFFFFF.
      if (!ParseNumber(data.empty() ? "0" : data, type == REG_DWORD ? 0xFFFFFFFFull : ~0ull, number)) return false;
      const size_t size = type == REG_DWORD ? 4 : 8;
      // Little-endian bytes, low byte first: 0x12345678 becomes 78 56 34 12, and a REG_QWORD gets
      // 8 bytes.
      for (size_t i = 0; i < size; ++i) out.push_back(static_cast<BYTE>(number >> (8 * i)));
      return true;
    }
    case REG_BINARY:
    case REG_NONE:
      // Each byte takes exactly two hex digits, so "0A1" is refused; empty data gives a
      // zero-length value.
      if (data.size() % 2 != 0) return false;
      for (size_t i = 0; i < data.size(); i += 2) {
        uint64_t byte = 0;
        // The 0x prefix makes ParseNumber read the pair as hex: "ff" becomes 255 and "zz" is
        // refused.
        if (!ParseNumber("0x" + data.substr(i, 2), 0xFF, byte)) return false;
        out.push_back(static_cast<BYTE>(byte));
      }
      return true;
  }
  return false;
}

std::string TypeName(DWORD type) {
  for (const auto& t : kTypes) {
    if (t.type == type) return t.name;
  }
  return "REG_UNKNOWN";
}

std::string Describe(DWORD type, const std::vector<BYTE>& data) {
  char buf[32];
  // Reads wide characters from pos up to a null or the end of the data and leaves pos after the
  // null, so the next call starts at the following string; a trailing partial character is
  // ignored.
  auto wideAt = [&data](size_t& pos) {
    std::wstring text;
    while (pos + sizeof(wchar_t) <= data.size()) {
      wchar_t c;
      std::memcpy(&c, data.data() + pos, sizeof c);
      pos += sizeof c;
      if (c == L'\0') break;
      text += c;
    }
    return amwin::ToUtf8(text);
  };
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    size_t pos = 0;
    return wideAt(pos);
  }
  if (type == REG_MULTI_SZ) {
    std::string text;
    for (size_t pos = 0; pos < data.size();) {
      const std::string item = wideAt(pos);
      // An empty item is the list's closing double null, so reading stops there even if bytes
      // follow.
      if (item.empty()) break;
      text += (text.empty() ? "" : "\\0") + item;
    }
    return text;
  }
  // A number type whose data has the wrong length is not read as a number; it falls through to the
  // hex dump, which never reads out of range.
  if ((type == REG_DWORD && data.size() == 4) || (type == REG_QWORD && data.size() == 8)) {
    uint64_t number = 0;
    // Rebuilds the number low byte first, the reverse of Encode: bytes 78 56 34 12 print as
    // 0x12345678.
    for (size_t i = 0; i < data.size(); ++i) number |= static_cast<uint64_t>(data[i]) << (8 * i);
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(number));
    return buf;
  }
  std::string hex;
  for (BYTE b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    hex += buf;
  }
  return hex;
}

// Only an answer starting with y or Y counts as yes; at end of input getline fails and the answer
// is no, so a run without /f and without a terminal cancels.
bool Confirm(const std::string& question) {
  std::fprintf(stdout, "%s (Yes/No)? ", question.c_str());
  // The prompt has no newline, so it is flushed to appear before the blocking read.
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int Fail(const char* what, LONG rc) {
  std::fprintf(stderr, "ERROR: %s (error %d)\n", what, static_cast<int>(rc));
  return 1;
}

bool ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  // The first call passes no buffer and only learns the size; the second fills a buffer of that
  // size. A missing value fails here, which Add takes as nothing to overwrite.
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.resize(size);
  return RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
}

void PrintValue(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
  // An empty name is the key's default value, the one /ve addresses.
  const std::string shown = name.empty() ? "(Default)" : amwin::ToUtf8(name);
  std::printf("    %s    %s    %s\n", shown.c_str(), TypeName(type).c_str(), Describe(type, data).c_str());
}

}  // namespace

int Add(const std::vector<std::string>& args) {
  Options o;
  HKEY root = nullptr;
  std::wstring subKey;
  std::string rootName;
  // /va has no meaning for add and is treated as wrong syntax.
  if (!Parse(args, o) || o.allValues || !SplitKey(o.key, root, subKey, rootName)) return Usage("add");
  // A marker that no kTypes name matched; the loop below replaces it when a name does.
  DWORD type = REG_NONE + 100;
  for (const auto& t : kTypes) {
    if (Is(o.type, t.name)) type = t.type;
  }
  std::vector<BYTE> data;
  // An unknown /t or data that does not fit it, such as /t REG_DWORD /d abc, returns 2 before the
  // registry is touched.
  if (type == REG_NONE + 100 || !Encode(type, o.data, data)) return Usage("add");
  Key key;
  // Creates the key if it is missing or opens it if it exists; the Key destructor closes it on
  // every return path below.
  const LONG rc = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr);
  if (rc != ERROR_SUCCESS) return Fail("cannot create the key", rc);
  // Without /v or /ve, add only makes sure the key exists, though /t and /d were still checked
  // above.
  if (!o.valueName) {
    std::printf("The operation completed successfully.\n");
    return 0;
  }
  const std::wstring name = amwin::FromUtf8(*o.valueName);
  DWORD oldType = 0;
  std::vector<BYTE> old;
  // With /f the && short-circuits, so the existing value is not even read; without it, a prompt
  // appears only when the value already exists.
  if (!o.force && ReadValue(key.Get(), name, oldType, old) &&
      !Confirm("Value " + (o.valueName->empty() ? std::string("(Default)") : *o.valueName) +
               " exists, overwrite")) {
    std::printf("The operation was cancelled.\n");
    return 1;
  }
  const LONG set =
      RegSetValueExW(key.Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  if (set != ERROR_SUCCESS) return Fail("cannot write the value", set);
  std::printf("The operation completed successfully.\n");
  return 0;
}

int Query(const std::vector<std::string>& args) {
  Options o;
  HKEY root = nullptr;
  std::wstring subKey;
  std::string rootName;
  // Query accepts neither /va nor /f.
  if (!Parse(args, o) || o.allValues || o.force || !SplitKey(o.key, root, subKey, rootName)) return Usage("query");
  Key key;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
    std::fprintf(stderr, "ERROR: The system was unable to find the specified registry key or value.\n");
    return 1;
  }
  // The path starts with the long root name, e.g. HKEY_CURRENT_USER\Software\X, and has no
  // trailing backslash for a bare root.
  const std::string path = rootName + (subKey.empty() ? "" : "\\" + amwin::ToUtf8(subKey));
  if (o.valueName) {
    const std::wstring name = amwin::FromUtf8(*o.valueName);
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadValue(key.Get(), name, type, data)) {
      std::fprintf(stderr, "ERROR: The system was unable to find the specified registry key or value.\n");
      return 1;
    }
    std::printf("\n%s\n", path.c_str());
    PrintValue(name, type, data);
    std::printf("\n");
    return 0;
  }
  std::printf("\n%s\n", path.c_str());
  // Enumeration runs until the call fails, which ends the list; each name is then read again and a
  // value that vanished meanwhile is skipped.
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    // chars is reset on each pass because the call overwrites it with the length of the name it
    // returned.
    DWORD chars = sizeof name / sizeof name[0];
    if (RegEnumValueW(key.Get(), i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (ReadValue(key.Get(), name, type, data)) PrintValue(name, type, data);
  }
  std::printf("\n");
  // Subkeys follow the values after a blank line, each printed as a full path.
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = sizeof name / sizeof name[0];
    if (RegEnumKeyExW(key.Get(), i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::printf("%s\\%s\n", path.c_str(), amwin::ToUtf8(name).c_str());
  }
  return 0;
}

int Delete(const std::vector<std::string>& args) {
  Options o;
  HKEY root = nullptr;
  std::wstring subKey;
  std::string rootName;
  // /v or /ve together with /va is contradictory and refused.
  if (!Parse(args, o) || !SplitKey(o.key, root, subKey, rootName) || (o.valueName && o.allValues)) {
    return Usage("delete");
  }
  if (subKey.empty()) return Usage("delete");  // never a whole root
  const std::string what = o.valueName ? "the registry value " + (o.valueName->empty() ? "(Default)" : *o.valueName)
                           : o.allValues ? "all values under the registry key " + o.key
                                         : "the registry key " + o.key;
  if (!o.force && !Confirm("Permanently delete " + what)) {
    std::printf("The operation was cancelled.\n");
    return 1;
  }
  // With neither /v nor /va the key is removed with all its subkeys and values.
  if (!o.valueName && !o.allValues) {
    const LONG rc = RegDeleteTreeW(root, subKey.c_str());
    if (rc != ERROR_SUCCESS) return Fail("The system was unable to find the specified registry key or value.", rc);
    std::printf("The operation completed successfully.\n");
    return 0;
  }
  Key key;
  const LONG rc = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_ALL_ACCESS, key.Out());
  if (rc != ERROR_SUCCESS) return Fail("The system was unable to find the specified registry key or value.", rc);
  // Names are collected first and deleted afterwards, since deleting during index-based
  // enumeration would shift later values down and skip some.
  std::vector<std::wstring> names;
  if (o.valueName) {
    names.push_back(amwin::FromUtf8(*o.valueName));
  } else {
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD chars = sizeof name / sizeof name[0];
      if (RegEnumValueW(key.Get(), i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.push_back(name);
    }
  }
  for (const std::wstring& name : names) {
    const LONG del = RegDeleteValueW(key.Get(), name.c_str());
    // Stops at the first failure; values already deleted stay deleted.
    if (del != ERROR_SUCCESS) return Fail("The system was unable to find the specified registry key or value.", del);
  }
  std::printf("The operation completed successfully.\n");
  return 0;
}

}  // namespace regedit
