// The registry sections: every getter gives its default on an empty registry and the stored value once one
// is written at its documented place; paths agree with the resource loader; the user's section stages
// changes until written.
#include <gtest/gtest.h>
#include "tests/harness/ScopedLocale.h"
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/qelregistry/QELRegistryCurrentUser.h"
#include "family/qelregistry/RegistryBase.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace {

// Written out here rather than taken from QELRegistryRoot.h, so the tests check the sections
// against the documented place itself.
const std::wstring kRoot = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter";

// The install root as wide text; the default paths of the Install and PEM getters are built from
// it.
std::wstring Root() { return amwin::FromUtf8(amwin::InstallRoot()); }

// The worker pool's default: half the cores, at least two.
std::wstring DefaultWorkers() { return std::to_wstring(std::max(2u, std::thread::hardware_concurrency() / 2)); }

// Booleans rendered as text, so every getter case compares wstrings.
std::wstring B(bool value) { return value ? L"true" : L"false"; }

// Opening with create true makes the section's key when it is missing. A failed ASSERT inside this
// void helper only leaves the helper, not the calling test.
void Store(HKEY hive, const std::wstring& section, const std::wstring& name, DWORD value) {
  RegistryKey key(kRoot + L"\\" + section, hive);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(key.setDWORDValue(name, value));
}

// The REG_SZ counterpart, used both for paths and for switches written as text such as "yes".
void Store(HKEY hive, const std::wstring& section, const std::wstring& name, const std::wstring& value) {
  RegistryKey key(kRoot + L"\\" + section, hive);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(key.setStringValue(name, value));
}

class QELRegistryTest : public ::testing::Test {
 protected:
  // Removing the registry file gives every test an empty registry, which the default checks need.
  void SetUp() override { std::filesystem::remove(amwin::RootFolder("registry") + "/registry.reg"); }
};

// One getter: where its value lives, what is stored for the test, and what the getter gives before and after.
struct GetterCase {
  // Relative to the product root, for example "Server\\LDAP" for a subkey.
  const wchar_t* section;
  const wchar_t* value;
  // Chooses which of storedNumber and storedText the test writes.
  bool number;  // REG_DWORD, else REG_SZ
  DWORD storedNumber;
  const wchar_t* storedText;
  // Renders the getter's result as text, so numbers, switches and paths can share one comparison.
  std::function<std::wstring()> get;
  std::wstring byDefault;
  std::wstring stored;
};

