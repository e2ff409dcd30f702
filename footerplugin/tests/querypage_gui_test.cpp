// The directory query page under Xvfb, in the host's rule editor over a rule kept in the configuration
// store, with the directory server names served by amadminsrv (request 28) on loopback: tables loaded,
// edited, saved with OK and loaded again (a repeated tag stored once, rows numbered without a gap); the
// 32-row limit; imports of query files made with iconv (40 good lines, a line with an empty query, servers
// that are not configured, repeated tags, a file over 8 MB, a FIFO and /dev/zero) with the import log; exports
// checked with file(1); no server names at all when amadminsrv is not running.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "footerplugin/tests/FooterPageFixture.h"
#include "platform/registry/Registry.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/InstallRoot.h"
#include "tests/harness/Wait.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using footertest::Editor;
using footertest::Values;
using Rows = std::vector<std::vector<std::wstring>>;
constexpr int kImport = 554, kExport = 555, kServers = 556, kAttributes = 557, kAdd = 558, kRemove = 559,
              kRemoveAll = 562;
constexpr int kQueryTab = 1;
const wchar_t kTooMany[] = L"Too many queries. Only 32 can be in the table at once.";
const wchar_t kServersMissed[] = L"Some DHD servers from file are missed in QEL configuration and won't be imported.";
const wchar_t kTagsExisted[] = L"Some tags from file are existed in QEL configuration and won't be imported.";

Rows GridRows(CGridCtrl& grid, int columns) {
  Rows rows;
  for (int r = 1; r < grid.GetRowCount(); ++r) {
    std::vector<std::wstring> row;
    for (int c = 0; c < columns; ++c) row.push_back(grid.GetItemText(r, c).GetStdString());
    rows.push_back(row);
  }
  return rows;
}

void SetRow(CGridCtrl& grid, int row, const std::vector<const wchar_t*>& cells) {
  for (size_t c = 0; c < cells.size(); ++c) grid.SetItemText(row, static_cast<int>(c), cells[c]);
}

std::string FileBytes(const std::wstring& path) {
  std::ifstream in(amwin::ToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class QueryPage : public ::testing::Test {
 protected:
  void SetUp() override {
    footertest::PrepareRoot();
    uitest::ClearBoxes();
    uitest::ClearFileDialogs();
    webPort_ = harness::FreeLoopbackPort();
    char port[16];
    std::snprintf(port, sizeof port, "%08x", webPort_);
    ASSERT_EQ(0, amwin::RegImportText(std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Server]\r\n"
                                                  "\"WebPort\"=dword:") + port + "\r\n"));
    // The configuration: two directory profiles and the rule.
    IDataStore& rule = rule_.Seed();
    footertest::Put(rule, L"LDAPServer", {L"01:01:corp", L"01:02:(mail=%e)"});
    footertest::Put(rule, L"LDAPAttrib", {L"01:01:mail", L"01:02:EMAIL", L"01:03:none"});
    rule_.SaveSeed();
    DataManager config;
    ASSERT_EQ(1, config.LoadConfigData(footertest::kSource, footertest::kSection, L"[ConfigDataMap]", 270));
    CLDAPProfileManager profiles(&config);
    for (const wchar_t* name : {L"corp", L"branch"}) {
      CLDAPProfile profile;
      profile.SetName(name);
      profile.SetServerName(L"127.0.0.1");
      ASSERT_TRUE(profiles.UpdateConnectionData(profile));
    }
    rule_.Save(config);
  }
  void StartAdminServer() {
    harness::SpawnOptions options;
    options.argv = {AMADMINSRV_PATH, "DSN=ORDAConfig;"};
    admin_.Start(options);
    HTTPDataManager client(L"localhost", static_cast<UINT>(webPort_), L"", L"");
    ASSERT_TRUE(harness::WaitUntil([&] { return client.Init(1) != 0; }, std::chrono::seconds(30)))
        << "amadminsrv did not start";
  }
  std::wstring LogPath() const { return amwin::FromUtf8(amwin::InstallRoot() + "/RuleObjectFootersImport.log"); }

  footertest::StoredRule rule_;
  harness::ChildProcess admin_;
  int webPort_ = 0;
};

