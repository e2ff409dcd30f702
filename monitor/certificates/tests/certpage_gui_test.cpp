// The certificate management page under Xvfb: the state it shows for each kind of node; a state that
// `certdesk import` posts beside the open page is shown at a following tick, marks the page changed and is
// written with the configuration after OK; what does not load from the mapping changes nothing; the page can
// always be left; flag 0 disables the button; while a certdesk the page started runs, a click on the page
// only posts the attention event; a certdesk another user could have changed is not started by root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/CertificateStateChannel.h"
#include "family/certstore/amcertdesk.h"
#include "family/certstore/tests/ShellRun.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/amSharedEvent.h"
#include "family/qel_system/CMemoryMappedFile.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/certificates/CCertificateManagementDlg.h"
#include "monitor/certificates/tests/TestAuthority.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/afx/COleDateTime.h"
#include "platform/registry/Registry.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CCertificateManagementDlg::Control;

namespace fs = std::filesystem;
using certstore_test::Shell;


// The configuration node the page shows and writes, and the one the tests seed and read back.
constexpr const wchar_t* kNode = L"CertificateManagement";

CString W(const std::string& text) { return CString(amwin::FromUtf8(text).c_str()); }

// The configuration the console loaded, with its parameter objects and change record.
struct Console {
  // Seeds a DataManager with SMTPPort 25 and the given node entries, saves it to pagetest::kStore
  // under [Receive], then loads it back. The page therefore sees a configuration as loaded from
  // the store, and the parameter objects read from that same load.
  explicit Console(const std::map<std::wstring, std::wstring>& node) {
    DataManager seed(false);
    seed.UpdateData(L"SMTPReceiver", L"SMTPPort", 25);
    for (const auto& [key, value] : node) {
      // CertificateID is the only value stored as text. Every other entry goes through std::stoi
      // and is stored as an integer, so "1" and "0" become numeric flags.
      if (key == L"CertificateID") {
        seed.UpdateData(kNode, key.c_str(), value.c_str());
      } else {
        seed.UpdateData(kNode, key.c_str(), std::stoi(value));
      }
    }
    EXPECT_NE(0, seed.SaveConfigData(pagetest::kStore, L"[Receive]")) << seed.GetLastErrorText().GetString();
    EXPECT_NE(0, manager.LoadConfigData(pagetest::kStore, L"[Receive]", L"[ConfigDataMap]", 270));
    receive.ReadConfigData(&manager);
    send.ReadConfigData(&manager);
  }
  // The console's part after OK: the configuration saved when a parameter object changed; the node as a
  // fresh load of the store has it.
  std::map<std::wstring, std::string> SaveAndReload() {
    // The store is written only when a parameter object reports a change. Otherwise it keeps what
    // the constructor saved, and the reload shows the node unchanged.
    if (receive.GetConfigChanged() || send.GetConfigChanged()) {
      EXPECT_NE(0, manager.SaveConfigData(pagetest::kStore, L"[Receive]"));
    }
    // A fresh DataManager, so the result is what the store holds rather than what manager has in
    // memory.
    DataManager reloaded(false);
    EXPECT_NE(0, reloaded.LoadConfigData(pagetest::kStore, L"[Receive]", L"[ConfigDataMap]", 270));
    return pagetest::NodeText(reloaded, kNode);
  }
  DataManager manager{false};
  CReceiveServiceParams receive{1};
  CSendServiceParams send{2};
  CServerConfigParams words;
};

