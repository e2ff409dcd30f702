// The product's machine-wide registry settings, handed out as sections. Every value is read when its
// getter is called; a missing value gives the default its getter documents, chosen so that an empty
// registry gives a working installation under amwin::InstallRoot().
//
// Layout, under HKEY_LOCAL_MACHINE\SOFTWARE\Ambrel plc\Tessaly Email Filter (QELRegistryRoot.h):
//   Install     InstallPath, ResourceOnlyDLLPath, ProductVersion        (InstallLicenseRegistry)
//   SMTP        the receive service's values                            (SMTPRegistry)
//   Server      shared values; subkeys LDAP and EncodingViews           (ServerRegistry, LDAPRegistry)
//   Dashboard   ConnectionRenewTimer, QueueAddressPrefix, TopicAddressPrefix (DashBoardRegistry)
//   SqlUser     UserName, Key, PassWord                                 (SQLUser)
//   Docs        QELHelp, PDFManualHelp                                  (DocsRegistry)
// and under HKEY_CURRENT_USER\...\Monitor the console user's section (QELRegistryCurrentUser.h).
// Numbers are REG_DWORD, texts REG_SZ, switches REG_DWORD 0 or 1.
#pragma once

#include <string>

#include "family/qelregistry/DashBoardRegistry.h"
#include "family/qelregistry/DocsRegistry.h"
#include "family/qelregistry/InstallLicenseRegistry.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "family/qelregistry/SQLUser.h"
#include "family/qelregistry/ServerRegistry.h"

class QELRegistry {
 public:
  // The registry root's key path, "SOFTWARE\Ambrel plc\Tessaly Email Filter".
  static std::wstring getRootKeyPath();

  static std::wstring getInstallPath();
  // The folder of the resource bundles.
  static std::wstring getResourceOnlyDLLPath();
  // The path that stands for a resource-only library given by name ("\ORDARCV_res.dll"): the bundle
  // folder that LoadLibraryW opens for it, so that a check that the path exists and the load agree.
  static std::wstring getResourceOnlyDLLPath(const std::wstring& libraryName);
  static std::wstring getProductVersion();

  static InstallLicenseRegistry getInstallLicenseRegistry() { return InstallLicenseRegistry(); }
  static SMTPRegistry getSMTPRegistry() { return SMTPRegistry(); }
  static ServerRegistry getServerRegistry() { return ServerRegistry(); }
  static LDAPRegistry getLDAPRegistry() { return LDAPRegistry(); }
  static DashBoardRegistry getDashboardRegistry() { return DashBoardRegistry(); }
  static SQLUser getSQLUser() { return SQLUser(); }
  static DocsRegistry getDocsRegistry() { return DocsRegistry(); }
};
