// The blacklist's entry and exclusion dialogs and the mail relay entry dialogs under Xvfb: what they
// yield and each refusal with its message; the certificate warning of required encryption.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "family/propstore/DataManager.h"
#include "monitor/connections/CBlackListExclusionDlg.h"
#include "monitor/connections/CEditAllowDenyEntryDlg.h"
#include "monitor/connections/CEditOutlyingMailRelayDlg.h"
#include "monitor/connections/CEditRelaySourceDlg.h"
#include "monitor/connections/CRcvBlackExListDlg.h"
#include "tests/harness/RepositoryBundles.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/uitest/UiTest.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using enum CEditAllowDenyEntryDlg::Control;
using Exclusion = CRcvBlackExListDlg;
using Relay = CEditRelaySourceDlg;
// The two refusal texts are compared whole against the single box each refused case shows.
const wchar_t kDuplicate[] = L"Duplicate entry, please try again.";
const wchar_t kInvalid[] = L"Invalid entry, please try again.";

TEST(AllowDenyEntry, AddressesCommentsAndRefusals) {
  UseRepositoryBundles();
  // previous goes into m_strPrevious, the address being edited; refusal null means OK must
  // succeed; result is the expected m_strAddress.
  struct Case {
    const char* name;
    const wchar_t* address;   // the entry's address when the dialog opens
    const wchar_t* previous;
    int form;                 // -1 leave, 0 text box, 1 address control
    const wchar_t* typed;
    const wchar_t* refusal;
    const wchar_t* result;
  };
  const Case cases[] = {
      {"ip 10.20.0.0 gives a prefix", L"", L"", 1, L"10.20.0.0", nullptr, L"10.20"},
      {"ip whole address", L"", L"", 1, L"10.20.30.40", nullptr, L"10.20.30.40"},
      {"ip blanks inside the address", L"", L"", 1, L"10...5", nullptr, L"10.0.0.5"},
      {"ip blank inside a prefix", L"", L"", 1, L"10..30.", nullptr, L"10.0.30"},
      {"ip only the last field", L"", L"", 1, L"...7", nullptr, L"0.0.0.7"},
      {"ip blank keeps the address", L"10.9", L"10.9", -1, L"0.0.0.0", nullptr, L"10.9"},
      {"ip blank when adding", L"", L"", 1, L"", kInvalid, nullptr},
      {"editing changes only the case", L"spam.example", L"spam.example", -1, L"SPAM.example", nullptr, L"SPAM.example"},
      {"another entry in other case", L"", L"", -1, L"Other.Example", kDuplicate, nullptr},
      {"empty text", L"", L"", -1, L"", kInvalid, nullptr},
      {"digits in the text box", L"", L"", 0, L"10.1", kInvalid, nullptr},
      {"blank in the text", L"", L"", -1, L"a b.example", kInvalid, nullptr},
      {"e-mail", L"", L"", -1, L"ann@example.com", nullptr, L"ann@example.com"},
  };
  // Each case gets a fresh dialog with two existing entries and the comment "note". Boxes are
  // cleared before this case's answer is queued, so the count of one below belongs to this case
  // alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEditAllowDenyEntryDlg dlg;
    dlg.m_strAddress = c.address;
    dlg.m_strPrevious = c.previous;
    dlg.m_strComment = L"note";
    dlg.m_existing.AddTail(L"spam.example");
    dlg.m_existing.AddTail(L"other.example");
    uitest::ClearBoxes();
    if (c.refusal != nullptr) uitest::AnswerBox(c.refusal, IDOK);
    INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, kComment), CString(L"note"));
      if (c.form == 0) uitest::Click(d, kDomainRadio);
      if (c.form == 1) uitest::Click(d, kIPRadio);
      // The typed text goes into whichever control is visible: the address control when the IP
      // form is shown, the text box otherwise.
      if (c.typed != nullptr) uitest::SetText(d, uitest::Visible(d, kIP) ? kIP : kText, c.typed);
      uitest::SetText(d, kComment, L"why");
      // Only the first case takes a screenshot; &c == cases identifies it by address.
      if (&c == cases) uitest::Screenshot(d, "allowdeny-entry");
      uitest::Click(d, IDOK);
      // A refused OK leaves the dialog open, so Cancel closes it and RunModal returns IDCANCEL.
      if (c.refusal != nullptr) uitest::Click(d, IDCANCEL);
    });
    if (c.refusal != nullptr) {
      EXPECT_EQ(result, IDCANCEL);
      ASSERT_EQ(uitest::Boxes().size(), 1u);
      EXPECT_EQ(uitest::Boxes()[0].text, c.refusal);
    } else {
      // ASSERT_EQ returns from the whole test, so a failing case skips all the cases after it.
      ASSERT_EQ(result, IDOK);
      EXPECT_EQ(dlg.m_strAddress, c.result);
      EXPECT_EQ(dlg.m_strComment, L"why");
    }
  }
}

