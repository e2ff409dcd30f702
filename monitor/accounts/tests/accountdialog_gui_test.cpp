// The account dialog under Xvfb: every refusal of its OK (message, focus, fields cleared, still open) and
// what it accepts; the permission mask of each box and scope entry (all permissions gives 0xFFFF0000
// whatever else is checked; several accounts are never checked for name, password or e-mail); the rules
// that enable and check its boxes, scope list and queue tree.
#include <gtest/gtest.h>

#include <clocale>
#include <utility>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/CKyrQueuesData.h"
#include "monitor/accounts/AdminPermissions.h"
#include "monitor/accounts/CDlgEditUser.h"
#include "monitor/accounts/tests/AccountsFixture.h"
#include "monitor/accounts/tests/DialogScript.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

using namespace accountstest;

class AccountDialog : public testing::Test {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    setlocale(LC_ALL, "C");  // a host without a locale: names are judged the same
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
  }
};

TEST_F(AccountDialog, MaskOfEachChoice) {
  struct Case {
    std::vector<int> clicks;
    int scope;  // -1: message administration not checked
    DWORD mask;
  };
  const Case cases[] = {
      {{D::kRules, D::kUsers, D::kDashboardAccess, D::kAll}, 1, 0xFFFF0000},
      {{}, 0, 0x04120000},
      {{}, 1, 0x00020000},
      {{}, 2, 0x04000000},
      {{}, 3, 0x00100000},
      {{D::kUsers}, -1, 0x00010000},
      {{D::kRules}, -1, 0x00040000},
      {{D::kSystem}, -1, 0x00080000},
      {{D::kDictionary}, -1, 0x00200000},
      {{D::kDashboardAccess}, -1, 0x01000000},
      {{D::kDashboardAccess, D::kDashboardAdmin}, -1, 0x03000000},
      {{D::kUsers, D::kSystem}, 2, 0x04090000},
  };
  CKyrQueuesData queues;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask);
    CDlgEditUser dialog(&queues);
    dialog.m_bMultiple = true;  // only the permissions are asked
    dialog.m_dwPermissions = 0x00020000;
    dialog.m_bMessageAdmin = TRUE;
    const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
      if (c.scope >= 0) {
        uitest::Select(d, D::kScope, c.scope);
      } else {
        uitest::Click(d, D::kMessageAdmin);
      }
      for (int id : c.clicks) uitest::Click(d, id);
      uitest::Click(d, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_dwPermissions, c.mask);
    EXPECT_EQ(dialog.m_bMessageAdmin, c.scope >= 0 ? TRUE : FALSE);
    EXPECT_EQ(dialog.m_bPermissionsChanged, c.mask != 0x00020000);
  }
}

