// The product's registry root and the names of its sections, in one place so that every section and
// every tool that seeds the registry agree on the layout (documented in QELRegistry.h).
#pragma once

namespace qelreg {

// Under HKEY_LOCAL_MACHINE for the machine-wide sections, under HKEY_CURRENT_USER for the console
// user's. The same root the trace settings and the hotfix installer use.
inline constexpr wchar_t kRoot[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter";

inline constexpr wchar_t kInstallSection[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install";
inline constexpr wchar_t kSMTPSection[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP";
inline constexpr wchar_t kServerSection[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server";
inline constexpr wchar_t kDashboardSection[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Dashboard";
inline constexpr wchar_t kSqlUserSection[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SqlUser";
inline constexpr wchar_t kDocsSection[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Docs";
inline constexpr wchar_t kMonitorSection[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Monitor";

// Subkeys of sections.
inline constexpr wchar_t kLDAPSubKey[] = L"LDAP";                    // of Server
inline constexpr wchar_t kEncodingViewsSubKey[] = L"EncodingViews";  // of Server
inline constexpr wchar_t kThresholdsSubKey[] = L"Thresholds";        // of Monitor

}  // namespace qelreg