// Typed with real keys into the address control, blank fields before a filled one stay zeros of the entry.
TEST(AllowDenyEntry, TypedAddressWithBlankFieldsIsKeptWhole) {
  // Unlike SetText, uitest::Type sends real keystrokes. WaitFor holds until the control shows the
  // typed text, so OK reads the finished input, and no message box may appear.
  UseRepositoryBundles();
  const std::pair<const char*, const wchar_t*> cases[] = {{"10...5", L"10.0.0.5"}, {"10..30.", L"10.0.30"}};
  for (const auto& [typed, address] : cases) {
    SCOPED_TRACE(typed);
    CEditAllowDenyEntryDlg dlg;
    uitest::ClearBoxes();
    INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
      uitest::Click(d, kIPRadio);
      uitest::Focus(d, kIP);
      uitest::Type(typed);
      EXPECT_TRUE(uitest::WaitFor([&] { return uitest::Text(d, kIP) == CString(typed); }));
      // The first case is found by comparing pointers with cases[0].second, the same literal.
      if (address == cases[0].second) uitest::Screenshot(d, "allowdeny-entry-typed-blanks");
      uitest::Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strAddress, address);
    EXPECT_TRUE(uitest::Boxes().empty());
  }
}

// Reads one column of the exclusion list: 0 is the address, 1 is the type word.
std::vector<CString> Rows(CWnd* d, int column) {
  auto* list = static_cast<CListCtrl*>(uitest::Control(d, CBlackListExclusionDlg::kList));
  std::vector<CString> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, column));
  return rows;
}

