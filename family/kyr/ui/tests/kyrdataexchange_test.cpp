// The settings pages' folder, domain and e-mail checks inside a dialog's data exchange: the caller's
// message, the focus on the refused field, nothing checked when data goes to the controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "family/kyr/ui/KyrDataExchange.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/DataExchange.h"
#include "platform/win/Utf8.h"

namespace {

// The bundle is loaded once, on the first call, from the fixtures folder under AM_SOURCE_DIR.
// Later calls return the same handle, which stays null if the load failed; the test checks that
// first.
HMODULE FixtureBundle() {
  static HMODULE bundle =
      amres::LoadBundle(L"KyrUiFixture_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) + "/family/kyr/ui/tests/fixtures");
  return bundle;
}

// Its template comes from the fixture bundle, whose dialog 100 holds the three edit controls with
// these ids.
class ChecksDlg : public CDialog {
 public:
  enum Control { kFolder = 1001, kDomain = 1002, kEmail = 1003 };
  ChecksDlg() { SetTemplateModule(FixtureBundle()); }
  CString m_folder, m_domain, m_email;

 protected:
  // Each DDV follows the DDX_Text of its own field, so a refusal focuses that field. The first
  // refusal ends the exchange, so at most one box appears per UpdateData(TRUE).
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kFolder, m_folder);
    DDV_ValidatePath(dx, m_folder, 3026);
    DDX_Text(dx, kDomain, m_domain);
    DDV_ValidDomain(dx, m_domain, 1655);
    DDX_Text(dx, kEmail, m_email);
    DDV_EmailAddress(dx, m_email, 1530);
  }
};

TEST(KyrDataExchangeTest, EachRefusalShowsItsMessageAndFocusesItsField) {
  ASSERT_NE(FixtureBundle(), nullptr);
  // AfxMessageBox looks up the message ids 3026, 1655 and 1530 in this module, so it must be the
  // fixture bundle.
  AfxSetResourceHandle(FixtureBundle());
  std::vector<std::pair<std::wstring, UINT>> boxes;
  // The hook records the box's text and type instead of showing it, and answers IDOK as if the
  // user had dismissed it.
  amui::SetMessageBoxHook([&](const amui::MessageBoxRequest& r) {
    boxes.emplace_back(r.text, r.type);
    return IDOK;
  });
  // The current directory is an existing absolute folder, so every case that keeps it passes the
  // folder check.
  const std::wstring folder = amwin::FromUtf8(std::filesystem::current_path().string());
  ChecksDlg dlg;
  ASSERT_TRUE(dlg.Create(100u, nullptr)) << "the fixture dialog";
  // Invalid members go to the controls without a check.
  dlg.m_folder = L"relative";
  dlg.m_domain = L"localhost";
  dlg.m_email = L"nobody";
  // UpdateData(FALSE) moves the members into the controls; every Check returns early there, so no
  // box appears and the call succeeds.
  EXPECT_TRUE(dlg.UpdateData(FALSE));
  EXPECT_TRUE(boxes.empty());

  struct Case {
    std::wstring folder, domain, email;
    const wchar_t* box;
    int focus;
  };
  // Each case has at most one invalid field. A null box means all three pass, and focus 0 is then
  // never compared.
  const Case cases[] = {
      {folder, L"example.com", L"admin@example.com", nullptr, 0},
      {folder + L"/no-such-folder", L"example.com", L"admin@example.com", L"Invalid path. Please enter a valid path.",
       ChecksDlg::kFolder},
      {folder, L"example..com", L"admin@example.com", L"Invalid Domain name, please try again.", ChecksDlg::kDomain},
      {folder, L"mail.example.com", L"admin@localhost", L"Please enter a valid email address", ChecksDlg::kEmail},
      {folder, L"mail.example.com", L"", L"Please enter a valid email address", ChecksDlg::kEmail},
  };
  for (const Case& c : cases) {
    boxes.clear();
    dlg.SetDlgItemText(ChecksDlg::kFolder, c.folder.c_str());
    dlg.SetDlgItemText(ChecksDlg::kDomain, c.domain.c_str());
    dlg.SetDlgItemText(ChecksDlg::kEmail, c.email.c_str());
    // UpdateData(TRUE) fails exactly when a check refused a field.
    EXPECT_EQ(dlg.UpdateData(TRUE), c.box == nullptr) << amwin::ToUtf8(c.folder + L" " + c.domain + L" " + c.email);
    if (c.box != nullptr) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].first, c.box);
      // Only the icon bits of the type are compared, since other flags may be set alongside them.
      EXPECT_EQ(boxes[0].second & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
      EXPECT_EQ(GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.focus));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  // The hook and resource handle are cleared so later tests see neither.
  amui::SetMessageBoxHook(nullptr);
  AfxSetResourceHandle(nullptr);
}

}  // namespace
