// The installer's main dialog on a real display: the package's title and welcome text, an install started
// from the button (buttons disabled, wait text shown, the run's box answered, the dialog closed at the end),
// the installer's icon on the window, a second installer ending at once, and a box for each missing package
// tool.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tools/hotfix_setup/HotfixStartup.h"
#include "Tools/hotfix_setup/PendingOperations.h"
#include "Tools/hotfix_setup/dialog/Chotfix_setupDlg.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/TheAccount.h"
#include "tests/harness/RepositoryBundles.h"

namespace {

using hotfixtest::Shell;

class HotfixDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRepositoryBundles();
    pkg = root.Path() + "/pkg";
    inst = root.Path() + "/inst";
    bin = root.Path() + "/bin";
    Shell("mkdir -p '" + pkg + "/new/lib' '" + inst + "/lib' '" + inst + "/bin' '" + bin + "'");
    Shell("echo new > '" + pkg + "/new/lib/a.so' && echo old > '" + inst + "/lib/a.so'");
    hotfixtest::StampVersion(inst + "/bin/ORDARCV", 7, 3, 0, 0);
    harness::WriteTextFile(pkg + "/hotfix_setup.dat",
                           "[variable]\nTitle=Corvane QEL 7.3 Hotfix 5\n"
                           "WelcomeText=This hotfix replaces the receive service library.\n"
                           "SourceFolder=${CurrentPath}new\nInstallPath=" + inst + "\nBackupFolder=" + root.Path() +
                               "/backup\nHotfixVersion=5\nLastHotfixVersion=4\n"
                               "[prerequisite]\nMajorVersion=7\nMinorVersion=3\nVersionFile=${InstallPath}\\bin\\ORDARCV\n"
                               "cmd0=sleep 2\n[source]\nfile0=lib\\a.so\n");
    oldPath = std::getenv("PATH");
    uitest::ClearBoxes();
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
  // The package tools as the start-up check looks for them.
  void Tools(const std::string& names) {
    for (std::string::size_type at = 0; at < names.size();) {
      const std::string::size_type end = names.find(' ', at);
      const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
      Shell("printf '#!/bin/sh\\n' > '" + bin + "/" + name + "' && chmod 755 '" + bin + "/" + name + "'");
      at = end == std::string::npos ? names.size() : end + 1;
    }
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  std::wstring Folder() const { return amwin::FromUtf8(pkg + "/"); }
  void CheckIcon(CWnd* d) {
    const HICON big = d->GetIcon(TRUE);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(d->GetIcon(FALSE), big);
    EXPECT_EQ(big->image.width, 32);
    EXPECT_EQ(big->image.height, 32);
    const std::vector<amui::PixelImage> shown = amui::WindowIcons(d->m_hWnd);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].width, big->image.width);
    EXPECT_EQ(shown[0].height, big->image.height);
    EXPECT_EQ(shown[0].argb, big->image.argb);
    SaveIcon(shown[0], uitest::OutputFolder() + "/window-icon.png");
  }
  // The pixels as a PNG file (through ImageMagick), to look at.
  void SaveIcon(const amui::PixelImage& icon, const std::string& path) {
    std::string rgba;
    for (const uint32_t p : icon.argb) {
      for (const int shift : {16, 8, 0, 24}) rgba += static_cast<char>((p >> shift) & 0xFF);
    }
    const std::string raw = root.Path() + "/icon.rgba";
    harness::WriteTextFile(raw, rgba);
    Shell("convert -size " + std::to_string(icon.width) + "x" + std::to_string(icon.height) + " -depth 8 'rgba:" +
          raw + "' -filter point -resize 800% '" + path + "'");
  }

  harness::TempFolder root{"hfdialog"};
  std::string pkg, inst, bin, oldPath;
};

TEST_F(HotfixDialog, InstallRunsFromTheButtonAndClosesTheDialog) {
  Tools("amreg amsc");
  Chotfix_setupDlg dlg(Folder());
  const INT_PTR result = uitest::RunModal(dlg, [](CWnd* d) {
    CString caption;
    d->GetWindowText(caption);
    EXPECT_EQ(caption, CString(L"Corvane QEL 7.3 Hotfix 5"));
    EXPECT_EQ(uitest::Text(d, 1005), CString(L"This hotfix replaces the receive service library."));
    EXPECT_FALSE(uitest::Visible(d, 1004));
    EXPECT_TRUE(uitest::Enabled(d, 1000));
    EXPECT_TRUE(uitest::Enabled(d, 1001));
    uitest::Screenshot(d, "welcome");
    uitest::AnswerBox(L"Install complete", IDOK);
    uitest::Click(d, 1000);
    EXPECT_FALSE(uitest::Enabled(d, 1000));
    EXPECT_FALSE(uitest::Enabled(d, 1001));
    EXPECT_TRUE(uitest::Visible(d, 1004));
    EXPECT_EQ(uitest::Text(d, 1004), CString(L"The install/uninstall will take several minutes, please wait..."));
    uitest::Screenshot(d, "installing");
  }, 30000);
  EXPECT_EQ(result, IDCANCEL);  // the run's close request
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(uitest::Boxes()[0].caption, L"Install");
  EXPECT_EQ(harness::ReadTextFile(inst + "/lib/a.so"), "new\n");
  EXPECT_EQ(harness::ReadTextFile(root.Path() + "/backup/lib/a.so"), "old\n");
}

