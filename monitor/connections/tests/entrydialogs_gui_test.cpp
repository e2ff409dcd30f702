// The entry dialogs and the exclusion list dialog under Xvfb: what each form yields, every refusal with
// its message, and the list kept in step with the rows.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "monitor/connections/CDlgSmtpListEntry.h"
#include "monitor/connections/CExclusionsDlg.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/uitest/UiTest.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/ScopedLocale.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CDlgSmtpListEntry::Control;
// Short alias for the IP control, used as kIP throughout the file.
constexpr int kIP = kIPControl;

struct EntryCase {
  const char* name;
  // mode chooses the dialog's texts, as listed in the modes test.
  int mode;
  // forms is a mask of the radios left enabled: 2 for the domain radio, 1 for the IP control, 3
  // for both.
  int forms;
  const wchar_t* initial;
  int form;            // radio to click first: -1 none, 0 text box, 1 IP control
  const wchar_t* typed;  // into the visible control (null: leave)
  const wchar_t* refusal;  // the box shown on OK, or null when OK closes
  const wchar_t* entry;    // the entry after OK
};

TEST(SmtpListEntry, FormsYieldTheirEntryOrTheirRefusal) {
  UseRepositoryBundles();
  const EntryCase cases[] = {
      {"ip 10.0.0.0", 2, 1, L"", -1, L"10.0.0.0", nullptr, L"10.0.0.0"},
      {"ip 192.168.1.0", 2, 1, L"", -1, L"192.168.1.0", nullptr, L"192.168.1.0"},
      {"ip 10.0.5.0", 2, 1, L"", -1, L"10.0.5.0", nullptr, L"10.0.5.0"},
      {"blank fields before a filled one", 2, 1, L"", -1, L"10...5", nullptr, L"10.0.0.5"},
      {"blank field between filled ones", 2, 1, L"", -1, L"10..30.", nullptr, L"10.0.30.0"},
      {"ip blank, no initial", 2, 1, L"", -1, L"", L"Invalid entry, please try again.", nullptr},
      {"ip 0.0.0.0 keeps initial", 1, 3, L"10.1.1.1", -1, L"0.0.0.0", nullptr, L"10.1.1.1"},
      {"three fields open as ip", 2, 1, L"192.168.7", -1, nullptr, nullptr, L"192.168.7.0"},
      {"host name", 3, 2, L"", -1, L"mail.example.com", nullptr, L"mail.example.com"},
      {"e-mail", 3, 2, L"", -1, L"ann@example.com", nullptr, L"ann@example.com"},
      {"digits in the text box", 0, 2, L"", -1, L"10.1.2.3", L"Invalid entry, please try again.", nullptr},
      {"space", 0, 2, L"", -1, L"bad name", L"Invalid entry, please try again.", nullptr},
      {"comma", 0, 2, L"", -1, L"a,b", L"Invalid entry, please try again.", nullptr},
      {"colon", 0, 2, L"", -1, L"a:b", L"Invalid entry, please try again.", nullptr},
      {"semicolon", 0, 2, L"", -1, L"a;b", L"Invalid entry, please try again.", nullptr},
      {"duplicate in other case", 1, 3, L"", 0, L"RBL.Example", L"Duplicate entry, please try again.", nullptr},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDlgSmtpListEntry dlg;
    // The list passed here is what duplicates are checked against. Every case uses the single
    // entry rbl.example.
    dlg.SetEntry(DomainList{L"rbl.example"}, c.mode, c.forms, c.initial);
    uitest::ClearBoxes();
    // A refusal's box is answered in advance, because it opens modally on OK.
    if (c.refusal != nullptr) uitest::AnswerBox(c.refusal, IDOK);
    INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
      if (c.form == 0) uitest::Click(d, kDomainRadio);
      if (c.form == 1) uitest::Click(d, kIPRadio);
      bool ip = uitest::Visible(d, kIP);
      // Exactly one of the two input controls is visible at a time, and typing goes to whichever
      // it is.
      EXPECT_NE(ip, uitest::Visible(d, kText));
      if (c.typed != nullptr) uitest::SetText(d, ip ? kIP : kText, c.typed);
      // An initial text of three fields opens in the IP form, padded with a zero field and the IP
      // radio checked.
      if (std::string(c.name) == "three fields open as ip") {
        EXPECT_TRUE(ip);
        EXPECT_EQ(uitest::Text(d, kIP), CString(L"192.168.7.0"));
        EXPECT_EQ(uitest::Check(d, kIPRadio), 1);
      }
      // The screenshot name carries the case index, computed from the pointer difference into the
      // table.
      if (c.typed == nullptr || c.refusal != nullptr) uitest::Screenshot(d, std::string("entry-") + std::to_string(&c - cases));
      uitest::Click(d, IDOK);
      // A refused OK leaves the dialog open, so Cancel is needed to end it. That is why these
      // cases expect IDCANCEL.
      if (c.refusal != nullptr) uitest::Click(d, IDCANCEL);
    });
    if (c.refusal != nullptr) {
      EXPECT_EQ(result, IDCANCEL);
      ASSERT_EQ(uitest::Boxes().size(), 1u);
      EXPECT_EQ(uitest::Boxes()[0].text, c.refusal);
    } else {
      EXPECT_EQ(result, IDOK);
      EXPECT_TRUE(uitest::Boxes().empty());
      CString entry;
      // GetEntry returns true only once OK has closed the dialog. After Cancel it returns false,
      // as the modes test checks.
      EXPECT_TRUE(dlg.GetEntry(entry));
      EXPECT_EQ(entry, c.entry);
    }
  }
}

