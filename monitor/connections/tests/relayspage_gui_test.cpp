// The mail relays page (a sheet with the Direct and Outlying tabs) under Xvfb: loaded from the embedded
// store, relays added, edited, refused as overlapping (by the kind of the relay they overlap), imported
// (a Direct import replacing an outlying relay leaves no stale Outlying row; a bad line keeps the earlier
// ones), the TLS domain list under the switch, applied, the store reloaded and compared; Cancel.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/Gui/GuiResources.h"
#include "monitor/connections/CRcvRelaySourceTabDirect.h"
#include "monitor/connections/CRcvRelaySourceTabOutlying.h"
#include "monitor/connections/CRelaySourcesDlg.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/core/TLSDomainWithPolicyDLG.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"
#include "platform/win/Utf8.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using Direct = CRcvRelaySourceTabDirect;
using Outlying = CRcvRelaySourceTabOutlying;
// The control ids come from the tab classes. The TLS list and its buttons belong to the Direct
// tab, which is why the encryption-list steps act on the Direct tab and why the delete command
// later goes to DirectTab().
constexpr int kDirectList = Direct::kList, kDirectAdd = Direct::kAdd, kDirectEdit = Direct::kEdit,
              kDirectImport = Direct::kImport, kAllowOthers = Direct::kAllowOthers, kTLSList = Direct::kTLSList,
              kTLSAdd = Direct::kTLSAdd, kTLSEdit = Direct::kTLSEdit, kTLSDelete = Direct::kTLSDelete,
              kOutlyingList = Outlying::kList, kOutlyingDelete = Outlying::kDelete, kOutlyingImport = Outlying::kImport;
// These are ids inside the relay entry dialog, which has no header constant here. They are used
// only on the windows handed to OnNextModal callbacks, mostly through EnterDirect.
constexpr int kAddress = 1221, kDescription = 1044, kInbound = 702, kTrusted = 1220;
const wchar_t* const kDirectTaken = L"Duplicate entry. This address is already configured in the Direct Mail Relays list.";
const wchar_t* const kOutlyingTaken =
    L"Duplicate entry. This address is already configured in the Outlying Mail Relays list.";

// One outlying relay, one outbound direct relay with the trusted flag set, the deny flag off and
// one TLS domain. Every test compares the reloaded store against a fresh call, so this must build
// the same config each time.
ReceiveServiceConfig Initial() {
  ReceiveServiceConfig config;
  // In key order (the address text), as the page writes them back.
  config.setMailRelays({MailRelay(IPAddressRange(L"10.9.9.9"), L"Far", MailRelay::OUTLYING, false, false),
                        MailRelay(IPAddressRange(L"192.168.10.5"), L"Office", MailRelay::OUTBOUND, false, true)});
  // Starts false so that the single click on kAllowOthers in the first test shows up as true in
  // its expected config.
  config.setDenyConnectionsFromOtherIPs(false);
  config.setTLSDomains({TLSDomain(L"secure.example", L"bank", true)});
  return config;
}

std::vector<CString> Rows(CWnd* root, int id) {
  auto* list = static_cast<CListCtrl*>(uitest::Control(root, id));
  std::vector<CString> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    CString row = list->GetItemText(i, 0);
    for (int column = 1; column < (id == kDirectList ? 3 : 2); ++column) row += L"|" + list->GetItemText(i, column);
    rows.push_back(row);
  }
  return rows;
}

// AM_ROOT must name a writable directory. The bytes are written in binary so the CRLF line ends
// reach the importer unchanged, and the wide path returned is what the file dialog is answered
// with.
std::wstring WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = std::string(std::getenv("AM_ROOT")) + "/" + name;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // any import reads it.
  std::ofstream(path, std::ios::binary) << bytes;
  return amwin::FromUtf8(path);
}