// Each refusal of OK: its message, the field focused, the dialog still open; nothing is added.
TEST_F(AccountDialog, Refusals) {
  struct Case {
    const wchar_t* name;
    const wchar_t* password;
    const wchar_t* confirm;
    const wchar_t* email;
    bool permission;
    const wchar_t* message;
    int focus;
    const wchar_t* nameAfter;  // what the fields hold afterwards
    const wchar_t* passwordAfter;
    const wchar_t* confirmAfter;
  };
  const wchar_t* const kBadName = L"Please enter a valid Username (Alpha-Numeric chars only)";
  const wchar_t* const kBadPassword = L"Invalid password. Password must not be empty or contain spaces.";
  const Case cases[] = {
      {L"", L"abcdef", L"abcdef", L"x@example.test", true, kBadName, D::kName, L"", L"abcdef", L"abcdef"},
      {L"   ", L"abcdef", L"abcdef", L"x@example.test", true, kBadName, D::kName, L"", L"abcdef", L"abcdef"},
      {L"ann.smith", L"abcdef", L"abcdef", L"x@example.test", true, kBadName, D::kName, L"", L"abcdef", L"abcdef"},
      {L"ann-smith", L"abcdef", L"abcdef", L"x@example.test", true, kBadName, D::kName, L"", L"abcdef", L"abcdef"},
      {L"  bob  ", L"abcdef", L"abcdef", L"x@example.test", true, L"Username already exists", D::kName, L"bob",
       L"abcdef", L"abcdef"},
      {L"new", L"", L"", L"x@example.test", true, kBadPassword, D::kPassword, L"new", L"", L""},
      {L"new", L"abcde", L"abcde", L"x@example.test", true, L"Password should have at least 6 characters.",
       D::kPassword, L"new", L"abcde", L"abcde"},
      {L"new", L"abc def", L"abc def", L"x@example.test", true, kBadPassword, D::kPassword, L"new", L"", L"abc def"},
      {L"new", L"abcdef", L"abcdeg", L"x@example.test", true, L"Password / Confirm Password mismatch - please try again",
       D::kPassword, L"new", L"", L""},
      {L"new", L"abcdef", L"abcdef", L"nobody", true, L"Please enter a valid email address", D::kEmail, L"new",
       L"abcdef", L"abcdef"},
      {L"new", L"abcdef", L"abcdef", L"", true, L"Please enter a valid email address", D::kEmail, L"new", L"abcdef",
       L"abcdef"},
      {L"new", L"abcdef", L"abcdef", L"x@example.test", false, L"Please select one or more permissions for the user.",
       D::kAll, L"new", L"abcdef", L"abcdef"},
  };
  CKyrQueuesData queues;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << CStringA(c.message).GetString() << " name \"" << CStringA(c.name).GetString()
                                    << "\" password \"" << CStringA(c.password).GetString() << "\"");
    uitest::ClearBoxes();
    uitest::AnswerBox(c.message, IDOK);
    CDlgEditUser dialog(&queues);
    dialog.m_otherNames.AddTail(L"bob");
    const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
      Fill(d, c.name, c.password, c.confirm, c.email);
      if (c.permission) uitest::Click(d, D::kRules);
      uitest::Click(d, IDOK);
      EXPECT_TRUE(uitest::Visible(d, D::kName)) << "still open";
      EXPECT_TRUE(uitest::Focused(d, c.focus));
      EXPECT_EQ(uitest::Text(d, D::kName), CString(c.nameAfter));
      EXPECT_EQ(uitest::Text(d, D::kPassword), CString(c.passwordAfter));
      EXPECT_EQ(uitest::Text(d, D::kConfirm), CString(c.confirmAfter));
      uitest::Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text, c.message);
  }
  // Accepted: inner blanks, a trimmed name, a password of exactly six characters; accented letters are letters
  // whatever the host's locale.
  const std::pair<const wchar_t*, const wchar_t*> accepted[] = {{L"  Ann Smith 2 ", L"Ann Smith 2"},
                                                                {L"Jos\u00e9 N\u00fa\u00f1ez", L"Jos\u00e9 N\u00fa\u00f1ez"}};
  for (const auto& [typed, stored] : accepted) {
    SCOPED_TRACE(CStringA(typed).GetString());
    uitest::ClearBoxes();
    CDlgEditUser dialog(&queues);
    dialog.m_otherNames.AddTail(L"bob");
    const INT_PTR result = uitest::RunModal(dialog, [typed = typed](CWnd* d) {
      Fill(d, typed, L"abcdef", L"abcdef", L"ann.smith@example.test");
      uitest::Click(d, D::kSystem);
      uitest::Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(uitest::Boxes().empty());
    EXPECT_EQ(dialog.m_strName, CString(stored));
    EXPECT_EQ(dialog.m_strPassword, CString(L"abcdef"));
    EXPECT_EQ(dialog.m_strEmail, CString(L"ann.smith@example.test"));
    EXPECT_EQ(dialog.m_dwPermissions, 0x00080000u);
    EXPECT_EQ(dialog.m_bEnabled, TRUE);
  }
}

// A name pasted with blanks around it (a tab, an ideographic space, a line end) is trimmed of them as of spaces,
// before the name is judged and compared with the others; Return confirms the dialog.
TEST_F(AccountDialog, PastedBlanksAroundANameAreTrimmed) {
  struct Case {
    const wchar_t* pasted;
    const wchar_t* name;     // taken on OK; null: refused as a name taken
  };
  const Case cases[] = {
      {L"\tAnn", L"Ann"}, {L"Ann Smith\t", L"Ann Smith"}, {L"\u3000Ann\r\n", L"Ann"}, {L" \t bob", nullptr},
  };
  CKyrQueuesData queues;
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.pasted).GetString());
    uitest::ClearBoxes();
    if (c.name == nullptr) uitest::AnswerBox(L"Username already exists", IDOK);
    CDlgEditUser dialog(&queues);
    dialog.m_otherNames.AddTail(L"bob");
    const INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
      Fill(d, c.pasted, L"abcdef", L"abcdef", L"ann@example.test");
      uitest::Click(d, D::kSystem);
      uitest::KeyTo(d, D::kName, VK_RETURN);
      if (c.name == nullptr) {
        EXPECT_EQ(uitest::Text(d, D::kName), CString(L"bob"));
        uitest::Click(d, IDCANCEL);
      }
    });
    EXPECT_EQ(result, c.name != nullptr ? IDOK : IDCANCEL);
    EXPECT_EQ(uitest::Boxes().size(), c.name != nullptr ? 0u : 1u);
    if (c.name != nullptr) {
      EXPECT_EQ(dialog.m_strName, CString(c.name));
    }
  }
}