std::vector<GetterCase> MachineCases() {
  // Captured by value in the lambdas below. Getters read the registry on every call, so these
  // copies still see values stored later.
  const SMTPRegistry smtp = QELRegistry::getSMTPRegistry();
  const ServerRegistry server = QELRegistry::getServerRegistry();
  // The default PEM folder; relative default names are joined to it with "/".
  const std::wstring certs = Root() + L"/certs";
  // PEMCertificatePrivateKeyFile and PEMCACertificateFile store bare names. Once
  // PEMCertificateFolder holds "/etc/gw", "k.pem" is expected back as "/etc/gw/k.pem".
  return {
      {L"Install", L"InstallPath", false, 0, L"/srv/gw", [] { return QELRegistry::getInstallPath(); }, Root(),
       L"/srv/gw"},
      {L"Install", L"ResourceOnlyDLLPath", false, 0, L"/srv/res", [] { return QELRegistry::getResourceOnlyDLLPath(); },
       Root() + L"/resources", L"/srv/res"},
      {L"Install", L"ProductVersion", false, 0, L"8.0", [] { return QELRegistry::getProductVersion(); },
       L"7.3.0.01181", L"8.0"},
      {L"SMTP", L"DSN", false, 0, L"Shared", [smtp] { return smtp.getDSN(); }, L"ORDAConfig", L"Shared"},
      {L"SMTP", L"ServerThreadPoolCount", true, 3, nullptr,
       [smtp] { return std::to_wstring(smtp.getServerThreadPoolCount()); }, DefaultWorkers(), L"3"},
      {L"SMTP", L"TrueSourceDisabled", true, 1, nullptr, [smtp] { return B(smtp.isTrueSourceDisabled()); },
       L"false", L"true"},
      {L"SMTP", L"OpenRelayForceConnectionMgmt", true, 1, nullptr,
       [smtp] { return B(smtp.openRelayForceConnectionMgmt()); }, L"false", L"true"},
      {L"SMTP", L"UsePermanentCertificate", true, 0, nullptr, [smtp] { return B(smtp.usePermanentCertificate()); },
       L"true", L"false"},
      {L"SMTP", L"PEMCertificateFolder", false, 0, L"/etc/gw", [smtp] { return smtp.getPEMCertificateFolder(); },
       certs, L"/etc/gw"},
      {L"SMTP", L"PEMCertificateFile", false, 0, L"/etc/c.pem", [smtp] { return smtp.getPEMCertificateFile(); },
       certs + L"/mycert.pem", L"/etc/c.pem"},
      {L"SMTP", L"PEMCertificatePrivateKeyFile", false, 0, L"k.pem",
       [smtp] { return smtp.getPEMCertificatePrivateKeyFile(); }, certs + L"/mykey.pem", L"/etc/gw/k.pem"},
      {L"SMTP", L"PEMCACertificateFile", false, 0, L"ca.pem", [smtp] { return smtp.getPEMCACertificateFile(); },
       certs + L"/mycacert.pem", L"/etc/gw/ca.pem"},
      {L"SMTP", L"SSL30Enabled", true, 1, nullptr, [smtp] { return B(smtp.isSSL30Enabled()); }, L"false", L"true"},
      {L"SMTP", L"HarmlessSSLFixesEnabled", true, 0, nullptr, [smtp] { return B(smtp.areHarmlessSSLFixesEnabled()); },
       L"true", L"false"},
      {L"SMTP", L"AllSSLFixesEnabled", true, 1, nullptr, [smtp] { return B(smtp.areAllSSLFixesEnabled()); },
       L"false", L"true"},
      {L"SMTP", L"IPAddressToBindTo", false, 0, L"127.0.0.1", [smtp] { return smtp.getIPAddressToBindTo(); }, L"",
       L"127.0.0.1"},
      {L"SMTP", L"MaxAuthenticationAttempts", true, 7, nullptr,
       [smtp] { return std::to_wstring(smtp.getMaxAuthenticationAttempts()); }, L"3", L"7"},
      {L"SMTP", L"DropIfInvalidCommandSequence", true, 1, nullptr,
       [smtp] { return B(smtp.dropIfInvalidCommandSequnce()); }, L"false", L"true"},
      {L"SMTP", L"ResponseDelay", true, 2, nullptr, [smtp] { return std::to_wstring(smtp.getResponseDelay()); },
       L"0", L"2"},
      {L"Server", L"MimeLetterMaxDepth", true, 4, nullptr,
       [server] { return std::to_wstring(server.getMimeLetterMaxDepth()); }, L"10", L"4"},
      {L"Server", L"DecompressionEnabled", true, 0, nullptr, [server] { return B(server.isDecompressionEnabled()); },
       L"true", L"false"},
      {L"Server", L"MaxFilesToDecompress", true, 50, nullptr,
       [server] { return std::to_wstring(server.getMaxFilesToDecompress()); }, L"1000", L"50"},
      {L"Server", L"DoNotMarkAsProcessed", true, 1, nullptr,
       [server] { return B(server.isDoNotMarkAsProcessedEnabled()); }, L"false", L"true"},
      {L"Server", L"BidiDecodingDisabled", true, 1, nullptr, [server] { return B(server.isBidiDecodingDisabled()); },
       L"false", L"true"},
      {L"Server", L"LDAPCacheTimeout", true, 15, nullptr,
       [server] { return std::to_wstring(server.getLDAPCacheTimeout()); }, L"60", L"15"},
      {L"Server", L"WebPort", true, 9090, nullptr, [server] { return std::to_wstring(server.getWebPort()); }, L"8080",
       L"9090"},
      {L"Server\\LDAP", L"CacheThreadComplete", true, 1, nullptr,
       [server] { return B(server.getLDAPRegistry().getCacheThreadComplete()); }, L"false", L"true"},
      {L"Dashboard", L"ConnectionRenewTimer", true, 20, nullptr,
       [] { return std::to_wstring(QELRegistry::getDashboardRegistry().getConnectionRenewTimer()); }, L"60", L"20"},
      {L"SqlUser", L"UserName", false, 0, L"sa", [] { return QELRegistry::getSQLUser().getUsername(); }, L"", L"sa"},
      {L"SqlUser", L"Key", false, 0, L"a2V5", [] { return QELRegistry::getSQLUser().getRC2Key(); }, L"", L"a2V5"},
      {L"SqlUser", L"PassWord", false, 0, L"cHc=", [] { return QELRegistry::getSQLUser().getPassword(); }, L"",
       L"cHc="},
      {L"Docs", L"QELHelp", false, 0, L"/usr/share/doc/gw", [] { return QELRegistry::getDocsRegistry().getQELHelp(); },
       L"", L"/usr/share/doc/gw"},
      {L"Docs", L"PDFManualHelp", false, 0, L"/usr/share/doc/gw.pdf",
       [] { return QELRegistry::getDocsRegistry().getPDFManualHelp(); }, L"", L"/usr/share/doc/gw.pdf"},
  };
}

