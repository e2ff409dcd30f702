// The pick of administrators from a directory server under Xvfb, against slapd on loopback holding more than
// 500 users (with the account attributes of a small schema) and the directory profiles served by amadminsrv
// (request 28) from the embedded store: the stored query table loaded, queries run (users found later stand
// above, unusable names and users without mail are left out, the server's size limit still lists users),
// connect and search failures, the 32-row limit, OK saving the table, users taken over by the accounts page
// (61613 counting the administrators already there) and written with their directory connection; with the
// administration server down nothing is shown and OK leaves the table; query files made with iconv imported
// (the bad-line log, servers that are not configured, the 8 MB refusal, a FIFO and /dev/zero refused at once)
// and exported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Common/Gui/GuiResources.h"
#include "family/adminserver/tests/AdminServerTestSupport.h"
#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "monitor/accounts/CLDAPUserConfig.h"
#include "monitor/accounts/CUserConfig.h"
#include "monitor/accounts/tests/AccountsFixture.h"
#include "monitor/connections/tests/PageFixture.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"
#include "platform/win/InstallRoot.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/Deadline.h"
#include "tests/harness/SlapdServer.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using accountstest::StoredAccounts;
using P = CLDAPUserConfig;
using Rows = std::vector<std::vector<std::wstring>>;
// The exact text of the box for a full table, shown both when Add would pass 32 rows and during
// import.
const wchar_t kTooMany[] = L"Too many queries. Only 32 can be in the table at once.";
// The box shown when an imported line names a server that has no directory profile, such as
// "unknown" below.
const wchar_t kServersMissed[] = L"Some DHD servers from file are missed in QEL configuration and won't be imported.";

// Eight named entries cover single cases: a dotted name, an entry without mail, a name with a
// space and a non-ASCII name. 510 generated entries, many0 to many509, give 518 users in all, more
// than the 500 the size-limit test expects listed.
std::string Directory() {
  std::string ldif = harness::SlapdServer::AccountEntry("zed0", "zed0", "zed0@example.test") +
                     harness::SlapdServer::AccountEntry("zed1", "zed1", "zed1@example.test") +
                     harness::SlapdServer::AccountEntry("bob", "bob", "bob@corp.test") +
                     harness::SlapdServer::AccountEntry("ann", "ann", "ann@corp.test") +
                     harness::SlapdServer::AccountEntry("jsmith", "j.smith", "j.smith@example.test") +
                     harness::SlapdServer::AccountEntry("nomail", "nomail", "") +
                     harness::SlapdServer::AccountEntry("spaced", "Mary Jones", "mary@example.test") +
                     harness::SlapdServer::AccountEntry("jose", "Jos\u00e9", "jose@corp.test");
  for (int i = 0; i < 510; ++i) {
    const std::string n = "many" + std::to_string(i);
    ldif += harness::SlapdServer::AccountEntry(n, n, n + "@example.test");
  }
  return ldif;
}