// A console whose host sets no locale refuses a duplicate that differs beyond ASCII only in case, as one
// under a UTF-8 locale does.
TEST(SmtpListEntry, ADuplicateByCaseBeyondAsciiIsRefusedInTheCLocale) {
  UseRepositoryBundles();
  // Set must succeed so that the duplicate check below really runs under the C locale.
  const harness::ScopedLocale cLocale;
  ASSERT_TRUE(cLocale.Set());
  CDlgSmtpListEntry dlg;
  // The list holds a lower-case u with umlaut and the typed text has the upper-case one. The match
  // must still count as a duplicate.
  dlg.SetEntry(DomainList{L"m\u00fcnchen.example"}, 1, 3, L"");
  uitest::ClearBoxes();
  uitest::AnswerBox(L"Duplicate entry, please try again.", IDOK);
  const INT_PTR result = uitest::RunModal(dlg, [](CWnd* d) {
    uitest::Click(d, kDomainRadio);
    uitest::SetText(d, kText, L"M\u00dcNCHEN.EXAMPLE");
    uitest::Screenshot(d, "entry-duplicate-beyond-ascii");
    uitest::Click(d, IDOK);
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(uitest::Boxes()[0].text, L"Duplicate entry, please try again.");
}

TEST(SmtpListEntry, ModesSetTheirTextsFormsAndRadios) {
  UseRepositoryBundles();
  struct Case {
    int mode;
    int forms;
    const wchar_t* line1;
    const wchar_t* line2;
    bool ipShown;
    const wchar_t* radioCaption;
  };
  // Columns: mode, forms mask, the two description lines, whether the IP control shows, and the
  // domain radio's caption. Modes 1 and 2 show the IP control. Modes 0 and 3 show the text box.
  const Case cases[] = {
      {0, 2, L"Please enter the domain of the Reputation/DNS", L"Blacklist server", false, L"&Domain"},
      {1, 3, L"Please enter the domain or IP Address of the ", L"mail server you wish to skip", true, L"&Domain"},
      {2, 1, L"Please enter the IP address", L"", true, L"&Domain / Email"},
      {3, 2, L"Enter Domain name or Email Address", L"", false, L"&Domain / Email"},
  };
  for (const Case& c : cases) {
    CDlgSmtpListEntry dlg;
    dlg.SetEntry(c.mode, c.forms, L"");
    uitest::RunModal(dlg, [&](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, kDescription1), CString(c.line1));
      EXPECT_EQ(uitest::Text(d, kDescription2), CString(c.line2));
      EXPECT_EQ(uitest::Visible(d, kIP), c.ipShown);
      EXPECT_EQ(uitest::Text(d, kDomainRadio), CString(c.radioCaption));
      // The radios' enabled states follow the forms mask bit by bit.
      EXPECT_EQ(uitest::Enabled(d, kDomainRadio), (c.forms & 2) != 0);
      EXPECT_EQ(uitest::Enabled(d, kIPRadio), (c.forms & 1) != 0);
      uitest::Screenshot(d, "mode-" + std::to_string(c.mode));
      uitest::Click(d, IDCANCEL);
    });
    CString entry;
    EXPECT_FALSE(dlg.GetEntry(entry));
  }
}