TEST_F(QELRegistryTest, EveryGetterGivesItsDefaultThenTheStoredValue) {
  const std::vector<GetterCase> cases = MachineCases();
  // First pass, on the empty registry left by SetUp.
  for (const GetterCase& c : cases) {
    SCOPED_TRACE(std::string(amwin::ToUtf8(c.section)) + "\\" + amwin::ToUtf8(c.value));
    EXPECT_EQ(c.get(), c.byDefault);
  }
  // All stored at once: a getter that read a neighbour's value would show here. Relative file names
  // then follow the stored PEM folder.
  for (const GetterCase& c : cases) {
    // Each value is written with the type its getter reads.
    if (c.number) {
      Store(HKEY_LOCAL_MACHINE, c.section, c.value, c.storedNumber);
    } else {
      Store(HKEY_LOCAL_MACHINE, c.section, c.value, c.storedText);
    }
  }
  // Second pass: every getter must now give its stored value.
  for (const GetterCase& c : cases) {
    SCOPED_TRACE(std::string(amwin::ToUtf8(c.section)) + "\\" + amwin::ToUtf8(c.value));
    EXPECT_EQ(c.get(), c.stored);
  }
}

// A section whose switches the test reads by name.
class Switches : public RegistryBase {
 public:
  using RegistryBase::RegistryBase;
  // Exposes the protected readBool so the test can ask for any name and default.
  bool Get(const wchar_t* name, bool defaultValue) const { return readBool(name, defaultValue); }
};

// Switches are read for every message: each answer belongs to its own hive, section, name and default, and a
// change shows on the next read, made here or by another process.
TEST_F(QELRegistryTest, SwitchesFollowEveryChangeAtOnce) {
  Store(HKEY_LOCAL_MACHINE, L"A", L"Flag", 1u);
  Store(HKEY_LOCAL_MACHINE, L"B", L"Flag", 0u);
  const Switches a(kRoot + L"\\A", HKEY_LOCAL_MACHINE);
  const Switches b(kRoot + L"\\B", HKEY_LOCAL_MACHINE);
  // The same path as `a`, but on the user's hive, where nothing is stored, so only its defaults
  // can come back.
  const Switches userA(kRoot + L"\\A", HKEY_CURRENT_USER);
  struct Read {
    const Switches* section;
    const wchar_t* name;
    bool defaultValue;
    bool expected;
  };
  // Pairs that share a name yet differ in hive, section or default. If kept answers were matched
  // on fewer fields, one read would return another's value, for example the two "Missing" reads
  // that differ only in their default.
  const Read reads[] = {
      {&a, L"Flag", false, true},     {&b, L"Flag", true, false},      {&userA, L"Flag", false, false},
      {&a, L"Missing", true, true},   {&a, L"Missing", false, false},  {&userA, L"Flag", true, true},
  };
  // Round 0 fills the thread's kept answers. Rounds 1 and 2 are served from them while the version
  // stays the same; the six reads fit in the sixteen answers kept.
  for (int round = 0; round < 3; ++round) {
    for (const Read& r : reads) EXPECT_EQ(r.section->Get(r.name, r.defaultValue), r.expected) << round;
  }
  const ServerRegistry server = QELRegistry::getServerRegistry();
  // This also leaves a kept false answer for the switch on this thread.
  EXPECT_FALSE(server.isDoNotMarkAsProcessedEnabled());
  Store(HKEY_LOCAL_MACHINE, L"Server", L"DoNotMarkAsProcessed", 1u);
  // The write gives the store a new version, so the kept false is not returned and the stored 1 is
  // read.
  EXPECT_TRUE(server.isDoNotMarkAsProcessedEnabled());
  // Reading `a` again records its answer under the current version before the child changes it.
  EXPECT_TRUE(a.Get(L"Flag", false));
  // Another process switches both off.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RegistryKey server(kRoot + L"\\Server", HKEY_LOCAL_MACHINE);
    RegistryKey section(kRoot + L"\\A", HKEY_LOCAL_MACHINE);
    // Opened without create: both keys already exist, because the parent stored them.
    const bool ok = server.open(KEY_ALL_ACCESS) && server.setDWORDValue(L"DoNotMarkAsProcessed", 0) &&
                    section.open(KEY_ALL_ACCESS) && section.setDWORDValue(L"Flag", 0);
    // _exit ends the child without running the test framework's exit handling; the exit code tells
    // the parent whether every write succeeded.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Anything but a clean exit with 0 means the child's writes did not all happen, and the checks
  // below would mean nothing.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(server.isDoNotMarkAsProcessedEnabled());
  // Default true here, so false can only come from the stored 0 and not from the default.
  EXPECT_FALSE(a.Get(L"Flag", true));
}