class CertificatePage : public ::testing::Test {
 protected:
  // The server certificate expires at time 1900000000. Its fingerprint, serverId_, is what a saved
  // CertificateID is expected to contain.
  static void SetUpTestSuite() {
    root_ = monitortest::PrepareRoot().string();
    fs::create_directories(root_ + "/in");
    // A test authority and a server certificate it signed, as PEM files.
    certtest::TestAuthority authority(root_ + "/in");
    ASSERT_TRUE(authority.ok());
    ASSERT_TRUE(authority.Sign("server", "mx.example.test", 1900000000));  // 2030-03-17
    CCertificateDetail detail;
    ASSERT_TRUE(detail.ReadPEMFile(In("server.pem")));
    serverId_ = detail.GetSHA1Fingerprint();
  }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
    fs::remove_all(root_ + "/certs");
    fs::create_directories(root_ + "/certs");
    state_.ResetEvent();
    attention_.ResetEvent();
    // The caller's LC_ALL is saved and then forced to C. TearDown restores it, or unsets it if it
    // was absent, so locale changes made by a test do not outlive it.
    const char* all = std::getenv("LC_ALL");
    savedLocale_ = all != nullptr ? std::optional<std::string>(all) : std::nullopt;
    setenv("LC_ALL", "C", 1);  // a console that names no locale writes dates the US way
  }
  void TearDown() override {
    if (savedLocale_) setenv("LC_ALL", savedLocale_->c_str(), 1);
    else unsetenv("LC_ALL");
  }
  static std::string In(const std::string& name) { return root_ + "/in/" + name; }
  // Imports the server PEM and key through amcertdesk and returns the identifier. Tests put this
  // identifier in the node so the page can find the certificate in certs.
  static std::string Installed() {
    amcertdesk store;
    std::string id;
    EXPECT_TRUE(store.ImportPEMFiles(In("server.pem"), In("server.key"), id)) << store.GetLastErrorText();
    return id;
  }
  // Every detail control must match `shown`, and kNoCertificate the opposite, so exactly one of
  // the two groups is visible.
  static void ExpectDetailsShown(CWnd* p, bool shown) {
    for (int id : {kDetails, kFriendlyName, kIssuedTo, kIssuedBy, kExpiry, kSerial}) {
      EXPECT_EQ(uitest::Visible(p, id), shown) << id;
    }
    EXPECT_EQ(uitest::Visible(p, kNoCertificate), !shown);
  }
  static void ExpectServerShown(CWnd* p) {
    ExpectDetailsShown(p, true);
    EXPECT_EQ(uitest::Text(p, kFriendlyName), CString(L"mx.example.test"));
    EXPECT_EQ(uitest::Text(p, kIssuedTo), CString(L"mx.example.test"));
    EXPECT_EQ(uitest::Text(p, kIssuedBy), CString(L"Test Authority"));
    const std::string serial = Shell("openssl x509 -noout -serial -in " + In("server.pem")).out;
    EXPECT_EQ(L"serial=" + uitest::Text(p, kSerial) + L"\n", W(serial));
    const CString expiry = uitest::Text(p, kExpiry);
    // The reference date is the same time value formatted date-only. Under SetUp's LC_ALL=C this
    // gives the US short form.
    EXPECT_EQ(expiry, COleDateTime(static_cast<time_t>(1900000000)).Format(VAR_DATEVALUEONLY));
    EXPECT_EQ(expiry.Find(L':'), -1) << "the date only";
    EXPECT_NE(expiry.Find(L"2030"), -1);
  }

  std::optional<std::string> savedLocale_;
  static std::string root_;
  static std::string serverId_;
  // Held as the page holds them, so both live across the page's end.
  amSharedEvent state_{certstore::kStateEventName};
  amSharedEvent attention_{certstore::kAttentionEventName};
};
std::string CertificatePage::root_;
std::string CertificatePage::serverId_;

TEST_F(CertificatePage, ShowsTheStateOfTheNode) {
  const std::string id = Installed();
  struct Case {
    const char* name;
    bool withNode;
    std::map<std::wstring, std::wstring> node;
    bool details;
    bool pending;
  };
  const Case cases[] = {
      {"no node", false, {}, false, false},
      {"nothing installed", true, {{L"CertificateInstalled", L"0"}, {L"CSRPending", L"0"}}, false, false},
      {"installed", true, {{L"CertificateInstalled", L"1"}, {L"CertificateID", W(id).GetString()}}, true, false},
      {"installed, request pending", true,
       {{L"CertificateInstalled", L"1"}, {L"CSRPending", L"1"}, {L"CertificateID", W(id).GetString()}}, true, true},
      {"request pending only", true, {{L"CertificateInstalled", L"0"}, {L"CSRPending", L"1"}}, false, true},
      {"flag set without an identifier", true, {{L"CertificateInstalled", L"1"}}, false, false},
  };
  // Each case gets a fresh Console, which reseeds the store. The page and its host live only
  // within the iteration, so each window is destroyed before the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console console(c.node);
    CCertificateManagementDlg page;
    // The "no node" case passes a null DataManager, so the page gets no configuration at all.
    page.SetData(&console.words, c.withNode ? &console.manager : nullptr, &console.receive, &console.send);
    pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
    CWnd* p = host.Page();
    ExpectDetailsShown(p, c.details);
    if (c.details) ExpectServerShown(p);
    EXPECT_EQ(uitest::Visible(p, kPendingText), c.pending);
    EXPECT_EQ(uitest::Visible(p, kPendingIcon), c.pending);
    // The run button is enabled in every case, because the words object is left
    // default-constructed.
    EXPECT_TRUE(uitest::Enabled(p, kRun));
    if (c.pending) host.Screenshot(c.details ? "certificate-page-installed-pending" : "certificate-page-pending");
    if (!c.details && !c.pending && c.withNode) host.Screenshot("certificate-page-none");
  }
}