// Reads column 0 of every row in display order, so the checks see the sorted order the dialog
// shows rather than m_list.
std::vector<CString> Rows(CWnd* d) {
  auto* list = static_cast<CListCtrl*>(uitest::Control(d, CExclusionsDlg::kList));
  std::vector<CString> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0));
  return rows;
}

// Scripts the next entry dialog: types into its visible control and presses OK (or Cancel).
void NextEntry(const wchar_t* typed, int button = IDOK) {
  // Types into whichever control is visible and presses the given button. A null text leaves the
  // control as it opened, which gives an unchanged edit.
  uitest::OnNextModal([typed, button](CWnd* e) {
    int id = uitest::Visible(e, kIP) ? kIP : kText;
    if (typed != nullptr) uitest::SetText(e, id, typed);
    uitest::Click(e, button);
  });
}

TEST(ExclusionsDlg, AddEditDeleteKeepTheListAndRowsInStep) {
  UseRepositoryBundles();
  CRBLExclusionsDlg dlg(nullptr);
  // The list is given unsorted. The rows must come out sorted, with the first row selected and
  // Edit open.
  dlg.m_list = DomainList{L"zeta.example", L"Alpha.example", L"10.0.0.1"};
  uitest::ClearBoxes();
  INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
    CString caption;
    d->GetWindowText(caption);
    EXPECT_EQ(caption, CString(L"Exclusions from Reputation/DNS Blacklist"));
    EXPECT_EQ(Rows(d), (std::vector<CString>{L"10.0.0.1", L"Alpha.example", L"zeta.example"}));
    EXPECT_EQ(uitest::Selection(d, CExclusionsDlg::kList), 0);
    EXPECT_TRUE(uitest::Enabled(d, CExclusionsDlg::kEdit));
    // A value the list holds in other capitals is refused by the entry dialog, which stays open.
    uitest::AnswerBox(L"Duplicate entry", IDOK);
    uitest::OnNextModal([](CWnd* e) {
      uitest::Click(e, kDomainRadio);
      uitest::SetText(e, kText, L"ALPHA.example");
      uitest::Click(e, IDOK);
      uitest::SetText(e, kText, L"beta.example");
      uitest::Click(e, IDOK);
    });
    uitest::Click(d, CExclusionsDlg::kAdd);
    EXPECT_EQ(Rows(d), (std::vector<CString>{L"10.0.0.1", L"Alpha.example", L"beta.example", L"zeta.example"}));
    // The added row is selected at its sorted place, index 2 between Alpha.example and
    // zeta.example.
    EXPECT_EQ(uitest::Selection(d, CExclusionsDlg::kList), 2);
    // An unchanged edit is no duplicate of itself.
    NextEntry(nullptr);
    uitest::Click(d, CExclusionsDlg::kEdit);
    // Still one box: editing beta.example to itself raised no duplicate refusal.
    EXPECT_EQ(uitest::Boxes().size(), 1u);
    // Edit to a new value replaces the row and the list element.
    uitest::Select(d, CExclusionsDlg::kList, 3);
    NextEntry(L"eta.example");
    uitest::Click(d, CExclusionsDlg::kEdit);
    EXPECT_EQ(Rows(d), (std::vector<CString>{L"10.0.0.1", L"Alpha.example", L"beta.example", L"eta.example"}));
    // Two rows deleted after Yes; nothing after No.
    amui::InputListSelect(uitest::Control(d, CExclusionsDlg::kList)->m_hWnd, {0, 3});
    // Edit closes once two rows are selected, because it works on a single row.
    EXPECT_FALSE(uitest::Enabled(d, CExclusionsDlg::kEdit));
    uitest::AnswerBox(L"Delete the selected item(s)?", IDNO);
    uitest::Click(d, CExclusionsDlg::kDelete);
    // No to the confirmation deletes nothing, so all four rows remain.
    EXPECT_EQ(Rows(d).size(), 4u);
    uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
    uitest::Click(d, CExclusionsDlg::kDelete);
    EXPECT_EQ(Rows(d), (std::vector<CString>{L"Alpha.example", L"beta.example"}));
    // Delete closes once nothing is left selected after the rows go.
    EXPECT_FALSE(uitest::Enabled(d, CExclusionsDlg::kDelete));
    uitest::Screenshot(d, "exclusions");
    uitest::Click(d, IDOK);
  }, 60000);
  EXPECT_EQ(result, IDOK);
  // OK hands the edited elements back in m_list, in the same sorted order as the rows.
  EXPECT_EQ(dlg.m_list, (DomainList{L"Alpha.example", L"beta.example"}));
}

