// The harness on a real display: data exchange through a modal dialog, a dialog opened from a dialog, the
// time-out that ends a forgotten dialog, unexpected boxes, keys for a control that wants them all, and
// clipboard text against xclip.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/tests/UiFixture.h"
#include "platform/win/Utf8.h"

extern char** environ;

namespace {

class HarnessDlg : public CDialog {
 public:
  HarnessDlg() : CDialog(100u, nullptr) { SetTemplateModule(UiFixtureBundle()); }
  CString m_name = L"Ann";
  int m_count = 7;
  int m_enabled = 0;
  int m_choice = 0;
  INT_PTR m_nested = 0;

 protected:
  BOOL OnInitDialog() override {
    auto* combo = GetDlgItem(1004);
    combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"alpha"));
    combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"beta"));
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1001, m_name);
    DDX_Text(dx, 1002, m_count);
    DDV_MinMaxInt(dx, m_count, 1, 99);
    DDX_Check(dx, 1003, m_enabled);
    DDX_CBIndex(dx, 1004, m_choice);
  }
  void OnNested() {
    CDialog nested(101u, this);
    nested.SetTemplateModule(UiFixtureBundle());
    m_nested = nested.DoModal();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HarnessDlg, CDialog)
  ON_BN_CLICKED(1005, OnNested)
END_MESSAGE_MAP()