// The expiry date is a short date in the user's own locale, taken from the environment the console runs in.
TEST_F(CertificatePage, TheExpiryDateIsWrittenAsTheUsersLocaleWritesIt) {
  const std::string id = Installed();
  struct Case {
    const char* locale;
    const wchar_t* shown;
  };
  // Time 1900000000 written in each locale: en_US uses month/day/year without leading zeros, de_DE
  // uses day.month.year.
  const Case cases[] = {{"en_US.UTF-8", L"3/17/2030"}, {"de_DE.UTF-8", L"17.03.2030"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Set before the page is built, since the page reads the locale when it formats the expiry.
    // TearDown restores the original value.
    setenv("LC_ALL", c.locale, 1);
    Console console({{L"CertificateInstalled", L"1"}, {L"CertificateID", W(id).GetString()}});
    CCertificateManagementDlg page;
    page.SetData(&console.words, &console.manager, &console.receive, &console.send);
    pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
    EXPECT_EQ(uitest::Text(host.Page(), kExpiry), CString(c.shown));
    host.Screenshot(std::string("certificate-page-expiry-") + c.locale);
  }
}

TEST_F(CertificatePage, StateFromCertdeskIsShownMarksThePageAndIsSavedWithTheConfiguration) {
  Console console({{L"CertificateInstalled", L"0"}, {L"CSRPending", L"0"}});
  CCertificateManagementDlg page;
  page.SetData(&console.words, &console.manager, &console.receive, &console.send);
  {
    pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
    CWnd* p = host.Page();
    ExpectDetailsShown(p, false);
    // certdesk runs beside the open page and publishes the new state into the shared mapping.
    certstore_test::ShellRun run =
        Shell(std::string(CERTDESK_PATH) + " import " + In("server.pem") + " " + In("server.key"));
    ASSERT_EQ(run.status, 0) << run.out;
    // The page's timer picks it up; wait for it, never on time.
    ASSERT_TRUE(uitest::WaitFor([&] { return uitest::Text(p, kIssuedTo) == L"mx.example.test"; }));
    EXPECT_FALSE(state_.IsPosted()) << "the page resets the event before reading";
    ExpectServerShown(p);
    // Receiving the state marks the page modified.
    EXPECT_TRUE(page.m_bModified);
    host.Screenshot("certificate-page-installed");
    EXPECT_EQ(host.QueryLeave(), 0) << "the page can be left";
    // Both parameter objects report a change, so SaveAndReload will write the store.
    EXPECT_EQ(console.receive.GetConfigChanged(), 1);
    EXPECT_EQ(console.send.GetConfigChanged(), 1);
    EXPECT_EQ(host.Apply(), 1);
  }
  // Runs after the host is destroyed, so it sees what the page left behind after OK.
  const std::map<std::wstring, std::string> saved = console.SaveAndReload();
  // The saved flag must equal the in-memory node's flag, so the store holds what the page wrote.
  EXPECT_EQ(saved.at(L"CertificateInstalled"), pagetest::NodeText(console.manager, kNode).at(L"CertificateInstalled"));
  // A substring match: the stored text must contain the fingerprint.
  EXPECT_NE(saved.at(L"CertificateID").find(serverId_), std::string::npos) << saved.at(L"CertificateID");
  EXPECT_NE(saved.at(L"CertificateInstalled").find('1'), std::string::npos);
}

TEST_F(CertificatePage, AStateArrivesWhenTheConfigurationHasNoNodeYet) {
  Console console({});  // as the default configuration: the map does not name the node
  LONG number = 0;
  // Confirms the node is absent before the page opens.
  ASSERT_FALSE(console.manager.LookupConfigMap(kNode, number));
  CCertificateManagementDlg page;
  page.SetData(&console.words, &console.manager, &console.receive, &console.send);
  pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
  CWnd* p = host.Page();
  ASSERT_EQ(Shell(std::string(CERTDESK_PATH) + " import " + In("server.pem") + " " + In("server.key")).status, 0);
  ASSERT_TRUE(uitest::WaitFor([&] { return uitest::Visible(p, kDetails); }));
  // The page has added the node to the in-memory configuration, with the new identifier.
  EXPECT_NE(pagetest::NodeText(console.manager, kNode).at(L"CertificateID").find(serverId_), std::string::npos);
  EXPECT_EQ(host.Apply(), 1);
  EXPECT_NE(console.SaveAndReload().at(L"CertificateID").find(serverId_), std::string::npos);
}

TEST_F(CertificatePage, WhatDoesNotLoadFromTheMappingChangesNothing) {
  const std::string id = Installed();
  // A store whose text runs past the mapping's end: only its first 102400 bytes are there.
  DataStore oversized;
  oversized.SetData(L"CertificateInstalled", 0);
  // 120000 wide characters. ASSERT_GT below checks that the serialized store really is larger than
  // the mapping.
  oversized.SetData(L"CertificateID", std::wstring(120000, L'a').c_str());
  std::vector<BYTE> cut;
  ASSERT_TRUE(oversized.SerializeToBytes(cut));
  ASSERT_GT(cut.size(), certstore::kStateMappingSize);
  // Truncated to exactly the mapping's size, so the store ends in the middle of its text.
  cut.resize(certstore::kStateMappingSize);
  DataStore wrongType;
  // A text value where the page's node holds CertificateInstalled as an integer flag.
  wrongType.SetData(L"CertificateInstalled", L"no");
  std::vector<BYTE> typed;
  ASSERT_TRUE(wrongType.SerializeToBytes(typed));
  const std::vector<std::pair<const char*, std::vector<BYTE>>> contents = {
      {"bytes of 0xFF", std::vector<BYTE>(certstore::kStateMappingSize, 0xFF)},
      {"a store cut at the mapping's end", cut},
      {"a value of the wrong type", typed},
  };
  for (const auto& [name, bytes] : contents) {
    SCOPED_TRACE(name);
    // A fresh console per case, with the server certificate installed and the page already open
    // before the mapping is written.
    Console console({{L"CertificateInstalled", L"1"}, {L"CertificateID", W(id).GetString()}});
    const auto before = pagetest::NodeText(console.manager, kNode);
    CCertificateManagementDlg page;
    page.SetData(&console.words, &console.manager, &console.receive, &console.send);
    pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
    CWnd* p = host.Page();
    {
      // The mapping is zeroed first, so shorter content leaves zeros after it rather than the
      // previous case's bytes. It is then written, flushed and released before the event is
      // posted.
      CMemoryMappedFile mapping;
      ASSERT_TRUE(mapping.CreateNamed(certstore::kStateMappingName, certstore::kStateMappingSize));
      std::memset(mapping.GetData(), 0, certstore::kStateMappingSize);
      // std::min caps the copy at the mapping's size. The 0xFF content and the cut store are
      // exactly that size.
      std::memcpy(mapping.GetData(), bytes.data(), std::min(bytes.size(), size_t{certstore::kStateMappingSize}));
      ASSERT_TRUE(mapping.Flush());
    }
    ASSERT_TRUE(state_.PostEvent());
    // The page resetting the event shows it has read the mapping.
    ASSERT_TRUE(uitest::WaitFor([&] { return !state_.IsPosted(); })) << "the page takes the event";
    // Pumps messages a little longer, so any late change by the page would show before the checks.
    uitest::Pump(50);
    ExpectServerShown(p);
    // The page must keep the server certificate shown, stay unmodified, leave the node text
    // unchanged and mark neither parameter object changed.
    EXPECT_FALSE(page.m_bModified);
    EXPECT_EQ(pagetest::NodeText(console.manager, kNode), before);
    EXPECT_EQ(host.Apply(), 1);
    EXPECT_EQ(console.receive.GetConfigChanged(), 0);
    EXPECT_EQ(console.send.GetConfigChanged(), 0);
  }
}

TEST_F(CertificatePage, FlagZeroDisablesTheCertificateManager) {
  Console console({});
  // kFoldersEditable set to 0 is what disables kRun.
  console.words[CServerConfigParams::kFoldersEditable] = 0;
  CCertificateManagementDlg page;
  page.SetData(&console.words, &console.manager, &console.receive, &console.send);
  pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
  EXPECT_FALSE(uitest::Enabled(host.Page(), kRun));
  EXPECT_EQ(host.QueryLeave(), 0);
}

TEST_F(CertificatePage, WhileItsCertdeskRunsAClickOnlyPostsTheAttentionEvent) {
  // The installation's certdesk is a stand-in that clicks the page's own button while it runs.
  fs::copy_file(FAKEDESK_PATH, root_ + "/certdesk", fs::copy_options::overwrite_existing);
  const std::string log = root_ + "/certdesk.log";
  fs::remove(log);
  Console console({});
  CCertificateManagementDlg page;
  page.SetData(&console.words, &console.manager, &console.receive, &console.send);
  pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
  CWnd* p = host.Page();
  RECT button{};
  ASSERT_TRUE(amui::ScreenRect(uitest::Find(p, kRun), button));
  // The button's screen centre, for example a rectangle 100..180 by 40..64 gives "140,52". It is
  // passed to the started program through AMTEST_CLICK.
  const std::string point = std::to_string((button.left + button.right) / 2) + "," +
                            std::to_string((button.top + button.bottom) / 2);
  ASSERT_EQ(setenv("AMTEST_CLICK", point.c_str(), 1), 0);
  // The started program records what it saw in this log, which was removed beforehand so only this
  // run's lines appear.
  ASSERT_EQ(setenv("AMTEST_CERTDESK_LOG", log.c_str(), 1), 0);
  uitest::Click(p, kRun);  // returns once the stand-in has ended
  std::stringstream seen;
  seen << std::ifstream(log).rdbuf();
  EXPECT_EQ(seen.str(), "started\nattention\n") << "one run: the click reached only the attention event";
  // The attention event stays posted, and since nothing was imported the page is not modified.
  EXPECT_TRUE(attention_.IsPosted());
  EXPECT_FALSE(page.m_bModified);
  // Removed so later tests do not find a program at root/certdesk.
  fs::remove(root_ + "/certdesk");
}

TEST_F(CertificatePage, ACertdeskAnotherUserCouldHaveChangedIsNotStarted) {
  ASSERT_EQ(::geteuid(), 0u) << "run as root (test.sh does): only root refuses what another user could change";
  constexpr uid_t kOther = 65534;  // nobody, standing for the service account
  const std::string log = root_ + "/certdesk.log";
  struct Case {
    const char* name;
    bool folderOthers;  // else only the program is the other user's
  };
  // The first case gives the whole folder to the other user, the second only the program inside
  // root's folder.
  for (const Case& c : {Case{"their folder", true}, Case{"their program in root's folder", false}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = root_ + "/installed";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(FAKEDESK_PATH, folder + "/certdesk");
    ASSERT_EQ(::chown((c.folderOthers ? folder : folder + "/certdesk").c_str(), kOther, kOther), 0);
    HKEY key = nullptr;
    // InstallPath in the HKLM install section points the page at the folder. The size includes the
    // terminating null character.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, qelreg::kInstallSection, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::wstring value = amwin::FromUtf8(folder);
    RegSetValueExW(key, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    fs::remove(log);
    ASSERT_EQ(setenv("AMTEST_CERTDESK_LOG", log.c_str(), 1), 0);
    // A click point is given in case the program does start. The check that follows is that no log
    // was created at all.
    ASSERT_EQ(setenv("AMTEST_CLICK", "0,0", 1), 0);
    Console console({});
    CCertificateManagementDlg page;
    page.SetData(&console.words, &console.manager, &console.receive, &console.send);
    pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
    uitest::Click(host.Page(), kRun);
    EXPECT_FALSE(fs::exists(log)) << "started as root from where another user could have put it";
    // The registry value and folder are removed, so the next case or test starts without this
    // install path.
    RegDeleteValueW(key, L"InstallPath");
    RegCloseKey(key);
    fs::remove_all(folder);
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