TEST_F(QELRegistryTest, StoredValuesThatWouldBreakTheServiceFallBack) {
  // Stored zeros and empty texts that the getters replace with their defaults instead of
  // returning.
  Store(HKEY_LOCAL_MACHINE, L"SMTP", L"ServerThreadPoolCount", 0u);
  Store(HKEY_LOCAL_MACHINE, L"Dashboard", L"ConnectionRenewTimer", 0u);
  Store(HKEY_LOCAL_MACHINE, L"Install", L"InstallPath", L"");
  Store(HKEY_LOCAL_MACHINE, L"SMTP", L"PEMCertificateFolder", L"");
  const SMTPRegistry smtp = QELRegistry::getSMTPRegistry();
  EXPECT_EQ(std::to_wstring(smtp.getServerThreadPoolCount()), DefaultWorkers());
  // A stored 0 gives 60, the same as the default in the getter cases.
  EXPECT_EQ(QELRegistry::getDashboardRegistry().getConnectionRenewTimer(), 60);
  EXPECT_EQ(QELRegistry::getInstallPath(), Root());
  EXPECT_EQ(smtp.getPEMCertificateFolder(), Root() + L"/certs");
  // A switch written as text by an administrator still counts.
  Store(HKEY_LOCAL_MACHINE, L"SMTP", L"TrueSourceDisabled", L"yes");
  EXPECT_TRUE(smtp.isTrueSourceDisabled());
}

TEST_F(QELRegistryTest, ResourceLibraryPathIsTheBundleTheLoaderOpens) {
  // A folder named like the library without ".dll", under the resources root, holding a strings
  // file.
  const std::filesystem::path bundle = amwin::RootFolder("resources") + "/ORDARCV_res";
  std::filesystem::create_directories(bundle);
  // The line holds the number that LoadStringW asks for below.
  std::ofstream(bundle / "strings.txt") << "8301 Receive Service on %1\n";

  // The leading backslash and ".dll" are dropped and the rest is joined to the resources folder,
  // as the "/srv/res" check below shows.
  const std::wstring path = QELRegistry::getResourceOnlyDLLPath(L"\\ORDARCV_res.dll");
  EXPECT_TRUE(std::filesystem::exists(amwin::ToUtf8(path)));  // the service loads it only when it exists
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  // Looking the module up by the name that was given to the path getter finds the same handle.
  EXPECT_EQ(GetModuleHandleW(L"\\ORDARCV_res.dll"), module);
  wchar_t text[64];
  // LoadStringW returns the number of characters copied, so more than 0 means string 8301 was
  // found.
  EXPECT_GT(LoadStringW(module, 8301, text, 64), 0);
  FreeLibrary(module);

  // A bundle folder of the administrator's choosing is followed.
  Store(HKEY_LOCAL_MACHINE, L"Install", L"ResourceOnlyDLLPath", L"/srv/res");
  EXPECT_EQ(QELRegistry::getResourceOnlyDLLPath(L"\\amMonitorDll_res.dll"), L"/srv/res/amMonitorDll_res");
}

TEST_F(QELRegistryTest, EncodingViewsAreSwitchesByCharsetName) {
  const ServerRegistry server = QELRegistry::getServerRegistry();
  // No EncodingViews subkey yet, so the list is empty.
  EXPECT_TRUE(server.getEncodingViewsArray().empty());
  Store(HKEY_LOCAL_MACHINE, L"Server\\EncodingViews", L"koi8-r", 1u);
  // A value of 0 still yields a binding; it just reads false.
  Store(HKEY_LOCAL_MACHINE, L"Server\\EncodingViews", L"Big5", 0u);
  const std::vector<BoolRegistryBinding> views = server.getEncodingViewsArray();
  ASSERT_EQ(views.size(), 2u);
  // The lookups use a different letter case from the stored names.
  const BoolRegistryBinding* koi = FindRegistryBinding(views, L"KOI8-R");
  const BoolRegistryBinding* big5 = FindRegistryBinding(views, L"big5");
  ASSERT_NE(koi, nullptr);
  ASSERT_NE(big5, nullptr);
  EXPECT_TRUE(koi->getValue());
  EXPECT_FALSE(big5->getValue());
  // A character set with no stored value has no binding.
  EXPECT_EQ(FindRegistryBinding(views, L"utf-8"), nullptr);
}