TEST_F(QueryPage, TablesLoadEditSaveAndLoadAgain) {
  StartAdminServer();
  {
    Editor editor(&rule_.Load());
    EXPECT_EQ(1, editor.loadedQuery);
    INT_PTR result = uitest::RunModal(editor.sheet, [&](CWnd* d) {
      uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
      CComboGridCtrl& servers = editor.query->GetServerGrid();
      CGridCtrl& attributes = editor.query->GetAttributeGrid();
      EXPECT_EQ(servers.GetComboItems(), (std::vector<CString>{L"corp", L"branch"}));
      EXPECT_EQ(1, uitest::Check(d, kServers));
      EXPECT_TRUE(servers.IsWindowVisible());
      EXPECT_FALSE(attributes.IsWindowVisible());
      EXPECT_EQ(GridRows(servers, 2), (Rows{{L"corp", L"(mail=%e)"}}));
      EXPECT_EQ(servers.GetItemText(0, 0), CString(L"Server"));
      SetRow(servers, 1, {L"corp", L" (uid=%e) "});
      uitest::Click(d, kAdd);
      SetRow(servers, 2, {L"branch", L"(cn=%e)"});
      servers.Invalidate();
      uitest::Pump(100);
      uitest::Screenshot(d, "query-page-servers");

      uitest::Click(d, kAttributes);
      EXPECT_TRUE(attributes.IsWindowVisible());
      EXPECT_FALSE(servers.IsWindowVisible());
      EXPECT_EQ(GridRows(attributes, 3), (Rows{{L"mail", L"EMAIL", L"none"}}));
      uitest::Click(d, kAdd);
      SetRow(attributes, 2, {L"sn", L"EMAIL", L"x"});  // the tag again: not stored
      uitest::Click(d, kAdd);
      SetRow(attributes, 3, {L"cn", L"NAME", L""});
      attributes.Invalidate();
      uitest::Pump(100);
      uitest::Screenshot(d, "query-page-attributes");
      uitest::Click(d, IDOK);
    });
    ASSERT_EQ(IDOK, result);
    rule_.Save(rule_.Loaded());
  }
  IDataStore& again = rule_.Load();
  EXPECT_EQ(Values(again, L"LDAPServer"),
            (std::vector<std::wstring>{L"01:01:corp", L"01:02:(uid=%e)", L"02:01:branch", L"02:02:(cn=%e)"}));
  EXPECT_EQ(Values(again, L"LDAPAttrib"), (std::vector<std::wstring>{L"01:01:mail", L"01:02:EMAIL", L"01:03:none",
                                                                     L"02:01:cn", L"02:02:NAME", L"02:03:"}));
  Editor editor(&again);
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
    EXPECT_EQ(GridRows(editor.query->GetServerGrid(), 2), (Rows{{L"corp", L"(uid=%e)"}, {L"branch", L"(cn=%e)"}}));
    EXPECT_EQ(GridRows(editor.query->GetAttributeGrid(), 3),
              (Rows{{L"mail", L"EMAIL", L"none"}, {L"cn", L"NAME", L""}}));
    uitest::Click(d, IDCANCEL);
  });
}

TEST_F(QueryPage, AddStopsAtThirtyTwoRowsAndRemoveTakesTheFocusedRow) {
  // 31 attribute rows stored: one more may be added, then no more.
  std::vector<std::wstring> stored;
  for (int r = 1; r <= 31; ++r) {
    wchar_t prefix[8];
    for (int c = 1; c <= 3; ++c) {
      std::swprintf(prefix, 8, L"%02d:%02d:", r, c);
      stored.push_back(prefix + std::wstring(c == 2 ? L"T" : L"v") + std::to_wstring(r));
    }
  }
  IDataStore& store = rule_.Load();
  footertest::Put(store, L"LDAPAttrib", stored);
  Editor editor(&store);
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
    uitest::Click(d, kAttributes);
    CGridCtrl& grid = editor.query->GetAttributeGrid();
    EXPECT_EQ(32, grid.GetRowCount());
    uitest::Click(d, kAdd);
    EXPECT_EQ(33, grid.GetRowCount());
    EXPECT_EQ(grid.GetItemText(32, 0), CString());
    uitest::AnswerBox(kTooMany, IDOK);
    uitest::Click(d, kAdd);
    EXPECT_EQ(1u, uitest::Boxes().size());
    EXPECT_EQ(33, grid.GetRowCount());
    uitest::Screenshot(d, "query-page-full");
    grid.Model().SetFocusCell(4, 1);
    uitest::Click(d, kRemove);
    EXPECT_EQ(32, grid.GetRowCount());
    EXPECT_EQ(grid.GetItemText(4, 1), CString(L"T5"));
    uitest::Click(d, kRemoveAll);
    EXPECT_EQ(1, grid.GetRowCount());
    uitest::Click(d, kRemove);  // nothing left to remove; the headings stay
    EXPECT_EQ(1, grid.GetRowCount());
    // The server table is another table: its row is still there.
    uitest::Click(d, kServers);
    EXPECT_EQ(2, editor.query->GetServerGrid().GetRowCount());
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(Values(store, L"LDAPAttrib"), stored);
}