// The row an add or an edit selects is where the keyboard goes on from: Down after it moves the one
// selection to the next row, with real keys on the display.
TEST(ExclusionsDlg, DownAfterAnAddOrEditMovesFromTheRowItSelected) {
  UseRepositoryBundles();
  struct Case {
    const char* name;
    int button;  // Add, or Edit of the first row
    const wchar_t* typed;
    std::vector<std::wstring> selected;  // rows selected after Down
  };
  // Add of e.example to b, d, f, h places it between d and f. Editing the first row b to e.example
  // leaves d, e, f, h. Either way e is selected, so Down must select only f.example.
  const Case cases[] = {
      {"add", CExclusionsDlg::kAdd, L"e.example", {L"f.example"}},
      {"edit b to e", CExclusionsDlg::kEdit, L"e.example", {L"f.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRBLExclusionsDlg dlg(nullptr);
    dlg.m_list = DomainList{L"b.example", L"d.example", L"f.example", L"h.example"};
    uitest::ClearBoxes();
    std::vector<std::wstring> selected;
    uitest::RunModal(dlg, [&](CWnd* d) {
      uitest::OnNextModal([&](CWnd* e) {
        uitest::Click(e, kDomainRadio);
        uitest::SetText(e, kText, c.typed);
        uitest::Click(e, IDOK);
      });
      uitest::Click(d, c.button);
      uitest::Key(VK_DOWN);
      auto* list = static_cast<CListCtrl*>(uitest::Control(d, CExclusionsDlg::kList));
      // Collects every selected row, so a selection left on the old row would show up as a second
      // element.
      for (int i = list->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list->GetNextItem(i, LVNI_SELECTED)) {
        selected.push_back(list->GetItemText(i, 0).GetStdString());
      }
      uitest::Screenshot(d, std::string("exclusions-down-after-") + c.name);
      uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(selected, c.selected);
  }
}

TEST(ExclusionsDlg, EachKindHasItsCaptionColumnAndEntryForms) {
  UseRepositoryBundles();
  struct Case {
    std::unique_ptr<CExclusionsDlg> dlg;
    const wchar_t* caption;
    const wchar_t* column;
    bool domain;
    bool ip;
  };
  // The DNS and denial-of-service lists take only the IP form and the LDAP list only the domain
  // form. Each row also gives the caption and the column header its dialog must show.
  Case cases[] = {
      {std::make_unique<CDNSExclusionsDlg>(nullptr), L"Exclusions from Client Name DNS Lookup", L"Excluded servers", false, true},
      {std::make_unique<CDHAExclusionsDlg>(nullptr), L"Exclusions from LDAP Lookup", L"Excluded Domains and Email Addresses", true, false},
      {std::make_unique<CDOSExclusionsDlg>(nullptr), L"Exclusions from Denial of Service Detection", L"Excluded servers", false, true},
  };
  for (Case& c : cases) {
    c.dlg->m_list = DomainList{L"10.0.0.1"};
    INT_PTR result = uitest::RunModal(*c.dlg, [&](CWnd* d) {
      CString caption;
      d->GetWindowText(caption);
      EXPECT_EQ(caption, CString(c.caption));
      auto* list = static_cast<CListCtrl*>(uitest::Control(d, CExclusionsDlg::kList));
      EXPECT_EQ(list->GetColumnText(0), CString(c.column));
      // Add opens the entry dialog. The check is that only the radios for this kind are enabled,
      // and then the entry dialog is cancelled.
      uitest::OnNextModal([&](CWnd* e) {
        EXPECT_EQ(uitest::Enabled(e, kDomainRadio), c.domain);
        EXPECT_EQ(uitest::Enabled(e, kIPRadio), c.ip);
        uitest::Click(e, IDCANCEL);
      });
      uitest::Click(d, CExclusionsDlg::kAdd);
      // Cancel of the exclusion dialog: the caller keeps its own list.
      NextEntry(L"10.0.0.2");
      uitest::Select(d, CExclusionsDlg::kList, 0);
      uitest::Click(d, CExclusionsDlg::kEdit);
      uitest::Click(d, IDCANCEL);
    }, 60000);
    EXPECT_EQ(result, IDCANCEL);
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