// The exclusions are given unsorted; the list shows them sorted by address, so amy comes before
// zed.
TEST(BlackListExclusions, AddEditDeleteAndTheirRefusals) {
  UseRepositoryBundles();
  CBlackListExclusionDlg dlg;
  dlg.m_exclusions = {BlackListExclusion(L"zed@example.com", BlackListExclusion::SENDER),
                      BlackListExclusion(L"amy@example.com", BlackListExclusion::BOTH)};
  uitest::ClearBoxes();
  INT_PTR result = uitest::RunModal(dlg, [](CWnd* d) {
    EXPECT_EQ(Rows(d, 0), (std::vector<CString>{L"amy@example.com", L"zed@example.com"}));
    EXPECT_EQ(Rows(d, 1), (std::vector<CString>{L"Both", L"Sender"}));
    uitest::AnswerBox(kInvalid, IDOK);
    uitest::AnswerBox(kDuplicate, IDOK);
    uitest::OnNextModal([](CWnd* e) {
      EXPECT_EQ(uitest::Check(e, Exclusion::kBoth), 1);  // a new exclusion is "Both"
      uitest::SetText(e, Exclusion::kAddress, L"bob example.com");
      uitest::Click(e, IDOK);
      uitest::SetText(e, Exclusion::kAddress, L"zed@example.com");
      uitest::Click(e, IDOK);
      uitest::SetText(e, Exclusion::kAddress, L"bob@example.com");
      uitest::Click(e, Exclusion::kRecipient);
      uitest::Screenshot(e, "exclusion-entry");
      uitest::Click(e, IDOK);
    });
    uitest::Click(d, CBlackListExclusionDlg::kAdd);
    EXPECT_EQ(Rows(d, 0), (std::vector<CString>{L"amy@example.com", L"bob@example.com", L"zed@example.com"}));
    EXPECT_EQ(Rows(d, 1), (std::vector<CString>{L"Both", L"Recipient", L"Sender"}));
    // Editing keeps its own address without a duplicate refusal and changes the type.
    uitest::Select(d, CBlackListExclusionDlg::kList, 2);
    uitest::OnNextModal([](CWnd* e) {
      EXPECT_EQ(uitest::Text(e, Exclusion::kAddress), CString(L"zed@example.com"));
      EXPECT_EQ(uitest::Check(e, Exclusion::kSender), 1);
      uitest::Click(e, Exclusion::kBoth);
      uitest::Click(e, IDOK);
    });
    uitest::Click(d, CBlackListExclusionDlg::kEdit);
    EXPECT_EQ(Rows(d, 1)[2], CString(L"Both"));
    uitest::Select(d, CBlackListExclusionDlg::kList, 0);
    uitest::AnswerBox(L"Delete the selected item(s)?", IDYES);
    uitest::Click(d, CBlackListExclusionDlg::kDelete);
    uitest::Screenshot(d, "blacklist-exclusions");
    uitest::Click(d, IDOK);
  }, 60000);
  EXPECT_EQ(result, IDOK);
  // Three boxes: the invalid refusal, the duplicate refusal and the delete confirmation.
  EXPECT_EQ(uitest::Boxes().size(), 3u);
  // m_exclusions keeps its own order, not the display order: zed stays first, now of type BOTH,
  // and bob is appended after it.
  EXPECT_EQ(dlg.m_exclusions, (std::vector<BlackListExclusion>{BlackListExclusion(L"zed@example.com", BlackListExclusion::BOTH),
                                                               BlackListExclusion(L"bob@example.com", BlackListExclusion::RECIPIENT)}));
}

// Compared only as the start of the box text.
const wchar_t kBadDescription[] = L"Invalid Description. Description can only contain Alpha-Numeric characters";