// The dialog sets the installer's icon as its big and small icon, and the display's window carries it; the
// icon as GTK holds it is written beside the screenshots.
TEST_F(HotfixDialog, TheWindowCarriesTheInstallerIcon) {
  Tools("amreg amsc");
  Chotfix_setupDlg dlg(Folder());
  uitest::RunModal(dlg, [this](CWnd* d) {
    CheckIcon(d);
    uitest::Screenshot(d, "with-icon");
    d->PostMessage(WM_CLOSE);  // its OK and Cancel are hidden: the close box
  });
}

// The second copy also leaves the first run's deferred changes alone; they are the next installer's to finish.
TEST_F(HotfixDialog, ASecondInstallerEndsAtOnce) {
  Tools("amreg amsc");
  const std::string from = root.Path() + "/web.qel.tmp";
  const std::string to = root.Path() + "/web";
  Shell("mkdir '" + from + "'");
  unlink(hotfix::PendingOperations::FilePath().c_str());
  ASSERT_TRUE(hotfix::PendingOperations::Add(hotfix::PendingKind::kMove, amwin::FromUtf8(from), amwin::FromUtf8(to)));
  {
    hotfix::SingleInstance first;
    ASSERT_TRUE(first.First());
    Chotfix_setupDlg dlg(Folder());
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(uitest::Boxes().empty());
    EXPECT_EQ(access(from.c_str(), F_OK), 0);
    EXPECT_NE(access(to.c_str(), F_OK), 0);
  }
  Chotfix_setupDlg dlg(Folder());
  uitest::RunModal(dlg, [](CWnd* d) { d->PostMessage(WM_CLOSE); });
  EXPECT_EQ(access(to.c_str(), F_OK), 0);
  EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()), "");
}

TEST_F(HotfixDialog, EachMissingToolIsNamed) {
  const std::wstring amreg = L"amreg isn't exist. Please install amreg and try again.";
  const std::wstring amsc = L"amsc isn't exist. Please install amsc and try again. amsc is Service Control.";
  struct Case {
    const char* tools;
    std::vector<std::wstring> boxes;
  };
  for (const Case& c : {Case{"", {amreg, amsc}}, Case{"amreg", {amsc}}}) {
    SCOPED_TRACE(c.tools);
    setenv("PATH", oldPath.c_str(), 1);
    if (*c.tools != '\0') Tools(c.tools);
    setenv("PATH", bin.c_str(), 1);  // the package tools of this case only
    uitest::ClearBoxes();
    for (const std::wstring& box : c.boxes) uitest::AnswerBox(box, IDOK);
    Chotfix_setupDlg dlg(Folder());
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(uitest::Boxes().size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(uitest::Boxes()[i].text.rfind(c.boxes[i], 0), 0u) << i;
      EXPECT_EQ(uitest::Boxes()[i].caption, L"Installer");
    }
  }
  EXPECT_EQ(harness::ReadTextFile(inst + "/lib/a.so"), "old\n");
}

// Run by root with its lock folder not root's alone (the service account's), no hold can be had: the dialog
// says why in a box, as the runs without a window print it, and ends with a failure instead of closing silently.
TEST_F(HotfixDialog, ALockFolderThatIsNotRootsAloneIsRefusedInABox) {
  bool found = false;
  const harness::TheAccount account = harness::TheAccount::Find(found);
  ASSERT_TRUE(found && geteuid() == 0) << harness::kNeedsTheAccount;
  Tools("amreg amsc");
  const std::string lock = amwin::InstallRoot() + "/lock";
  Shell("rm -rf '" + lock + "' && mkdir '" + lock + "'");
  ASSERT_EQ(chown(lock.c_str(), account.uid, account.gid), 0);
  const std::wstring refusal = amwin::FromUtf8("hotfix_setup: cannot make the installer's lock in " + lock);
  uitest::AnswerBox(refusal, IDOK);
  Chotfix_setupDlg dlg(Folder());
  EXPECT_EQ(dlg.DoModal(), IDABORT);
  Shell("rm -rf '" + lock + "'");
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(uitest::Boxes()[0].text.rfind(refusal, 0), 0u) << amwin::ToUtf8(uitest::Boxes()[0].text);
  EXPECT_EQ(uitest::Boxes()[0].caption, L"Installer");
  EXPECT_EQ(uitest::Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(harness::ReadTextFile(inst + "/lib/a.so"), "old\n");
}

}  // namespace
