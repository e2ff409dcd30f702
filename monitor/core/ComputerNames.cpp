// The computer names a picker offers and the check of a typed one.
#include "monitor/core/ComputerNames.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>

#include "platform/win/NameChars.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinSystem.h"

namespace {

// Host name limits are 253 characters in all and 63 per dot-separated label. The buffer for one
// hosts entry may grow only while it is below 1 << 20 bytes.
constexpr size_t kMaxName = 253;
constexpr size_t kMaxLabel = 63;
constexpr size_t kMaxEntryBuffer = 1 << 20;

// inet_pton returns 1 only for a complete address in its family's text form. The buffer is sized
// for IPv6 so both calls can share it, and the name is converted to UTF-8 because inet_pton reads
// narrow text.
bool IsAddress(const std::wstring& name) {
  const std::string text = amwin::ToUtf8(name);
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

bool IsLabelCharacter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-';
}

bool IsLabel(const std::wstring& label) {
  // Example: "-a" and "a-" fail on their ends, and "" fails, so "a..b" and a name ending in a dot
  // are refused through their empty label.
  if (label.empty() || label.size() > kMaxLabel || label.front() == L'-' || label.back() == L'-') return false;
  return std::all_of(label.begin(), label.end(), IsLabelCharacter);
}

bool IsHostName(const std::wstring& name) {
  if (name.empty() || name.size() > kMaxName) return false;
  for (size_t start = 0;;) {
    const size_t dot = name.find(L'.', start);
    // dot - start is the label's length, and npos takes the rest after the last dot. Example:
    // "mail.example" checks "mail", then "example", then returns true.
    if (!IsLabel(name.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start))) return false;
    if (dot == std::wstring::npos) return true;
    start = dot + 1;
  }
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = namechars::ToLower(c);
  return text;
}

}  // namespace

bool IsComputerName(const std::wstring& name) {
  // A path separator anywhere refuses the name before either the host name or the address check
  // runs.
  if (name.find_first_of(L"/\\") != std::wstring::npos) return false;
  return IsHostName(name) || IsAddress(name);
}

std::vector<std::wstring> ResolverHostNames() {
  // The database's one cursor is the process's: the pages walk it on the GUI thread only.
  std::vector<std::wstring> names;
  sethostent(0);
  hostent entry{};
  hostent* found = nullptr;
  std::vector<char> buffer(4096);
  int error = 0;
  for (;;) {
    const int result = gethostent_r(&entry, buffer.data(), buffer.size(), &found, &error);
    // The buffer doubles from 4096 (8192, 16384, ...). An ERANGE once it has reached the cap is
    // not retried and ends the walk through the next test.
    if (result == ERANGE && buffer.size() < kMaxEntryBuffer) {
      buffer.resize(buffer.size() * 2);  // the same entry again, with room for it
      continue;
    }
    // Any other error, or the end of the database (found stays null), stops the walk.
    if (result != 0 || found == nullptr) break;
    names.push_back(amwin::FromUtf8(found->h_name));
    for (char** alias = found->h_aliases; alias != nullptr && *alias != nullptr; ++alias) {
      names.push_back(amwin::FromUtf8(*alias));
    }
  }
  endhostent();
  return names;
}

std::vector<std::wstring> ComputerNameList(const std::wstring& localName, const std::vector<std::wstring>& hosts) {
  std::vector<std::wstring> sorted(hosts);
  // stable_sort keeps names that differ only in case in their database order, so the first of them
  // is the one kept below.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::wstring& a, const std::wstring& b) { return Lower(a) < Lower(b); });
  // The local name is put first after sorting, so it wins over a host entry that differs only in
  // case. An empty name from a failed lookup is dropped by IsComputerName.
  sorted.insert(sorted.begin(), localName);
  std::vector<std::wstring> list;
  std::vector<std::wstring> seen;
  for (const std::wstring& name : sorted) {
    const std::wstring key = Lower(name);
    // seen holds lowercased keys, so "Mail" and "mail" count as one name.
    if (!IsComputerName(name) || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    list.push_back(name);
  }
  return list;
}

std::vector<std::wstring> LocalComputerNames() {
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  // On success size holds the name's length without the terminator. On failure the local name is
  // empty and ComputerNameList leaves it out.
  return ComputerNameList(GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring(),
                          ResolverHostNames());
}