// The sheet shown as the settings dialog shows a page: a child of a top-level window.
class SheetHost {
 public:
  // Creates the sheet as a visible child of a 620x600 recording parent and sizes it to 600x560. It
  // then pumps messages so the tab pages are laid out before ExpectSoundLayout inspects them. The
  // sheet object belongs to the caller and must outlive the host.
  explicit SheetHost(CRelaySourcesDlg& sheet) : m_parent(620, 600, L"Mail Relays"), m_sheet(sheet) {
    EXPECT_TRUE(sheet.Create(&m_parent, WS_CHILD | WS_VISIBLE));
    sheet.MoveWindow(0, 0, 600, 560);
    uitest::Pump(50);
    uitest::ExpectSoundLayout(&sheet, "mail relays");
  }
  // The destructor body runs before members are destroyed, so the sheet window goes away while its
  // parent still exists. A null m_hWnd, from a failed Create, is skipped.
  ~SheetHost() {
    if (m_sheet.m_hWnd != nullptr) m_sheet.DestroyWindow();
  }
  CWnd* Sheet() { return &m_sheet; }
  // Every test expects 1 from the apply message.
  LRESULT Apply() { return m_sheet.SendMessage(WM_PAGE_APPLY); }
  void Screenshot(const std::string& name) { uitest::Screenshot(&m_parent, name); }

 private:
  // Declared before m_sheet, so the parent window exists before the constructor body creates the
  // sheet under it.
  uitest::RecordingParent m_parent;
  CRelaySourcesDlg& m_sheet;
};

// Anything OK may show (a refusal box, a reopened dialog) must be queued with AnswerBox or
// OnNextModal before this is called, since pressing OK is what triggers them.
void EnterDirect(CWnd* d, const wchar_t* address, const wchar_t* description) {
  uitest::SetText(d, kAddress, address);
  uitest::SetText(d, kDescription, description);
  uitest::Click(d, IDOK);
}

// Each test starts with the GUI resources as resource handle and with empty box and file-dialog
// queues, so Boxes() holds only what that test caused.
class RelaysPage : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
    uitest::ClearFileDialogs();
  }
};