// Value names match as the registry matches them: letter case beyond ASCII too, in a host that sets no locale.
TEST_F(QELRegistryTest, SwitchNamesMatchBeyondAsciiInTheCLocale) {
  // Runs under the C locale, where the library's own case mapping may leave non-ASCII letters
  // alone, so a match here shows the comparison does not depend on the locale.
  const harness::ScopedLocale cLocale;
  ASSERT_TRUE(cLocale.Set());
  // Bindings are built directly: only their names take part in the lookup, and no value is read.
  const std::vector<BoolRegistryBinding> views = {
      BoolRegistryBinding(L"Server\\EncodingViews", L"\u0441\u043f\u0438\u0441\u043e\u043a", false),
      BoolRegistryBinding(L"Server\\EncodingViews", L"Gr\u00dc\u00dfe", false),
  };
  struct Case {
    const wchar_t* name;
    const BoolRegistryBinding* found;
  };
  // The first three differ from a stored name only in the case of single letters. The last puts
  // two characters where the stored name has one, and must not match.
  const Case cases[] = {
      {L"\u0421\u041f\u0418\u0421\u041e\u041a", &views[0]},
      {L"gr\u00fc\u00dfe", &views[1]},
      {L"GR\u00dc\u00dfE", &views[1]},
      {L"GR\u00dcSSE", nullptr},  // one character for one: no full case folding
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindRegistryBinding(views, c.name), c.found) << amwin::ToUtf8(c.name);
  }
}

TEST_F(QELRegistryTest, ConsoleUserSectionLivesUnderTheCurrentUser) {
  // Taken before anything is stored; the checks below show that its getters see later stores.
  MonitorRegistry monitor = QELRegistryCurrentUser::getMonitorRegistry();
  EXPECT_FALSE(monitor.showDNSWarning());
  EXPECT_FALSE(monitor.showTextLogConfig());
  EXPECT_TRUE(monitor.getThresholdArray().empty());

  Store(HKEY_CURRENT_USER, L"Monitor", L"ShowTextLogConfig", 1u);
  Store(HKEY_CURRENT_USER, L"Monitor\\Thresholds", L"301", 250u);
  // A value that is not a number is expected to be left out of the thresholds.
  Store(HKEY_CURRENT_USER, L"Monitor\\Thresholds", L"302", L"not a number");
  // The machine's hive, not the user's, so this value must not show up in the thresholds.
  Store(HKEY_LOCAL_MACHINE, L"Monitor\\Thresholds", L"303", 5u);  // the machine's hive is not the user's
  EXPECT_TRUE(monitor.showTextLogConfig());
  const std::map<std::wstring, int32_t> thresholds = monitor.getThresholdArray();
  EXPECT_EQ(thresholds, (std::map<std::wstring, int32_t>{{L"301", 250}}));
}

TEST_F(QELRegistryTest, WarningChoiceIsStagedUntilWritten) {
  // A copy whose staged values are its own; other MonitorRegistry objects do not see them.
  MonitorRegistry copy = QELRegistryCurrentUser::getMonitorRegistry();
  copy.setShowDNSWarning(true);
  EXPECT_TRUE(copy.showDNSWarning());
  EXPECT_FALSE(QELRegistryCurrentUser::getMonitorRegistry().showDNSWarning());
  // setMonitorRegistry writes a copy of `copy`, so the store changes but `copy` keeps its staged
  // value.
  ASSERT_TRUE(QELRegistryCurrentUser::setMonitorRegistry(copy));
  EXPECT_TRUE(QELRegistryCurrentUser::getMonitorRegistry().showDNSWarning());
  // Writing `copy` itself stores the same value again and clears its own staged values.
  ASSERT_TRUE(copy.write());
  EXPECT_FALSE(copy.hasPendingChanges());

  copy.setShowDNSWarning(false);
  // The staged false replaces the stored true under the current user.
  ASSERT_TRUE(copy.write());
  EXPECT_FALSE(QELRegistryCurrentUser::getMonitorRegistry().showDNSWarning());
  RegistryKey machine(kRoot + L"\\Monitor", HKEY_LOCAL_MACHINE);
  // Opening without create fails, because no key was ever made under the machine's hive.
  EXPECT_FALSE(machine.open(KEY_READ));  // nothing went to the machine's hive
}

}  // namespace