TEST(Harness, DataExchangeThroughAModalDialog) {
  HarnessDlg dlg;
  INT_PTR result = uitest::RunModal(dlg, [](CWnd* d) {
    EXPECT_EQ(uitest::Text(d, 1001), CString(L"Ann"));
    EXPECT_EQ(uitest::Text(d, 1002), CString(L"7"));
    EXPECT_TRUE(uitest::Focused(d, 1001));
    uitest::SetText(d, 1001, L"Bob");
    uitest::SetText(d, 1002, L"150");
    uitest::Click(d, 1003);
    uitest::Select(d, 1004, 1);
    uitest::Screenshot(d, "harness-dialog");
    uitest::AnswerBox(L"between 1 and 99", IDOK);
    uitest::Click(d, IDOK);  // refused by the range check: the dialog stays, the count has the focus
    EXPECT_TRUE(uitest::Focused(d, 1002));
    uitest::SetText(d, 1002, L"42");
    uitest::Click(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.m_name, CString(L"Bob"));
  EXPECT_EQ(dlg.m_count, 42);
  EXPECT_EQ(dlg.m_enabled, 1);
  EXPECT_EQ(dlg.m_choice, 1);
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(uitest::Boxes()[0].text, L"Please enter an integer between 1 and 99.");
  uitest::ClearBoxes();
}

// The template font is drawn with 11-pixel characters on 13-pixel (or taller) lines, and the base units come
// from it; native widgets keep the size their template gives them (the theme's minimum heights and paddings
// made 14-unit edits taller and pushed check box texts out). The fault measured the font as 6 points.
TEST(Harness, TemplateFontAndControlSizes) {
  LOGFONTW font = amui::TemplateFont(L"MS Shell Dlg", 8, 400, false);
  TEXTMETRICW tm = amui::GetWindowSystem()->FontMetrics(font);
  EXPECT_GE(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);
  SIZE base = amui::DialogBaseUnits(font);
  EXPECT_GE(base.cx, 6);
  EXPECT_EQ(base.cy, tm.tmHeight);
  HarnessDlg dlg;
  uitest::RunModal(dlg, [](CWnd* d) {
    for (int id : {1001, 1002, 1003, IDOK, IDCANCEL}) {
      HWND h = uitest::Find(d, id);
      RECT shown{};
      ASSERT_TRUE(amui::ScreenRect(h, shown));
      EXPECT_EQ(shown.right - shown.left, h->rect.right - h->rect.left) << id;
      EXPECT_EQ(shown.bottom - shown.top, h->rect.bottom - h->rect.top) << id;
    }
    uitest::Click(d, IDCANCEL);
  });
}

TEST(Harness, ClickRefusedOnADisabledControl) {
  HarnessDlg dlg;
  uitest::RunModal(dlg, [](CWnd* d) {
    d->GetDlgItem(1005)->EnableWindow(FALSE);
    EXPECT_NONFATAL_FAILURE(uitest::Click(d, 1005), "control 1005 is disabled");
    d->GetDlgItem(1005)->ShowWindow(SW_HIDE);
    d->GetDlgItem(1005)->EnableWindow(TRUE);
    EXPECT_NONFATAL_FAILURE(uitest::Click(d, 1005), "control 1005 is hidden");
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.m_nested, 0);
}

TEST(Harness, NestedModalDialog) {
  HarnessDlg dlg;
  bool nestedSeen = false;
  INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
    uitest::OnNextModal([&](CWnd* nested) {
      nestedSeen = true;
      EXPECT_EQ(nested->GetParent()->m_hWnd, d->m_hWnd);  // a popup's parent is its owner
      CString caption;
      nested->GetWindowText(caption);
      EXPECT_EQ(caption, CString(L"Nested"));
      uitest::Screenshot(nested, "harness-nested");
      uitest::Click(nested, IDOK);
    });
    uitest::Click(d, 1005);
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_TRUE(nestedSeen);
  EXPECT_EQ(dlg.m_nested, IDOK);
  EXPECT_EQ(result, IDCANCEL);
}

TEST(Harness, ForgottenModalDialogEndsAtItsTimeOut) {
  HarnessDlg dlg;
  INT_PTR result = 0;
  EXPECT_NONFATAL_FAILURE(result = uitest::RunModal(dlg, [](CWnd*) {}, 400), "still open after 400 ms");
  EXPECT_EQ(result, -1);
}

TEST(Harness, UnexpectedBoxFailsWithItsText) {
  int answer = 0;
  EXPECT_NONFATAL_FAILURE(answer = AfxMessageBox(L"Surprise box"), "unexpected message box: Surprise box");
  EXPECT_EQ(answer, IDCANCEL);
  uitest::ClearBoxes();
}

// Template 100 with its "Nested..." button importing: an open-file dialog whose file name goes into the name.
class ImportDlg : public CDialog {
 public:
  ImportDlg() : CDialog(100u, nullptr) { SetTemplateModule(UiFixtureBundle()); }

 protected:
  void OnImport() {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                    L"Text files (*.txt)|*.txt|All files (*.*)|*.*||", this);
    dlg.m_ofn.lpstrTitle = L"Import";
    if (dlg.DoModal() == IDOK) SetDlgItemText(1001, dlg.GetFileName());
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ImportDlg, CDialog)
  ON_BN_CLICKED(1005, OnImport)
END_MESSAGE_MAP()

TEST(Harness, FileDialogsTakeTheQueuedAnswers) {
  ImportDlg dlg;
  const std::wstring folder = amwin::FromUtf8(std::getenv("AM_SOURCE_DIR")) + L"/platform/ui/tests/fixtures/UiFixture_res/DIALOG/";
  uitest::ClearFileDialogs();
  uitest::RunModal(dlg, [&](CWnd* d) {
    uitest::AnswerFileDialog(folder + L"no-such-file");
    uitest::AnswerBox(L"File not found.", IDOK);
    uitest::AnswerFileDialog(folder + L"100", 2);
    uitest::Click(d, 1005);
    EXPECT_EQ(uitest::Text(d, 1001), CString(L"100"));
    uitest::Screenshot(d, "harness-file-answered");
    uitest::CancelFileDialog();
    uitest::Click(d, 1005);
    EXPECT_EQ(uitest::Text(d, 1001), CString(L"100"));
    EXPECT_NONFATAL_FAILURE(uitest::Click(d, 1005), "unexpected file dialog: Import");
    uitest::Click(d, IDCANCEL);
  });
  ASSERT_EQ(uitest::FileDialogs().size(), 4u);
  const amui::FileDialogRequest& first = uitest::FileDialogs()[0];
  EXPECT_TRUE(first.open);
  EXPECT_EQ(first.title, L"Import");
  EXPECT_EQ(first.filters.size(), 2u);
  EXPECT_EQ(uitest::Boxes().size(), 1u);
  uitest::ClearBoxes();
  uitest::ClearFileDialogs();
}

// Template 100 whose "Nested..." button drops down the list menu of MENU/120; Add writes into the name.
class MenuDlg : public CDialog {
 public:
  MenuDlg() : CDialog(100u, nullptr) { SetTemplateModule(UiFixtureBundle()); }

 protected:
  void OnMenuButton() {
    CMenu menu;
    menu.Attach(LoadMenuW(UiFixtureBundle(), MAKEINTRESOURCEW(120)));
    CRect r;
    GetDlgItem(1005)->GetWindowRect(&r);
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, r.left, r.bottom, this);
  }
  void OnAdd() { SetDlgItemText(1001, L"added"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MenuDlg, CDialog)
  ON_BN_CLICKED(1005, OnMenuButton)
  ON_COMMAND(1201, OnAdd)
END_MESSAGE_MAP()

TEST(Harness, PopupMenusTakeTheQueuedAnswers) {
  MenuDlg dlg;
  uitest::ClearPopupMenus();
  uitest::RunModal(dlg, [&](CWnd* d) {
    uitest::AnswerPopupMenu(1202);  // grayed: nothing happens
    uitest::Click(d, 1005);
    uitest::Pump(50);
    EXPECT_EQ(uitest::Text(d, 1001), CString());
    uitest::AnswerPopupMenu(1201);
    uitest::Click(d, 1005);
    uitest::WaitFor([&] { return uitest::Text(d, 1001) == CString(L"added"); });
    EXPECT_EQ(uitest::Text(d, 1001), CString(L"added"));
    uitest::Screenshot(d, "harness-menu-answered");
    EXPECT_NONFATAL_FAILURE(uitest::Click(d, 1005), "unexpected popup menu");
    ASSERT_EQ(uitest::PopupMenus().size(), 3u);
    EXPECT_EQ(uitest::PopupMenus()[0].owner, d->m_hWnd);
    uitest::Click(d, IDCANCEL);
  });
  uitest::ClearPopupMenus();
}

// A control that takes every key, Escape included.
class WantKeys : public CWnd {
 public:
  std::vector<UINT> keys;

 protected:
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  void OnKeyDown(UINT ch, UINT, UINT) { keys.push_back(ch); }
  void OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(255, 255, 224));
    CString text;
    text.Format(L"%d keys", static_cast<int>(keys.size()));
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(WantKeys, CWnd)
  ON_WM_GETDLGCODE()
  ON_WM_KEYDOWN()
  ON_WM_PAINT()
END_MESSAGE_MAP()

class KeysDlg : public CDialog {
 public:
  KeysDlg() : CDialog(102u, nullptr) { SetTemplateModule(UiFixtureBundle()); }
  WantKeys m_keys;

 protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1010, m_keys); }
};

TEST(Harness, EscapeInAWantAllKeysChildKeepsTheDialog) {
  KeysDlg dlg;
  bool stillOpen = false;
  INT_PTR result = uitest::RunModal(dlg, [&](CWnd* d) {
    uitest::KeyTo(d, 1010, VK_ESCAPE);
    uitest::KeyTo(d, 1010, VK_RETURN);
    stillOpen = IsWindow(d->m_hWnd) && IsWindowVisible(d->m_hWnd);
    uitest::Screenshot(d, "harness-wantkeys");
    uitest::KeyTo(d, 1011, VK_ESCAPE);  // the edit does not want Escape: the dialog is cancelled
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dlg.m_keys.keys, (std::vector<UINT>{VK_ESCAPE, VK_RETURN}));
}

// Runs a program while the event loop keeps serving the clipboard; returns its standard output.
std::string RunPumping(std::vector<std::string> args, const std::string& input, bool readOutput = true) {
  int out[2], in[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(in), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  int status = 0;
  bool ended = uitest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << args[0] << " did not finish";
  std::string output;
  char buffer[256];
  ssize_t n;
  // A program that left a child in the background (xclip -i) keeps the pipe open: do not wait for its end.
  while (readOutput && (n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  return output;
}

TEST(Harness, ClipboardTextMatchesXclip) {
  const std::wstring text = L"Z\u00fcrich \u6771\u4eac";
  const std::string utf8 = "Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac";
  ASSERT_TRUE(amui::SetClipboardText(text));
  EXPECT_EQ(RunPumping({"xclip", "-selection", "clipboard", "-o"}, ""), utf8);

  // xclip -i takes the clipboard and serves it from the background until another owner takes it.
  RunPumping({"xclip", "-selection", "clipboard", "-i"}, utf8 + "!", false);
  // xclip's foreground process ends before its background child has taken the selection: wait for the owner.
  std::wstring read;
  uitest::WaitFor([&] { return amui::GetClipboardText(read) && read == text + L"!"; }, 5000);
  ASSERT_TRUE(amui::GetClipboardText(read));
  EXPECT_EQ(read, text + L"!");
  ASSERT_TRUE(amui::SetClipboardText(L"ours again"));  // xclip gives up its selection and ends
}

}  // namespace