TEST_F(RelaysPage, EditsAnImportAndTheEncryptionListReachTheStore) {
  const std::wstring file = WriteFile("relays.txt", "10.9.9.9;NowDirect;1;0;0\r\n172.16.0.1;New;0;0;1\r\n");
  pagetest::StoredConfig store(Initial());
  CRelaySourcesDlg sheet;
  sheet.SetData(&store.Manager(), &store.Params());
  {
    SheetHost host(sheet);
    CWnd* s = host.Sheet();
    // The outlying relay of Initial appears only on the Outlying tab. The TLS list reads
    // domain|description.
    EXPECT_EQ(Rows(s, kDirectList), (std::vector<CString>{L"192.168.10.5|Office|Outbound"}));
    EXPECT_EQ(Rows(s, kOutlyingList), (std::vector<CString>{L"10.9.9.9|Far"})) << "both tabs exist from the start";
    EXPECT_EQ(Rows(s, kTLSList), (std::vector<CString>{L"secure.example|bank"}));
    // Overlaps are refused with the message of the relay's own tab; the dialog comes back.
    uitest::AnswerBox(kDirectTaken, IDOK);
    // Boxes are answered in the order they appear: the Direct overlap first, then the Outlying
    // one.
    uitest::AnswerBox(kOutlyingTaken, IDOK);
    // Each refusal closes the entry dialog and opens it again with what was typed.
    uitest::OnNextModal([](CWnd* d) {
      uitest::OnNextModal([](CWnd* again) {
        EXPECT_EQ(uitest::Text(again, kAddress), CString(L"192.168.10.0/24"));
        uitest::OnNextModal([](CWnd* third) {
          uitest::Click(third, kInbound);
          uitest::Click(third, kTrusted);
          EnterDirect(third, L" 192.168.20.0/24 ", L"Branch");
        });
        EnterDirect(again, L"10.9.0.0/16", L"Far net");
      });
      EnterDirect(d, L"192.168.10.0/24", L"Office net");
    });
    uitest::Click(s, kDirectAdd);
    EXPECT_EQ(Rows(s, kDirectList),
              (std::vector<CString>{L"192.168.10.5|Office|Outbound", L"192.168.20.0/24|Branch|Inbound"}));
    EXPECT_EQ(uitest::Selection(s, kDirectList), 1);
    // An edit that keeps its address is not its own overlap.
    uitest::Select(s, kDirectList, 0);
    uitest::OnNextModal([](CWnd* d) {
      // The trusted box opens checked, matching Initial's trust flag for 192.168.10.5. Only the
      // description changes, so the kind stays Outbound and the trust stays set.
      EXPECT_EQ(uitest::Check(d, kTrusted), 1);
      EnterDirect(d, L"192.168.10.5", L"Office two");
    });
    uitest::Click(s, kDirectEdit);
    // The import replaces the outlying relay 10.9.9.9 by a direct one: gone from the Outlying tab too.
    uitest::AnswerFileDialog(file);
    uitest::OnNextModal([](CWnd* q) {
      EXPECT_EQ(uitest::Text(q, 1163), CString(L"The entry 10.9.9.9 already exist. Do you want to replace it?"));
      uitest::Click(q, 1159);
    });
    uitest::AnswerBox(L"Relay Source entries successfully imported from the file", IDOK);
    uitest::Click(s, kDirectImport);
    EXPECT_EQ(Rows(s, kDirectList),
              (std::vector<CString>{L"10.9.9.9|NowDirect|Inbound", L"172.16.0.1|New|Outbound",
                                    L"192.168.10.5|Office two|Outbound", L"192.168.20.0/24|Branch|Inbound"}));
    EXPECT_TRUE(Rows(s, kOutlyingList).empty());
    // The encryption list: stored lower-cased; a listed domain reopens the dialog with what was typed.
    uitest::AnswerBox(L"The domain secure.example is already in the list.", IDOK);
    uitest::OnNextModal([](CWnd* d) {
      uitest::OnNextModal([](CWnd* again) {
        EXPECT_EQ(uitest::Text(again, TLSDomainDlg::kDomain), CString(L"secure.example"));
        uitest::SetText(again, TLSDomainDlg::kDomain, L"Partner.Example");
        uitest::SetText(again, TLSDomainDlg::kDescription, L"partner");
        uitest::Click(again, IDOK);
      });
      uitest::SetText(d, TLSDomainDlg::kDomain, L"Secure.Example");
      uitest::Click(d, IDOK);
    });
    uitest::Click(s, kTLSAdd);
    // New domains are appended rather than sorted, and "Partner.Example" arrives lower-cased.
    EXPECT_EQ(Rows(s, kTLSList), (std::vector<CString>{L"secure.example|bank", L"partner.example|partner"}));
    host.Screenshot("mail-relays-direct");
    // This one click sets the deny flag to true in the expected config and disables the whole TLS
    // group, the list included.
    uitest::Click(s, kAllowOthers);
    for (int id : {kTLSList, kTLSAdd, kTLSEdit, kTLSDelete}) EXPECT_FALSE(uitest::Enabled(s, id)) << id;
    EXPECT_EQ(host.Apply(), 1);
  }
  // Four boxes, matching the four AnswerBox calls: two overlap refusals, the import success and
  // the duplicate domain. The duplicate question is handled as a modal dialog instead.
  EXPECT_EQ(uitest::Boxes().size(), 4u);
  ReceiveServiceConfig expected = Initial();
  expected.setMailRelays({MailRelay(IPAddressRange(L"10.9.9.9"), L"NowDirect", MailRelay::INBOUND, false, false),
                          MailRelay(IPAddressRange(L"172.16.0.1"), L"New", MailRelay::OUTBOUND, false, true),
                          MailRelay(IPAddressRange(L"192.168.10.5"), L"Office two", MailRelay::OUTBOUND, false, true),
                          MailRelay(IPAddressRange(L"192.168.20.0/24"), L"Branch", MailRelay::INBOUND, false, true)});
  expected.setDenyConnectionsFromOtherIPs(true);
  expected.setTLSDomains({TLSDomain(L"secure.example", L"bank", true), TLSDomain(L"partner.example", L"partner", true)});
  // Comparing after save and reload checks what actually persisted, through each config's text
  // form.
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

// A direct relay's row image tells whether it must encrypt and whether it is trusted.
TEST_F(RelaysPage, EachDirectRowShowsTheImageOfItsEncryptionAndTrust) {
  // The image index follows the two flags: encryption required and trusted gives 0, required alone
  // 1, trusted alone 2, neither 3.
  struct Case {
    const wchar_t* address;
    bool requireSSL;
    bool trusted;
    int image;
  };
  // The addresses ascend in text order, so row i matches cases[i]. The loop checks the address of
  // each row before its image.
  const Case cases[] = {{L"10.0.0.1", true, true, 0}, {L"10.0.0.2", true, false, 1}, {L"10.0.0.3", false, true, 2},
                        {L"10.0.0.4", false, false, 3}};
  ReceiveServiceConfig config;
  std::vector<MailRelay> relays;
  for (const Case& c : cases) {
    relays.emplace_back(IPAddressRange(c.address), L"relay", MailRelay::OUTBOUND, c.requireSSL, c.trusted);
  }
  config.setMailRelays(relays);
  pagetest::StoredConfig store(config);
  CRelaySourcesDlg sheet;
  sheet.SetData(&store.Manager(), &store.Params());
  SheetHost host(sheet);
  host.Screenshot("mail-relays-row-images");
  auto* list = static_cast<CListCtrl*>(uitest::Control(host.Sheet(), kDirectList));
  ASSERT_EQ(list->GetItemCount(), 4);
  for (int row = 0; row < 4; ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(amwin::ToUtf8(c.address));
    EXPECT_EQ(list->GetItemText(row, 0), CString(c.address));
    EXPECT_EQ(uitest::RowImage(host.Sheet(), kDirectList, row), c.image);
  }
}

// The second line belongs to the Outlying tab, so the Direct import stops there with one box. The
// first line stays imported and the unterminated third line is never read.
TEST_F(RelaysPage, AnImportStopsAtTheFirstLineOfTheOtherTabAndKeepsTheEarlierOnes) {
  const std::wstring file = WriteFile("mixed.txt", "172.16.0.1;First;0;0;1\r\n10.1.1.1;Outlying;4;0;0\r\n172.16.0.2;Never;0;0;1");
  pagetest::StoredConfig store(Initial());
  CRelaySourcesDlg sheet;
  sheet.SetData(&store.Manager(), &store.Params());
  {
    SheetHost host(sheet);
    CWnd* s = host.Sheet();
    uitest::AnswerFileDialog(file);
    uitest::AnswerBox(L"Invalid entry: 10.1.1.1;Outlying;4;0;0", IDOK);
    uitest::Click(s, kDirectImport);
    // Two rows: Office and the imported 172.16.0.1.
    EXPECT_EQ(Rows(s, kDirectList).size(), 2u);
    EXPECT_EQ(host.Apply(), 1);
  }
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  // The single box carries both the general invalid-data text and the offending line.
  EXPECT_NE(uitest::Boxes()[0].text.find(L"The imported file contains invalid Relay Source data."), std::wstring::npos);
  std::vector<MailRelay> relays = Initial().getMailRelays();
  relays.insert(relays.begin() + 1, MailRelay(IPAddressRange(L"172.16.0.1"), L"First", MailRelay::OUTBOUND, false, true));
  ReceiveServiceConfig expected = Initial();
  expected.setMailRelays(relays);
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

// An import that stores no relay leaves the receive settings unchanged: a lone bad line, a line of the other
// tab, or only duplicates that are kept.
TEST_F(RelaysPage, AnImportThatStoresNothingLeavesTheSettingsUnchanged) {
  constexpr int kNo = 1161, kNoToAll = 1162;
  struct Case {
    const char* lines;
    int tab;       // 0 Direct, 1 Outlying
    int answer;    // the duplicate question's button, 0 when none is asked
    const wchar_t* box;
  };
  const wchar_t* const kInvalid = L"The imported file contains invalid Relay Source data.";
  const wchar_t* const kDone = L"Relay Source entries successfully imported from the file";
  // The first three cases are refused as invalid: unparsable text, an outlying line on Direct, and
  // a direct line on Outlying. The last two duplicate an existing relay and are declined with kNo
  // or kNoToAll, yet the success box still appears.
  const Case cases[] = {
      {"not a relay\r\n", 0, 0, kInvalid},
      {"10.1.1.1;Outlying;4;0;0\r\n", 0, 0, kInvalid},
      {"172.16.0.1;Direct;0;0;1\r\n", 1, 0, kInvalid},
      {"192.168.10.5;Again;0;0;1\r\n", 0, kNo, kDone},
      {"10.9.9.9;Again;4;0;0\r\n", 1, kNoToAll, kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Cleared per case, so the single-box check counts only this case.
    uitest::ClearBoxes();
    const std::wstring file = WriteFile("nothing.txt", c.lines);
    pagetest::StoredConfig store(Initial());
    CRelaySourcesDlg sheet;
    sheet.SetData(&store.Manager(), &store.Params());
    {
      SheetHost host(sheet);
      CWnd* s = host.Sheet();
      // The Outlying tab must be shown through the tab control before its Import can be clicked.
      if (c.tab == 1) uitest::Select(s, AFX_IDC_TAB_CONTROL, 1);
      uitest::AnswerFileDialog(file);
      // Registered only for the duplicate cases. c is captured by reference and lives through the
      // whole iteration.
      if (c.answer != 0) uitest::OnNextModal([&c](CWnd* q) { uitest::Click(q, c.answer); });
      uitest::AnswerBox(c.box, IDOK);
      uitest::Click(s, c.tab == 1 ? kOutlyingImport : kDirectImport);
      EXPECT_EQ(host.Apply(), 1);
    }
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    // rfind at position 0 checks that the box text starts with the expected text.
    EXPECT_EQ(uitest::Boxes()[0].text.rfind(c.box, 0), 0u);
    // An import that stores nothing must not mark the settings changed, even after Apply.
    EXPECT_EQ(store.Params().GetConfigChanged(), 0);
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(Initial()));
  }
}

TEST_F(RelaysPage, DeletingEveryRowIsAllowedAndCancelSavesNothing) {
  // Each pass deletes the only outlying relay. Without Apply the sheet is destroyed unapplied and
  // the store must keep Initial.
  for (bool applied : {true, false}) {
    pagetest::StoredConfig store(Initial());
    CRelaySourcesDlg sheet;
    sheet.SetData(&store.Manager(), &store.Params());
    {
      SheetHost host(sheet);
      CWnd* s = host.Sheet();
      uitest::Select(s, AFX_IDC_TAB_CONTROL, 1);
      uitest::Select(s, kOutlyingList, 0);
      uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
      uitest::Click(s, kOutlyingDelete);
      EXPECT_TRUE(Rows(s, kOutlyingList).empty());
      if (applied) {
        host.Screenshot("mail-relays-outlying");
        EXPECT_EQ(host.Apply(), 1);
      }
    }
    ReceiveServiceConfig expected = Initial();
    if (applied) expected.setMailRelays({Initial().getMailRelays()[1]});
    EXPECT_EQ(store.Params().GetConfigChanged(), applied ? 1 : 0);
    EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
  }
}

TEST_F(RelaysPage, TheEncryptionListWarnsWithoutACertificateAndEditsOnlyOneRow) {
  // With this second argument of 0, the first TLS add shows the certificate box before the entry
  // dialog.
  pagetest::StoredConfig store(Initial(), 0);
  CRelaySourcesDlg sheet;
  sheet.SetData(&store.Manager(), &store.Params());
  {
    SheetHost host(sheet);
    CWnd* s = host.Sheet();
    uitest::AnswerBox(L"A certificate must be installed", IDOK);
    uitest::OnNextModal([](CWnd* d) {
      uitest::Click(d, IDOK);  // an empty domain is refused
      // The refusal returns the focus to the domain field and leaves the dialog open for the
      // second OK.
      EXPECT_TRUE(uitest::Focused(d, TLSDomainDlg::kDomain));
      uitest::SetText(d, TLSDomainDlg::kDomain, L"b.example");
      uitest::Click(d, IDOK);
    });
    uitest::AnswerBox(L"Please enter a valid domain.", IDOK);
    uitest::Click(s, kTLSAdd);
    // Editing a description only is no duplicate of itself.
    uitest::Select(s, kTLSList, 0);
    uitest::OnNextModal([](CWnd* d) {
      uitest::SetText(d, TLSDomainDlg::kDescription, L"changed");
      uitest::Click(d, IDOK);
    });
    uitest::Click(s, kTLSEdit);
    // Selecting -1 clears the selection, which disables Edit.
    uitest::Select(s, kTLSList, -1);
    EXPECT_FALSE(uitest::Enabled(s, kTLSEdit));
    // Remove with nothing selected still asks and removes nothing.
    uitest::AnswerBox(L"Delete the selected Domain?", IDYES);
    // Sent as a WM_COMMAND to the Direct tab, which owns the TLS buttons, instead of through a
    // click.
    sheet.DirectTab().SendMessage(WM_COMMAND, MAKEWPARAM(kTLSDelete, BN_CLICKED), 0);
    // Still two rows: secure.example and b.example.
    EXPECT_EQ(Rows(s, kTLSList).size(), 2u);
    EXPECT_EQ(host.Apply(), 1);
  }
  ASSERT_EQ(uitest::Boxes().size(), 3u);
  ReceiveServiceConfig expected = Initial();
  // b.example is stored with an empty description and the same third flag as secure.example.
  expected.setTLSDomains({TLSDomain(L"secure.example", L"changed", true), TLSDomain(L"b.example", L"", true)});
  EXPECT_EQ(pagetest::ConfigText(store.SaveAndReload()), pagetest::ConfigText(expected));
}

TEST(TLSDomainWithPolicy, ThePolicyChoiceAndTheLowerCasedDomain) {
  monitortest::PrepareRoot();
  // For each starting policy, the matching radio is checked on entry and the test picks the other
  // one. The result carries the flipped flag, the lower-cased domain and the unchanged
  // description.
  for (bool mandatory : {true, false}) {
    TLSDomainWithPolicyDLG dlg(TLSDomain(L"x.example", L"old", mandatory), nullptr);
    uitest::RunModal(dlg, [&](CWnd* d) {
      using Policy = TLSDomainWithPolicyDLG;
      EXPECT_EQ(uitest::Check(d, Policy::kRequired), mandatory ? 1 : 0);
      EXPECT_EQ(uitest::Check(d, Policy::kIfAvailable), mandatory ? 0 : 1);
      uitest::Click(d, mandatory ? Policy::kIfAvailable : Policy::kRequired);
      uitest::SetText(d, TLSDomainDlg::kDomain, L"MX.Example");
      if (mandatory) uitest::Screenshot(d, "tls-domain-policy");
      uitest::Click(d, IDOK);
    });
    EXPECT_EQ(dlg.GetEntry(), TLSDomain(L"mx.example", L"old", !mandatory));
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