// 40 good lines in UTF-16: 32 are read, the limit is shown, the one bad line met before is logged; servers
// that are not configured are dropped with their message, the others replace the table.
TEST_F(QueryPage, ServerImportReadsThirtyTwoLinesLogsTheBadOnesAndDropsUnknownServers) {
  StartAdminServer();
  std::string text = "corp@@@(q1)\r\ncorp@@@\r\n\r\n";
  for (int i = 2; i <= 40; ++i) text += std::string(i % 10 == 0 ? "unknown" : "branch") + "@@@(q" + std::to_string(i) + ")\r\n";
  text += "late bad line\r\n";
  const std::wstring file = footertest::Fixture("servers.txt", text, "UTF-16LE", "\\377\\376");
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
    uitest::AnswerFileDialog(file);
    uitest::AnswerBox(kTooMany, IDOK);
    uitest::AnswerBox(L"lines are in correct format", IDOK);
    uitest::AnswerBox(kServersMissed, IDOK);
    uitest::Click(d, kImport);
    ASSERT_EQ(1u, uitest::FileDialogs().size());
    EXPECT_EQ(L"Import Directory Servers", uitest::FileDialogs()[0].title);
    EXPECT_EQ(uitest::FileDialogs()[0].filters,
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"Text Files (*.txt)", L"*.txt"},
                                                                 {L"All Files (*.*)", L"*.*"}}));
    ASSERT_EQ(3u, uitest::Boxes().size());
    EXPECT_EQ(uitest::Boxes()[0].text, kTooMany);
    EXPECT_EQ(uitest::Boxes()[1].text, L"32 lines are in correct format.\r\n1 lines are in incorrect format and will be "
                                       L"logged in " + amwin::FromUtf8(amwin::InstallRoot()) +
                                           L"/RuleObjectFootersImport.log.\r\n");
    EXPECT_EQ(uitest::Boxes()[2].text, kServersMissed);
    Rows expected{{L"corp", L"(q1)"}};
    for (int i = 2; i <= 32; ++i)
      if (i % 10 != 0) expected.push_back({L"branch", L"(q" + std::to_wstring(i) + L")"});
    EXPECT_EQ(GridRows(editor.query->GetServerGrid(), 2), expected);
    uitest::Screenshot(d, "query-page-imported-servers");
    uitest::Click(d, IDCANCEL);
  });
  const std::string log = FileBytes(LogPath());
  EXPECT_EQ(log, std::string("\xff\xfe", 2) + footertest::Shell("printf '2, corp@@@\\r\\n' | iconv -t UTF-16LE"));
}

// Each imported tag is tested against the table as it stands: the configured rows (EMAIL) until the first
// row is kept, which replaces them; the rows kept from the file after that, so EMAIL then comes in and a
// second UNIT does not. A file whose tags all stand in the table leaves it as it is, with the message.
TEST_F(QueryPage, AttributeImportTestsTagsAgainstTheTableAsItStands) {
  const std::wstring replacing = footertest::Fixture(
      "attributes.txt", "cn@@@EMAIL@@@x\r\nou@@@UNIT@@@\r\nsn@@@email@@@Stra\xc3\x9f" "e\r\nc@@@unit@@@z\r\nno tag@@@\r\n",
      "CP1252");
  const std::wstring standing = footertest::Fixture("standing.txt", "o@@@Unit@@@q\r\nmail@@@EMAIL@@@\r\n", "CP1252");
  const Rows imported{{L"ou", L"UNIT", L""}, {L"sn", L"email", L"Stra\u00dfe"}};
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
    uitest::Click(d, kAttributes);
    uitest::AnswerFileDialog(replacing);
    uitest::AnswerBox(L"4 lines are in correct format.\r\n1 lines are in incorrect format", IDOK);
    uitest::AnswerBox(kTagsExisted, IDOK);
    uitest::Click(d, kImport);
    EXPECT_EQ(L"Import Directory Server Attributes", uitest::FileDialogs()[0].title);
    EXPECT_EQ(2u, uitest::Boxes().size());
    EXPECT_EQ(GridRows(editor.query->GetAttributeGrid(), 3), imported);
    EXPECT_EQ(FileBytes(LogPath()),
              std::string("\xff\xfe", 2) + footertest::Shell("printf '5, no tag@@@\\r\\n' | iconv -t UTF-16LE"));
    uitest::Screenshot(d, "query-page-imported-attributes");
    uitest::AnswerFileDialog(standing);
    uitest::AnswerBox(L"2 lines are in correct format.\r\n0 lines are in incorrect format", IDOK);
    uitest::AnswerBox(kTagsExisted, IDOK);
    uitest::Click(d, kImport);
    EXPECT_EQ(4u, uitest::Boxes().size());
    EXPECT_EQ(GridRows(editor.query->GetAttributeGrid(), 3), imported);
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(FileBytes(LogPath()), std::string("\xff\xfe", 2));  // the second import had no bad line
}