// Runs the command through /bin/sh with a 30 second limit. A nonzero result fails the test, but
// the output is still returned so the caller can go on comparing.
std::string Shell(const std::string& command) {
  harness::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", command};
  std::string output;
  EXPECT_EQ(0, harness::RunProgram(options, output, std::chrono::seconds(30))) << command << "\n" << output;
  return output;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string FileBytes(const std::wstring& path) {
  std::ifstream in(amwin::ToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Row 0 of the grid is the header, so reading starts at row 1. Each row becomes its directory
// profile name (column 0) and its filter (column 1).
Rows GridRows(CGridCtrl& grid) {
  Rows rows;
  for (int r = 1; r < grid.GetRowCount(); ++r) rows.push_back({grid.GetItemText(r, 0).GetStdString(), grid.GetItemText(r, 1).GetStdString()});
  return rows;
}

CListCtrl* Results(CWnd* d) { return static_cast<CListCtrl*>(uitest::Control(d, P::kResults)); }

// Only columns 1 and 2, the name and the mail, are read, joined by one space.
std::vector<std::wstring> ResultRows(CWnd* d) {
  std::vector<std::wstring> rows;
  CListCtrl* list = Results(d);
  for (int i = 0; i < list->GetItemCount(); ++i) {
    rows.push_back(list->GetItemText(i, 1).GetStdString() + L" " + list->GetItemText(i, 2).GetStdString());
  }
  return rows;
}

// The dialog runs the query of the focused row, so the focus is put on the row's filter cell
// before Submit.
void Submit(P& pick, CWnd* d, int row) {
  pick.GetGrid().Model().SetFocusCell(row, 1);
  uitest::Click(d, P::kSubmit);
}

class DirectoryPick : public testing::Test {
 protected:
  // One slapd serves the whole suite and is deleted in TearDownTestSuite; individual tests do not
  // restart it.
  static void SetUpTestSuite() {
    monitortest::PrepareRoot();
    slapd_ = new harness::SlapdServer(Directory());
  }
  static void TearDownTestSuite() {
    delete slapd_;
    slapd_ = nullptr;
  }
  void SetUp() override {
    setlocale(LC_ALL, "C");  // a host without a locale: account names are judged the same
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
    uitest::ClearFileDialogs();
    // Each test gets a fresh loopback port, and the service registry is imported pointing at it
    // before the administration server is started on it.
    webPort_ = harness::FreeLoopbackPort();
    ASSERT_EQ(0, admintest::ImportServiceRegistry(webPort_));
  }
  // The configuration: the accounts, two profiles on slapd ("branch" on a port nobody answers when asked) and
  // the stored queries.
  std::function<void(DataManager&)> Seed(std::initializer_list<const wchar_t*> queries, bool branchDown = false) const {
    std::vector<const wchar_t*> values(queries);
    return [values, branchDown](DataManager& m) {
      CLDAPProfileManager profiles(&m);
      for (const wchar_t* name : {L"corp", L"branch"}) {
        CLDAPProfile profile;
        profile.SetName(name);
        profile.SetServerName(L"127.0.0.1");
        // With branchDown, "branch" is given a freshly found free port with nobody listening, so
        // connecting to it fails.
        const bool down = branchDown && std::wstring(name) == L"branch";
        profile.SetPortNo(down ? harness::FreeLoopbackPort() : slapd_->Port());
        profile.SetSearchBase(CString(amwin::FromUtf8(harness::SlapdServer::kSuffix).c_str()));
        profile.SetLogOn(1);
        profile.SetUserName(CString(amwin::FromUtf8(harness::SlapdServer::kReaderDN).c_str()));
        profile.SetPassword(CString(amwin::FromUtf8(harness::SlapdServer::kReaderPassword).c_str()));
        profile.SetTimeOut(5);
        EXPECT_TRUE(profiles.UpdateConnectionData(profile));
      }
      CStringList stored;
      // The values are stored as given, in the given order. The tests write each query as two
      // values, its row and column followed by the text.
      for (const wchar_t* value : values) stored.AddTail(value);
      m.UpdateData(L"LDAPConnections", L"LDAPServer", stored);
    };
  }
  void StartAdminServer() {
    // Fails the test at once if amadminsrv cannot be started on this test's port.
    ASSERT_TRUE(admintest::StartAdminServer(admin_, AMADMINSRV_PATH, "DSN=ORDAConfig;", webPort_))
        << "amadminsrv did not start";
  }
  // Loads a fresh DataManager from the store, so it reads what was actually written rather than
  // anything held in memory. A missing LDAPConnections node gives an empty list.
  static std::vector<std::wstring> StoredQueries() {
    DataManager manager(false);
    accountstest::Load(manager);
    IDataStore* node = nullptr;
    std::vector<std::wstring> out;
    if (!manager.GetDataStore(L"LDAPConnections", node)) return out;
    CStringList values;
    ReadDataStoreStringList(node, L"LDAPServer", values);
    for (POSITION pos = values.GetHeadPosition(); pos != nullptr;) out.push_back(values.GetNext(pos).GetStdString());
    return out;
  }
  std::wstring LogPath() const {
    return amwin::FromUtf8(amwin::InstallRoot() + "/AccountsConfigurationImport.log");
  }

  static harness::SlapdServer* slapd_;
  harness::ChildProcess admin_;
  int webPort_ = 0;
};

harness::SlapdServer* DirectoryPick::slapd_ = nullptr;

TEST_F(DirectoryPick, QueriesChosenUsersBecomeAdministrators) {
  // The two values are stored column 2 first, yet they load as the single row corp with the zed
  // filter.
  StoredAccounts store(Seed({L"01:02:(sAMAccountName=zed*)", L"01:01:corp"}));
  StartAdminServer();
  CUserConfig page;
  page.SetData(L"/opt/amgate", &store.Rules(), nullptr);
  {
    pagetest::PageHost host(page, CUserConfig::IDD, L"Accounts");
    uitest::OnNextModal([](CWnd* d) {
      P& pick = *static_cast<P*>(d);
      ASSERT_TRUE(pick.HasDirectoryData());
      EXPECT_EQ(pick.GetGrid().GetComboItems(), (std::vector<CString>{L"corp", L"branch"}));
      EXPECT_EQ(GridRows(pick.GetGrid()), (Rows{{L"corp", L"(sAMAccountName=zed*)"}}));
      // zed1 is listed above zed0.
      Submit(pick, d, 1);
      EXPECT_EQ(ResultRows(d), (std::vector<std::wstring>{L"zed1 zed1@example.test", L"zed0 zed0@example.test"}));
      uitest::Click(d, P::kAdd);
      // The Add just before this made row 2.
      pick.GetGrid().SetItemText(2, 0, L"branch");
      pick.GetGrid().SetItemText(2, 1, L"(|(uid=bob)(uid=ann)(uid=jsmith)(uid=nomail)(uid=spaced)(uid=jose))");
      Submit(pick, d, 2);
      // jsmith's name j.smith and nomail, which has no mail, match the filter but are not listed.
      EXPECT_EQ(ResultRows(d), (std::vector<std::wstring>{L"Jos\u00e9 jose@corp.test", L"Mary Jones mary@example.test", L"ann ann@corp.test",
                                                          L"bob bob@corp.test", L"zed1 zed1@example.test",
                                                          L"zed0 zed0@example.test"}))
          << "later results above earlier ones, the list not cleared between queries; j.smith and nomail left out";
      // One click on a row toggles its box: zed0, bob, ann and Mary Jones on, Mary Jones off again.
      auto click = [&](const wchar_t* user) {
        for (int row = 0; row < Results(d)->GetItemCount(); ++row) {
          if (Results(d)->GetItemText(row, 1) == user) amui::InputListSelect(Results(d)->m_hWnd, {row}, NM_CLICK);
        }
      };
      for (const wchar_t* user : {L"zed0", L"bob", L"ann", L"Mary Jones", L"Mary Jones"}) click(user);
      // In the list order above, row 4 is zed1; its box is ticked directly rather than by a click.
      amui::InputListCheck(Results(d)->m_hWnd, 4, true);  // zed1, as its box is ticked
      // Row 5 is zed0, ticked by the first click.
      EXPECT_EQ(Results(d)->GetCheck(5), TRUE);
      pick.GetGrid().Invalidate();
      uitest::Pump(100);
      uitest::Screenshot(d, "directory-pick");
      uitest::AnswerBox(L"of the users you added are duplicates", IDOK);
      uitest::Click(d, IDOK);
    });
    uitest::Click(host.Page(), CUserConfig::kDirectory);
    // zed0, zed1, bob and ann were chosen. bob and ann are already accounts on the page, which
    // gives the count of 2 in the box.
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text,
              L"[ 2 ] of the users you added are duplicates.  New users were added. Duplicates were ignored.");
    host.Screenshot("accounts-page-taken-over");
    EXPECT_EQ(host.Apply(), 1);
  }
  // Written back ordered by row and then column, each query as its profile value and its filter
  // value.
  EXPECT_EQ(StoredQueries(), (std::vector<std::wstring>{L"01:01:corp", L"01:02:(sAMAccountName=zed*)", L"02:01:branch",
                                                        L"02:02:(|(uid=bob)(uid=ann)(uid=jsmith)(uid=nomail)(uid=spaced)(uid=jose))"}));
  EXPECT_EQ(store.SaveAndReload(), accountstest::Golden("taken-over.txt"));
}

TEST_F(DirectoryPick, EdgeCasesOfTheTable) {
  // Three values, an odd count, are stored, and "branch" points at the dead port.
  StoredAccounts store(Seed({L"01:01:corp", L"01:02:(uid=zed0)", L"02:01:branch"}, true));
  StartAdminServer();
  P pick({L"ann"});
  const INT_PTR result = uitest::RunModal(pick, [&](CWnd* d) {
    EXPECT_TRUE(GridRows(pick.GetGrid()).empty()) << "an odd count of stored values loads no queries";
    // Starting from the empty table, these 32 Adds fill rows 1 to 32. The next Add shows the limit
    // box and makes no row, so the count stays 33 with the header.
    for (int i = 0; i < 32; ++i) uitest::Click(d, P::kAdd);
    uitest::AnswerBox(kTooMany, IDOK);
    uitest::Click(d, P::kAdd);
    EXPECT_EQ(pick.GetGrid().GetRowCount(), 33);
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    pick.GetGrid().SetItemText(1, 0, L"branch");
    pick.GetGrid().SetItemText(1, 1, L"(uid=*)");
    uitest::AnswerBox(L"Fail to connect", IDOK);
    // Row 1 queries branch, whose port nobody answers, which gives the connect failure.
    Submit(pick, d, 1);
    pick.GetGrid().SetItemText(2, 0, L"corp");
    pick.GetGrid().SetItemText(2, 1, L"(((");
    uitest::AnswerBox(L"Fail to search", IDOK);
    // "(((" is not a valid filter, so the search fails.
    Submit(pick, d, 2);
    ASSERT_EQ(uitest::Boxes().size(), 3u);
    EXPECT_EQ(uitest::Boxes()[1].text, L"Fail to connect to directory server branch");
    EXPECT_EQ(uitest::Boxes()[2].text, L"Fail to search directory users with filter \"(((\"");
    // More users than the server answers at once: the first 500 are listed, none missing its name or mail.
    pick.GetGrid().SetItemText(3, 0, L"corp");
    pick.GetGrid().SetItemText(3, 1, L"(objectClass=inetOrgPerson)");
    Submit(pick, d, 3);
    EXPECT_EQ(uitest::Boxes().size(), 3u) << "a search that meets the size limit still lists users";
    // The range allows for results the dialog leaves out, within the 500 the server returns.
    EXPECT_GE(Results(d)->GetItemCount(), 495);
    EXPECT_LE(Results(d)->GetItemCount(), 500);
    uitest::Pump(100);
    uitest::Screenshot(d, "directory-pick-many");
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(StoredQueries(), (std::vector<std::wstring>{L"01:01:corp", L"01:02:(uid=zed0)", L"02:01:branch"}))
      << "Cancel saves nothing";
}

TEST_F(DirectoryPick, WithoutTheAdministrationServerOkLeavesTheTable) {
  // No administration server is started in this test.
  StoredAccounts store(Seed({L"01:01:corp", L"01:02:(uid=zed0)"}));
  P pick({L"ann"});
  const INT_PTR result = uitest::RunModal(pick, [&](CWnd* d) {
    EXPECT_FALSE(pick.HasDirectoryData());
    uitest::Screenshot(d, "directory-pick-no-server");
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  // Without directory data, OK hands back no users and leaves the stored table as it was.
  EXPECT_TRUE(pick.ChosenUsers().empty());
  EXPECT_EQ(StoredQueries(), (std::vector<std::wstring>{L"01:01:corp", L"01:02:(uid=zed0)"}));
}

// The configuration store named in the registry; a name that cannot name a store makes the queries unreadable.
void SetConfigStoreName(const std::wstring& name) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, qelreg::kSMTPSection, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  RegSetValueExW(key, L"DSN", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TEST_F(DirectoryPick, UnreadableStoredQueriesLeaveTheTableWorkingAndUnsaved) {
  StoredAccounts store(Seed({L"01:01:corp", L"01:02:(uid=zed0)"}));
  StartAdminServer();
  // Kept so the real store name can be written back both inside the dialog and after it.
  const std::wstring dsn = SMTPRegistry().getDSN();
  SetConfigStoreName(L"no/such/store");
  P pick({L"ann"});
  const INT_PTR result = uitest::RunModal(pick, [&](CWnd* d) {
    SetConfigStoreName(dsn);  // readable again by OK, which must still not write the empty table over it
    EXPECT_TRUE(pick.HasDirectoryData());
    EXPECT_TRUE(GridRows(pick.GetGrid()).empty());
    uitest::Click(d, P::kAdd);
    pick.GetGrid().SetItemText(1, 0, L"corp");
    pick.GetGrid().SetItemText(1, 1, L"(uid=zed0)");
    Submit(pick, d, 1);
    EXPECT_EQ(ResultRows(d), (std::vector<std::wstring>{L"zed0 zed0@example.test"}));
    uitest::Click(d, IDOK);
  });
  // Written again after the dialog so the next tests read the real store.
  SetConfigStoreName(dsn);
  EXPECT_EQ(result, IDOK);
  // zed0 was listed but never ticked, so no user is chosen.
  EXPECT_EQ(pick.ChosenUsers().size(), 0u);
  EXPECT_EQ(StoredQueries(), (std::vector<std::wstring>{L"01:01:corp", L"01:02:(uid=zed0)"}));
}

TEST_F(DirectoryPick, QueryFilesImportedAndExported) {
  StoredAccounts store(Seed({L"01:01:corp", L"01:02:(uid=zed0)"}));
  StartAdminServer();
  const std::string root = amwin::InstallRoot();
  std::string text = "corp@@@(uid=a)\r\ncorp@@@\r\n\r\nno separator\r\n";
  for (int i = 2; i <= 34; ++i) text += std::string(i % 10 == 0 ? "unknown" : "branch") + "@@@(uid=q" + std::to_string(i) + ")\r\n";
  // printf writes the UTF-16LE byte order mark itself, because iconv to UTF-16LE adds none.
  Shell("{ printf '\\377\\376'; printf '%s' '" + text + "' | iconv -f UTF-8 -t UTF-16LE; } > '" + root + "/servers.txt'");
  // Makes a file of exactly 8 MB for the size refusal.
  Shell("truncate -s 8M '" + root + "/huge.txt'");
  const std::wstring exported = amwin::FromUtf8(root + "/exported.txt");
  P pick({L"ann"});
  uitest::RunModal(pick, [&](CWnd* d) {
    uitest::AnswerFileDialog(amwin::FromUtf8(root + "/huge.txt"));
    uitest::AnswerBox(L"is too large and over 8M.", IDOK);
    uitest::Click(d, P::kImport);
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text, L"The file " + amwin::FromUtf8(root) + L"/huge.txt is too large and over 8M.");
    // The refused file leaves the loaded table unchanged.
    EXPECT_EQ(GridRows(pick.GetGrid()), (Rows{{L"corp", L"(uid=zed0)"}}));
    uitest::ClearBoxes();
    uitest::AnswerFileDialog(amwin::FromUtf8(root + "/servers.txt"));
    // All three boxes of the import are modal inside the one Import click, so they are queued
    // before it.
    uitest::AnswerBox(kTooMany, IDOK);
    uitest::AnswerBox(L"lines are in correct format", IDOK);
    uitest::AnswerBox(kServersMissed, IDOK);
    uitest::Click(d, P::kImport);
    ASSERT_EQ(uitest::FileDialogs().size(), 2u);
    EXPECT_EQ(uitest::FileDialogs()[1].title, L"Import Directory Servers");
    ASSERT_EQ(uitest::Boxes().size(), 3u);
    EXPECT_EQ(uitest::Boxes()[1].text, L"32 lines are in correct format.\r\n2 lines are in incorrect format and will be "
                                       L"logged in " + amwin::FromUtf8(root) + L"/AccountsConfigurationImport.log.\r\n");
    // Expected rows: corp (uid=a) plus branch q2 to q32 without q10, q20 and q30, which is 1 + 31
    // - 3 = 29 rows.
    Rows expected{{L"corp", L"(uid=a)"}};
    for (int i = 2; i <= 32; ++i)
      if (i % 10 != 0) expected.push_back({L"branch", L"(uid=q" + std::to_wstring(i) + L")"});
    EXPECT_EQ(GridRows(pick.GetGrid()), expected);
    uitest::AnswerFileDialog(exported);
    uitest::Click(d, P::kExport);
    EXPECT_EQ(uitest::FileDialogs().back().title, L"Export Directory Servers");
    uitest::Click(d, IDCANCEL);
  });
  // The log is UTF-16LE with a byte order mark, one number and text per bad line. The blank line
  // is not counted, so "no separator", the fourth line of the file, is logged as 3.
  EXPECT_EQ(FileBytes(LogPath()), std::string("\xff\xfe", 2) + Shell("printf '2, corp@@@\\r\\n3, no separator\\r\\n' | iconv -t UTF-16LE"));
  std::string lines = "corp@@@(uid=a)\r\n";
  for (int i = 2; i <= 32; ++i)
    if (i % 10 != 0) lines += "branch@@@(uid=q" + std::to_string(i) + ")\r\n";
  // iconv -f UTF-16 reads the mark, and the text must match the 29 table rows in order, each
  // ending in CRLF.
  EXPECT_EQ(Shell("iconv -f UTF-16 -t UTF-8 '" + amwin::ToUtf8(exported) + "'"), lines);
  EXPECT_EQ(FileBytes(exported).substr(0, 2), std::string("\xff\xfe", 2));
  EXPECT_EQ(StoredQueries(), (std::vector<std::wstring>{L"01:01:corp", L"01:02:(uid=zed0)"})) << "Cancel saves nothing";
}

// A FIFO another user left under an innocent name, and /dev/zero (whose reported size, 0, passed the 8 MB check):
// refused at once, each import bounded; the table stays.
TEST_F(DirectoryPick, AFifoOrADeviceIsRefusedAtOnce) {
  StoredAccounts store(Seed({L"01:01:corp", L"01:02:(uid=zed0)"}));
  StartAdminServer();
  const std::string fifo = amwin::InstallRoot() + "/queries.txt";
  // A file left over from an earlier run would make mkfifo fail, so it is removed first.
  std::filesystem::remove(fifo);
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  P pick({L"ann"});
  uitest::RunModal(pick, [&](CWnd* d) {
    for (const std::wstring& path : {amwin::FromUtf8(fifo), std::wstring(L"/dev/zero")}) {
      SCOPED_TRACE(amwin::ToUtf8(path));
      uitest::ClearBoxes();
      uitest::AnswerFileDialog(path);
      uitest::AnswerBox(L"cannot be imported", IDOK);
      {
        // The deadline bounds each import to 60 seconds, so an import that blocks on the FIFO or
        // keeps reading /dev/zero ends as a test failure instead of hanging.
        harness::Deadline deadline(std::chrono::seconds(60), "the query import of " + amwin::ToUtf8(path));
        uitest::Click(d, P::kImport);
      }
      ASSERT_EQ(uitest::Boxes().size(), 1u);
      EXPECT_EQ(uitest::Boxes()[0].text, L"The file " + path + L" cannot be imported: it is not a regular file.");
      // The table loaded from the store is the same after each refusal.
      EXPECT_EQ(GridRows(pick.GetGrid()), (Rows{{L"corp", L"(uid=zed0)"}}));
    }
    uitest::Click(d, IDCANCEL);
  });
}

}  // namespace AM_UNITY_ID
}  // namespace
