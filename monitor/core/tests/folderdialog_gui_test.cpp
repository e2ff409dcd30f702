// The folder browser under Xvfb: it opens on the field's folder with the status line, lists sub-folders
// (not hidden ones), follows a picked row, a double click and a typed path, and hands back a file-system
// path; Cancel and a text that is no path give IDCANCEL; the status line shortens long paths.
#include <gtest/gtest.h>

#include <string>

#include "Common/Gui/GuiResources.h"
#include "family/kyr/tests/FolderFixture.h"
#include "monitor/core/CFolderDialog.h"
#include "monitor/core/CFolderPickerDlg.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"
#include "tests/harness/RepositoryBundles.h"

namespace {

using P = CFolderPickerDlg;

// Converts a UTF-8 path to a CString by way of a wide string.
CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }

// Reads the column-0 text of every row in the folder list.
std::vector<CString> Rows(CWnd* picker) {
  auto* list = static_cast<CListCtrl*>(uitest::Control(picker, P::kFolders));
  std::vector<CString> rows;
  for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0));
  return rows;
}

// Selects the row first, then sends the same NM_DBLCLK notification the list would send. The pump
// lets the dialog finish handling it before the next check.
void DoubleClickRow(CWnd* picker, int row) {
  uitest::Select(picker, P::kFolders, row);
  NMITEMACTIVATE activate{};
  activate.hdr.hwndFrom = uitest::Find(picker, P::kFolders);
  activate.hdr.idFrom = P::kFolders;
  activate.hdr.code = NM_DBLCLK;
  activate.iItem = row;
  picker->SendMessage(WM_NOTIFY, P::kFolders, reinterpret_cast<LPARAM>(&activate));
  uitest::Pump(10);
}

// The folder fixture's SetUp runs first, so base_ exists before the bundles are loaded. Clearing
// the boxes starts each test with no recorded messages.
class FolderDialogTest : public kyrtest::FolderFixture {
 protected:
  void SetUp() override {
    kyrtest::FolderFixture::SetUp();
    UseRepositoryBundles();
    uitest::ClearBoxes();
  }
};

TEST_F(FolderDialogTest, OpensOnTheFieldsFolderAndFollowsTheChoice) {
  MakeFolder("mail/beta");
  MakeFolder("mail/alpha/inner");
  // This hidden folder exists only to prove the list leaves it out.
  MakeFolder("mail/.hidden");
  const std::string mail = base_ + "/mail";
  CFolderDialog dialog(C(mail), BIF_RETURNONLYFSDIRS, nullptr);
  // The callback runs inside the next modal dialog, once its window exists, and ends the dialog
  // itself.
  uitest::OnNextModal([&](CWnd* d) {
    EXPECT_EQ(uitest::Text(d, P::kPrompt), CString(L"Current Selection"));
    EXPECT_EQ(uitest::Text(d, P::kPath), C(mail));
    EXPECT_EQ(uitest::Text(d, P::kStatus), CFolderDialog::ShortenForStatus(C(mail)));
    // ".." always comes first, followed by the sorted sub-folders. Row 2 is therefore "beta", and
    // selecting it moves the path there.
    EXPECT_EQ(Rows(d), (std::vector<CString>{L"..", L"alpha", L"beta"}));
    uitest::Select(d, P::kFolders, 2);
    EXPECT_EQ(uitest::Text(d, P::kPath), C(mail + "/beta"));
    DoubleClickRow(d, 1);  // into alpha
    EXPECT_EQ(Rows(d), (std::vector<CString>{L"..", L"inner"}));
    EXPECT_EQ(uitest::Text(d, P::kStatus), CFolderDialog::ShortenForStatus(C(mail + "/alpha")));
    uitest::Screenshot(d, "folder-browser");
    DoubleClickRow(d, 0);  // and up again
    EXPECT_EQ(uitest::Text(d, P::kPath), C(mail));
    // Back in mail, row 1 is "alpha" again. That is the path DoModal hands back.
    uitest::Select(d, P::kFolders, 1);
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetFolderPath(), C(mail + "/alpha"));
}

TEST_F(FolderDialogTest, ATypedPathIsTheChoiceAndOnlyAnAbsoluteOneIsAFolder) {
  const std::string disk = MakeFolder("disk");
  struct Case {
    CString typed;
    INT_PTR result;
  };
  // An absolute path is accepted even if the folder does not exist. A relative or empty text ends
  // with IDCANCEL.
  const Case cases[] = {
      {C(disk + "/"), IDOK},
      {C(base_ + "/not-made-yet"), IDOK},  // the folder check of the page judges it
      {L"relative/folder", IDCANCEL},      // no file-system path: as a virtual folder
      {L"", IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.typed).GetString());
    // With no starting folder, nothing is preselected, so the status line starts empty.
    CFolderDialog dialog(nullptr, BIF_RETURNONLYFSDIRS, nullptr);
    uitest::OnNextModal([&](CWnd* d) {
      EXPECT_EQ(uitest::Text(d, P::kStatus), CString()) << "no preselection, an empty status line";
      uitest::SetText(d, P::kPath, c.typed);
      EXPECT_EQ(uitest::Text(d, P::kStatus), CFolderDialog::ShortenForStatus(c.typed));
      uitest::Click(d, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    // The path is only meaningful after IDOK, where it must be the typed text unchanged.
    if (c.result == IDOK) {
      EXPECT_EQ(dialog.GetFolderPath(), c.typed);
    }
  }
}

TEST_F(FolderDialogTest, CancelGivesIdCancel) {
  const std::string disk = MakeFolder("disk");
  CFolderDialog dialog(C(disk), BIF_RETURNONLYFSDIRS, nullptr);
  // The callback clicks Cancel as soon as the dialog opens.
  uitest::OnNextModal([](CWnd* d) { uitest::Click(d, IDCANCEL); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// A 35-character path is kept whole. One more character cuts it to the first 35 plus "...", and an
// empty path stays empty.
TEST(FolderDialogStatus, LongPathsAreCutAfter35Characters) {
  const CString exact(L"/srv/amgate/queues/received/abcdefg");  // 35
  ASSERT_EQ(exact.GetLength(), 35);
  EXPECT_EQ(CFolderDialog::ShortenForStatus(exact), exact);
  EXPECT_EQ(CFolderDialog::ShortenForStatus(exact + L"h"), exact + L"...");
  EXPECT_EQ(CFolderDialog::ShortenForStatus(CString()), CString());
}

}  // namespace