TEST_F(QueryPage, ExportsAreUtf16AndEmptyRowsAreLeftOut) {
  const std::wstring servers = amwin::FromUtf8(amwin::InstallRoot() + "/servers.txt");
  const std::wstring empty = amwin::FromUtf8(amwin::InstallRoot() + "/empty.txt");
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
    uitest::Click(d, kAdd);
    SetRow(editor.query->GetServerGrid(), 2, {L" branch ", L"(cn=%e)"});
    uitest::Click(d, kAdd);  // an empty row
    uitest::AnswerFileDialog(servers);
    uitest::Click(d, kExport);
    EXPECT_EQ(L"Export Directory Servers", uitest::FileDialogs()[0].title);
    uitest::Click(d, kAttributes);
    uitest::Click(d, kRemoveAll);
    uitest::Click(d, kAdd);
    uitest::AnswerFileDialog(empty);
    uitest::Click(d, kExport);
    EXPECT_EQ(L"Export Directory Server Attributes", uitest::FileDialogs()[1].title);
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(footertest::Shell("file -b '" + amwin::ToUtf8(servers) + "'"),
            "Unicode text, UTF-16, little-endian text, with CRLF line terminators\n");
  EXPECT_EQ(footertest::Shell("iconv -f UTF-16 -t UTF-8 '" + amwin::ToUtf8(servers) + "'"),
            "corp@@@(mail=%e)\r\nbranch@@@(cn=%e)\r\n");
  EXPECT_EQ(FileBytes(empty), std::string("\xff\xfe", 2));
}

// A file of 8 MB is refused by name; so is one that cannot be read; the table stays as it was.
TEST_F(QueryPage, FilesTooLargeOrUnreadableLeaveTheTable) {
  const std::string large = amwin::InstallRoot() + "/large.txt";
  footertest::Shell("truncate -s 8M '" + large + "'");
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
    uitest::AnswerFileDialog(amwin::FromUtf8(large));
    uitest::AnswerBox(L"The file " + amwin::FromUtf8(large) + L" is too large and over 8M.", IDOK);
    uitest::Click(d, kImport);
    uitest::AnswerFileDialog(L"/proc/self/mem");
    uitest::AnswerBox(L"Encountered File exception '", IDOK);
    uitest::Click(d, kImport);
    EXPECT_EQ(2u, uitest::Boxes().size());
    EXPECT_EQ(GridRows(editor.query->GetServerGrid(), 2), (Rows{{L"corp", L"(mail=%e)"}}));
    uitest::Click(d, IDCANCEL);
  });
}

// A FIFO and /dev/zero (whose reported size, 0, passed the 8 MB check) are refused at once with a message, in
// both tables; the tables stay. Each import is bounded: the fault is a console that never comes back.
TEST_F(QueryPage, AFifoOrADeviceIsRefusedAtOnce) {
  const std::vector<std::wstring> paths = footertest::SpecialFiles("servers.txt");
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
    for (int table : {kServers, kAttributes}) {
      uitest::Click(d, table);
      for (const std::wstring& path : paths) {
        SCOPED_TRACE(amwin::ToUtf8(path));
        footertest::ExpectImportRefused(d, kImport, path);
      }
    }
    EXPECT_EQ(GridRows(editor.query->GetServerGrid(), 2), (Rows{{L"corp", L"(mail=%e)"}}));
    EXPECT_EQ(GridRows(editor.query->GetAttributeGrid(), 3), (Rows{{L"mail", L"EMAIL", L"none"}}));
    uitest::Click(d, IDCANCEL);
  });
}

// Without the administration service there are no server names: every imported server row is dropped.
TEST_F(QueryPage, WithoutTheAdministrationServiceNoServerIsImported) {
  const std::wstring file = footertest::Fixture("servers.txt", "corp@@@(q1)\r\nbranch@@@(q2)\r\n", "CP1252");
  Editor editor(&rule_.Load());
  uitest::RunModal(editor.sheet, [&](CWnd* d) {
    uitest::Select(d, AFX_IDC_TAB_CONTROL, kQueryTab);
    EXPECT_TRUE(editor.query->GetServerGrid().GetComboItems().empty());
    uitest::AnswerFileDialog(file);
    uitest::AnswerBox(L"2 lines are in correct format.\r\n0 lines", IDOK);
    uitest::AnswerBox(kServersMissed, IDOK);
    uitest::Click(d, kImport);
    EXPECT_EQ(2u, uitest::Boxes().size());
    EXPECT_EQ(GridRows(editor.query->GetServerGrid(), 2), (Rows{{L"corp", L"(mail=%e)"}}));
    uitest::Click(d, IDCANCEL);
  });
}

}  // namespace AM_UNITY_ID
}  // namespace
