// The configuration report of the administration page ("Print configuration..."): a header with the time,
// the product version and the connected server, each given service's section, the console's tool paths
// and the versions of the installed modules, written as UTF-16 (little-endian, with its byte-order mark)
// to "TARQCFG_<day>_<Mon>_<year>_<HHMM>.txt" in the installation root's reports/ folder, and opened in the
// user's editor. Two reports within one minute share a name; the second replaces the first.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/afx/CString.h"

class CServiceParameters;

class CConfigurationReport {
 public:
  // The product version as the report names it.
  static constexpr const wchar_t* kProductVersion = L"7,3,0,01181";

  // The services to report, in the report's order: receive, rules, send, Exchange service, sink; null
  // entries are left out. The modules are looked for in `programFolder` (the running program's folder
  // when empty).
  CConfigurationReport(std::vector<CServiceParameters*> services, std::string programFolder = "");

  // The whole text for the local time `when`.
  CString BuildText(std::time_t when) const;
  // "\r\nMODULE VERSIONS\r\n..." : the ELF programs of the program folder, then its "*.so", then
  // "plugins/*.so", each "% 30s: a.b.c.d" or "Not available" for a file without a version note.
  CString ModuleVersions() const;
  // The report's file name for `when`.
  static std::string FileName(std::time_t when);
  // Writes the text into reports/<FileName>; false (errno kept) when it cannot be written.
  static bool WriteFile(const std::string& path, const CString& text);
  // Starts $VISUAL with the file (else xdg-open), detached; false when neither can be found.
  static bool OpenInEditor(const std::string& path);

  // Builds and writes the report; the file's path, or empty when it could not be written.
  std::string WriteReport(std::time_t when) const;
  // WriteReport, then OpenInEditor.
  std::string Print(std::time_t when) const;

 private:
  std::vector<CServiceParameters*> m_services;
  std::string m_programFolder;
};
