// Reads the DNS server settings from the registry.
#include "family/amdns/DnsServerSettings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"

namespace amdns {

namespace {

// Bounds of the time-out: a stored 10 becomes 100, and 3600000 becomes 60000.
constexpr uint32_t kMinTimeoutMs = 100;
constexpr uint32_t kMaxTimeoutMs = 60000;

bool ReadDword(const wchar_t* name, DWORD& value) {
  DWORD bytes = sizeof(value);
  return RegGetValueW(HKEY_LOCAL_MACHINE, kDnsSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) ==
         ERROR_SUCCESS;
}

bool ReadString(const wchar_t* name, std::wstring& value) {
  DWORD bytes = 0;
  // The first call only asks for the size in bytes.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kDnsSettingsKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  // One spare element beyond the reported size, with the last forced to zero below, so the text
  // ends even if the stored value was not terminated.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kDnsSettingsKey, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  text.back() = L'\0';
  value = text.data();
  return true;
}

bool IsAddress(const std::string& text) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

}  // namespace

DnsServerSettings DnsServerSettings::FromRegistry() {
  DnsServerSettings settings;
  std::wstring server;
  if (ReadString(L"Server", server)) {
    const std::string text = amwin::ToUtf8(server);
    // Only a literal IPv4 or IPv6 address is taken; a host name such as "dns.example" leaves the
    // system resolver in use.
    if (IsAddress(text)) settings.server = text;
  }
  DWORD value = 0;
  // A port of 0 or above 65535 is ignored and 53 stays. The port is kept even with no server,
  // where nothing uses it.
  if (ReadDword(L"Port", value) && value > 0 && value <= 65535) settings.port = static_cast<uint16_t>(value);
  if (ReadDword(L"TimeoutMs", value)) settings.timeoutMs = std::clamp<uint32_t>(value, kMinTimeoutMs, kMaxTimeoutMs);
  return settings;
}

}  // namespace amdns
