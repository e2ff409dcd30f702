// The new-folder dialog under Xvfb on real folders: a folder typed without its trailing "/" is created and
// handed back with it; each refusal shows its message, keeps the dialog open with the focus on the edit and
// creates nothing; Cancel hands back nothing.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Common/Gui/CNewFolderDlg.h"
#include "family/kyr/amSubFolderUtils.h"
#include "family/kyr/tests/FolderFixture.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"
#include "tests/harness/RepositoryBundles.h"

namespace {

// Converts a UTF-8 path to the CString the dialog takes.
CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }

class NewFolderTest : public kyrtest::FolderFixture {
 protected:
  // Loads the repository's string bundles so boxes carry their real text, and clears boxes
  // recorded by earlier tests.
  void SetUp() override {
    kyrtest::FolderFixture::SetUp();
    UseRepositoryBundles();
    uitest::ClearBoxes();
  }
};

TEST_F(NewFolderTest, ATypedFolderIsCreatedWithItsSeparatorAdded) {
  const std::string queues = MakeFolder("Queues");
  CNewFolderDlg dialog;
  dialog.Init(TRUE, C(queues + "/"));
  // The handler runs once the dialog is shown modally, checks the initial state, types a folder
  // and ends the dialog by clicking OK.
  uitest::OnNextModal([&](CWnd* d) {
    EXPECT_EQ(uitest::Text(d, CNewFolderDlg::kFolder), C(queues + "/"));
    EXPECT_TRUE(uitest::Focused(d, CNewFolderDlg::kFolder));
    int start = -1, end = -1;
    static_cast<CEdit*>(uitest::Control(d, CNewFolderDlg::kFolder))->GetSel(start, end);
    // The caret sits at the end of the initial text, the folder plus its separator, with nothing
    // selected.
    EXPECT_EQ(start, static_cast<int>(queues.size()) + 1);
    EXPECT_EQ(end, start);
    uitest::SetText(d, CNewFolderDlg::kFolder, C(queues + "/Held"));
    uitest::Screenshot(d, "new-folder");
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // Held was typed without a separator and comes back with one.
  EXPECT_EQ(dialog.GetFolderPath(), C(queues + "/Held/"));
  EXPECT_TRUE(std::filesystem::is_directory(queues + "/Held"));
  EXPECT_TRUE(uitest::Boxes().empty());
}

TEST_F(NewFolderTest, RefusalsKeepTheDialogOpenAndCreateNothing) {
  const std::string disk = MakeFolder("disk");
  const std::string memory = MakeFolder("memory");
  // The memory folder is a 1 MB tmpfs mount, giving the RAM-disk refusal a real folder to refuse.
  ASSERT_TRUE(Mount("tmpfs", memory, "tmpfs", 0, "size=1m"));
  std::ofstream(disk + "/plain-file") << "x";
  const int limit = amSubFolderUtils::CalcFolderPathMaxLen();
  // deep is made from a length two below the limit. With abc appended, the message expects a count
  // of limit + 2 against a maximum of limit.
  const std::string deep = kyrtest::MakeFolderOfLength(disk, static_cast<size_t>(limit) - 2);
  ASSERT_FALSE(deep.empty());
  struct Case {
    std::string typed;
    BOOL localServer;
    std::wstring message;  // the whole text of the box
    UINT icon;
    std::string mustNotExist;
  };
  // Empty text and the existing disk folder get the already-exist box with no icon. A relative or
  // drive-letter path, a tmpfs folder, a local folder for a non-local server, an over-long path
  // and a path under a plain file each get an exclamation box.
  const Case cases[] = {
      {"Queues/New", TRUE,
       L"Folder name must be a full path, starting with /.\ne.g. /opt/amgate/queue/Isolate",
       MB_ICONEXCLAMATION, disk + "/Queues"},
      {"C:\\Queues\\New", TRUE,
       L"Folder name must be a full path, starting with /.\ne.g. /opt/amgate/queue/Isolate",
       MB_ICONEXCLAMATION, ""},
      {"", TRUE, L"The specified folder already exist. Please enter a new folder.", 0, ""},  // "/" exists
      {memory + "/New", TRUE,
       L"You have selected a folder on an invalid disk drive. The folder must not reside on the A drive, CD-ROM "
       L"drive, RAM disk, or a removable disk drive. Please select another folder on a valid disk drive.",
       MB_ICONEXCLAMATION, memory + "/New"},
      {disk + "/New", FALSE,
       L"If creating a new Queue using the Admin Client, the corresponding Queue folder must be either created "
       L"under or selected from an existing network drive folder.",
       MB_ICONEXCLAMATION, disk + "/New"},
      {disk, TRUE, L"The specified folder already exist. Please enter a new folder.", 0, ""},
      {deep + "abc", TRUE,
       L"Queue path is too long (" + std::to_wstring(limit + 2) + L"). Please enter a valid Queue path (less than " +
           std::to_wstring(limit) + L" characters).",
       MB_ICONEXCLAMATION, deep + "abc"},
      {disk + "/plain-file/New", TRUE,
       L"Failed to create the specified Queue folder: The system cannot find the path specified.", MB_ICONEXCLAMATION, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    uitest::ClearBoxes();
    // Registers IDOK as the answer for the box each case raises.
    uitest::AnswerBox(L"", IDOK);
    CNewFolderDlg dialog;
    // localServer is FALSE only in the case expecting the Admin Client message.
    dialog.Init(c.localServer, L"");
    uitest::OnNextModal([&](CWnd* d) {
      uitest::SetText(d, CNewFolderDlg::kFolder, C(c.typed));
      uitest::Click(d, IDOK);
      ASSERT_EQ(uitest::Boxes().size(), 1u);
      EXPECT_EQ(uitest::Boxes()[0].text, c.message);
      EXPECT_EQ(uitest::Boxes()[0].type & MB_ICONMASK, c.icon);
      EXPECT_TRUE(uitest::Focused(d, CNewFolderDlg::kFolder));
      EXPECT_TRUE(uitest::Visible(d, CNewFolderDlg::kFolder));  // still open
      uitest::Click(d, IDCANCEL);
    });
    // After each refusal the handler cancels the dialog, so DoModal returns IDCANCEL and the
    // folder path stays empty.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetFolderPath(), CString());
    // An empty mustNotExist means no path is checked, as in the cases where the target already
    // exists or has no single path to test.
    if (!c.mustNotExist.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.mustNotExist));
    }
  }
}

}  // namespace