// All permissions checks every queue and disables the rest; the scope list follows message administration,
// the tree a scope with queues (leaving it unchecks every queue), dashboard administration dashboard access.
TEST_F(AccountDialog, BoxRules) {
  CKyrQueuesData queues;
  queues.Initialise(accountstest::List({L"Isolate;/q/isolate/", L"Spam;/q/spam/", L"Virus;/q/virus/"}),
                    accountstest::List({(std::wstring(L"Isolate;") + CKyrQueuesData::kAllUsers).c_str()}),
                    CStringList(), CStringList(), CStringList(), CStringList(), CStringList());
  CDlgEditUser dialog(&queues);
  dialog.m_queues.AddTail(L"Spam");
  dialog.m_dwPermissions = 0x04000000;
  dialog.m_bMessageAdmin = TRUE;
  INT_PTR result = uitest::RunModal(dialog, [](CWnd* d) {
    EXPECT_EQ(Queues(d), (std::vector<std::wstring>{L"Isolate - All Users=1", L"Spam=2", L"Virus=1"}));
    EXPECT_TRUE(uitest::Enabled(d, D::kScope));
    EXPECT_TRUE(uitest::Enabled(d, D::kQueueTree));
    EXPECT_FALSE(uitest::Enabled(d, D::kDashboardAdmin));
    uitest::Click(d, D::kAll);
    EXPECT_EQ(Queues(d), (std::vector<std::wstring>{L"Isolate - All Users=2", L"Spam=2", L"Virus=2"}));
    for (int id : {D::kMessageAdmin, D::kScope, D::kQueueTree, D::kRules, D::kSystem, D::kDictionary, D::kUsers,
                   D::kDashboardAccess, D::kDashboardAdmin}) {
      EXPECT_FALSE(uitest::Enabled(d, id)) << id;
    }
    uitest::Screenshot(d, "account-dialog-all");
    uitest::Click(d, D::kAll);
    EXPECT_EQ(Queues(d), (std::vector<std::wstring>{L"Isolate - All Users=1", L"Spam=1", L"Virus=1"}));
    EXPECT_TRUE(uitest::Enabled(d, D::kRules));
    EXPECT_TRUE(uitest::Enabled(d, D::kQueueTree));
    CheckQueue(d, L"Virus", true);
    uitest::Select(d, D::kScope, 3);  // logs only: no queues
    EXPECT_FALSE(uitest::Enabled(d, D::kQueueTree));
    EXPECT_EQ(Queues(d), (std::vector<std::wstring>{L"Isolate - All Users=1", L"Spam=1", L"Virus=1"}));
    uitest::Click(d, D::kMessageAdmin);
    EXPECT_FALSE(uitest::Enabled(d, D::kScope));
    uitest::Click(d, D::kDashboardAccess);
    EXPECT_TRUE(uitest::Enabled(d, D::kDashboardAdmin));
    uitest::Click(d, D::kDashboardAdmin);
    uitest::Click(d, D::kDashboardAccess);
    EXPECT_FALSE(uitest::Enabled(d, D::kDashboardAdmin));
    EXPECT_EQ(uitest::Check(d, D::kDashboardAdmin), 0) << "unchecking access unchecks administration";
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