TEST(RelayEntryDialogs, AddressAndDescriptionChecks) {
  UseRepositoryBundles();
  struct Case {
    const wchar_t* address;
    const wchar_t* description;
    const wchar_t* refusal;
  };
  // A CIDR range, a plain IPv4 address and an IPv6 prefix pass, while a host name is refused.
  // Descriptions may hold spaces, parentheses and '#', but an empty one, a comma or a slash is
  // refused.
  const Case cases[] = {
      {L"192.168.10.0/24", L"Office (main) #2", nullptr},
      {L"192.168.10.1", L"lower case passes", nullptr},
      {L"2001:db8::/32", L"Six", nullptr},
      {L"mail.example.com", L"Host", L"Please enter a valid IP address."},
      {L"192.168.10.0/24", L"", kBadDescription},
      {L"192.168.10.0/24", L"comma, here", kBadDescription},
      {L"192.168.10.0/24", L"slash/here", kBadDescription},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.address + CString(L" ") + c.description).GetString());
    // Cases at indexes 0, 3 and 6 run twice, the second time in the outlying relay dialog; (&c -
    // cases) % 3 is 0 only for those. Every other case runs once, in the direct dialog.
    for (int outlying = 0; outlying < ((&c - cases) % 3 == 0 ? 2 : 1); ++outlying) {
      CEditRelaySourceDlg direct(nullptr);
      CEditOutlyingMailRelayDlg far;
      CDialog& dlg = outlying ? static_cast<CDialog&>(far) : direct;
      // The two dialogs use different control ids, and their enums are different types, hence the
      // casts to int.
      const int addressId = outlying ? static_cast<int>(CEditOutlyingMailRelayDlg::kAddress) : Relay::kAddress;
      const int descriptionId =
          outlying ? static_cast<int>(CEditOutlyingMailRelayDlg::kDescription) : Relay::kDescription;
      uitest::ClearBoxes();
      if (c.refusal != nullptr) uitest::AnswerBox(c.refusal, IDOK);
      INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
        uitest::SetText(d, addressId, c.address);
        uitest::SetText(d, descriptionId, c.description);
        if (!outlying) {
          // In the direct dialog, clicking Both and Trusted produces m_nType 2 and m_bTrusted true
          // below.
          uitest::Click(d, Relay::kBoth);
          uitest::Click(d, Relay::kTrusted);
        }
        uitest::Click(d, IDOK);
        if (c.refusal != nullptr) {
          // The first letter tells the two refusals apart: the address message starts with 'P' and
          // moves focus to the address field, while description refusals move it to the
          // description field.
          EXPECT_TRUE(uitest::Focused(d, c.refusal[0] == L'P' ? addressId : descriptionId));
          uitest::Click(d, IDCANCEL);
        }
      });
      if (c.refusal != nullptr) {
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(uitest::Boxes().size(), 1u);
        EXPECT_EQ(uitest::Boxes()[0].text.find(c.refusal), 0u);
        if (!outlying) {
          // A refused OK writes nothing back, so the direct dialog's address stays empty.
          EXPECT_TRUE(direct.m_strAddress.IsEmpty());
        }
      } else {
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(outlying ? far.m_strAddress : direct.m_strAddress, c.address);
        EXPECT_EQ(outlying ? far.m_strDescription : direct.m_strDescription, c.description);
        if (!outlying) {
          EXPECT_EQ(direct.m_nType, 2);
          EXPECT_TRUE(direct.m_bTrusted);
          EXPECT_FALSE(direct.m_bRequireSSL);
        }
      }
    }
  }
}

// Runs once with CertificateInstalled 0 and once with 1. The dialog receives the DataManager
// holding that value.
TEST(RelayEntryDialogs, RequiredEncryptionWarnsWithoutACertificateAndStaysChecked) {
  UseRepositoryBundles();
  for (int installed = 0; installed < 2; ++installed) {
    DataManager config;
    config.UpdateData(L"CertificateManagement", L"CertificateInstalled", installed);
    CEditRelaySourceDlg dlg(&config);
    dlg.m_strAddress = L"10.0.0.1";
    dlg.m_strDescription = L"Edge";
    // m_nType 1 opens the dialog with Inbound checked, as the check below confirms.
    dlg.m_nType = 1;
    uitest::ClearBoxes();
    // A box is expected only when no certificate is installed.
    if (!installed) uitest::AnswerBox(L"A certificate must be installed", IDOK);
    EXPECT_EQ(uitest::RunModal(dlg, [&](CWnd* d) {
                EXPECT_EQ(uitest::Check(d, Relay::kInbound), 1);
                EXPECT_EQ(uitest::Text(d, Relay::kAddress), CString(L"10.0.0.1"));
                uitest::Click(d, Relay::kRequireSSL);
                if (!installed) uitest::Screenshot(d, "relay-entry");
                uitest::Click(d, IDOK);
              }),
              IDOK);
    // The warning neither unchecks Require SSL nor blocks OK: the dialog still closes with IDOK,
    // m_bRequireSSL true and the type unchanged.
    EXPECT_EQ(uitest::Boxes().size(), installed ? 0u : 1u);
    EXPECT_TRUE(dlg.m_bRequireSSL);
    EXPECT_EQ(dlg.m_nType, 1);
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
