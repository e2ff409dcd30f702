// The system version event. The operating system's version numbers are the kernel release's; the product
// name comes from the registry where an administrator (or an imported Windows export) has put one.
#include "dashboardevents/SystemVersion.h"

#include <sys/utsname.h>

#include <cstdio>

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"
#include "family/qelplatform/RegistryKey.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFormat.h"

namespace {

std::wstring VersionNumbers() {
  int major = 0, minor = 0, build = 0;
  struct utsname name {};
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &major, &minor, &build);
  return amwin::Format(L"%d.%d.%d", major, minor, build);
}

std::wstring WindowsVersionText() {
  const std::wstring numbers = VersionNumbers();
  RegistryKey key(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", HKEY_LOCAL_MACHINE);
  if (!key.open(KEY_READ) || !key.hasValue(L"ProductName")) return numbers;
  return key.getStringValue(L"ProductName", L"Unknown") + L" (" + numbers + L")";
}

// There is no service pack here; the field stays for the dashboard's layout.
std::wstring ServicePackText() { return std::wstring(); }

}  // namespace

SystemVersion::SystemVersion() {
  setRequeueMessage(true);
  addMappedMessage(new Header(EVENT_ID));
  addMappedMessage(new StringMappedMessage("QEL Version", QEL_VERSION));
  // Broker strings travel as UTF-8.
  addMappedMessage(new StringMappedMessage("Windows Version", amwin::ToStrictUtf8(WindowsVersionText())));
  addMappedMessage(new StringMappedMessage("Windows Service Pack", amwin::ToStrictUtf8(ServicePackText())));
}

void SystemVersion::addQELHotFixInstalled(int n) {
  if (n > 0) m_hotFixes.push_back(std::to_string(n));
}

void SystemVersion::addMappedMessages() {
  std::string joined;
  for (const std::string& fix : m_hotFixes) {
    if (!joined.empty()) joined += ',';
    joined += fix;
  }
  // A requeued event comes through here again: one field, not one per attempt.
  if (auto* existing = dynamic_cast<StringMappedMessage*>(findMappedMessage("QEL Hot Fixes"))) {
    existing->setValue(joined);
    return;
  }
  addMappedMessage(new StringMappedMessage("QEL Hot Fixes", joined));
}
