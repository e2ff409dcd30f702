// File dialogs without a display: the request made from OPENFILENAME, the filter lists, and the dialog's own
// checks of the answer (folder, default extension, missing file, overwrite question) on real files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CFileDialog.h"
#include "platform/win/Utf8.h"

namespace {

using Filters = std::vector<std::pair<std::wstring, std::wstring>>;

TEST(FileDialog, FilterLists) {
  struct Case {
    const wchar_t* text;
    size_t length;  // with the NULs of a NUL-separated list
    wchar_t separator;
    Filters expected;
  };
  // The NUL-separated form. The literal ends in a double NUL, so the parser must stop at an empty
  // description rather than at the first NUL.
  const wchar_t nulList[] = L"Text Files (*.txt)\0*.txt\0HTML Files (*.htm;*.html)\0*.htm;*.html\0\0";
  // The list ends at "||". A description with no pattern after it gives no pair. A last pair
  // without the terminator is still kept. Empty text gives no filters.
  const Case cases[] = {
      {L"Text files (*.txt)|*.txt|All files (*.*)|*.*||", 0, L'|',
       {{L"Text files (*.txt)", L"*.txt"}, {L"All files (*.*)", L"*.*"}}},
      {L"Text files|*.txt", 0, L'|', {{L"Text files", L"*.txt"}}},
      {L"No patterns||", 0, L'|', {}},
      {nulList, 0, L'\0', {{L"Text Files (*.txt)", L"*.txt"}, {L"HTML Files (*.htm;*.html)", L"*.htm;*.html"}}},
      {L"", 0, L'|', {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(amui::ParseFileFilter(c.text, c.separator), c.expected) << amwin::ToUtf8(c.text);
  }
  // A null filter string gives an empty list rather than failing.
  EXPECT_TRUE(amui::ParseFileFilter(nullptr, L'|').empty());
}

// A temporary folder with list.txt and notes (no extension) in it.
class FileDialogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
    char pattern[] = "/tmp/filedialogXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    std::ofstream(m_folder + "/list.txt") << "a\r\n";
    std::ofstream(m_folder + "/export.txt") << "old";
    // Each dialog request is recorded and answered with the next queued answer. Once the queue is
    // empty, a default FileDialogAnswer is returned, which the tests treat as cancel (DoModal then
    // gives IDCANCEL).
    amui::SetFileDialogHook([this](const amui::FileDialogRequest& r) {
      m_requests.push_back(r);
      amui::FileDialogAnswer answer;
      if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
      }
      return answer;
    });
    // Each message box's text is recorded, and every box gets the same m_boxAnswer.
    amui::SetMessageBoxHook([this](const amui::MessageBoxRequest& r) {
      m_boxes.push_back(r.text);
      return m_boxAnswer;
    });
  }
  void TearDown() override {
    // Both hooks capture this, so they are cleared before the fixture goes away.
    amui::SetFileDialogHook(nullptr);
    amui::SetMessageBoxHook(nullptr);
    std::remove((m_folder + "/list.txt").c_str());
    std::remove((m_folder + "/export.txt").c_str());
    // rmdir only removes an empty folder, so both files are removed first.
    rmdir(m_folder.c_str());
  }
  // Queues an accepted answer. The filter index is 1-based, as in nFilterIndex.
  void Answer(const std::wstring& path, int filter = 1) { m_answers.push_back({true, path, filter}); }
  std::wstring Folder() const { return amwin::FromUtf8(m_folder); }

  std::string m_folder;
  std::deque<amui::FileDialogAnswer> m_answers;
  std::vector<amui::FileDialogRequest> m_requests;
  std::vector<std::wstring> m_boxes;
  int m_boxAnswer = IDOK;
};

TEST_F(FileDialogFiles, OpenRefusesAMissingFileAndReturnsToTheDialog) {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                  L"Text files (*.txt)|*.txt|All files (*.*)|*.*||");
  // The initial folder ends in a slash, and the request hands it back unchanged.
  std::wstring folder = Folder() + L"/";
  dlg.m_ofn.lpstrInitialDir = folder.c_str();
  dlg.m_ofn.lpstrTitle = L"Import";
  // With OFN_FILEMUSTEXIST, the missing file raises a message box and the dialog is asked again.
  // That second request takes list.txt and filter 2, so there are two requests.
  Answer(L"missing.txt");
  Answer(L"list.txt", 2);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(m_requests.size(), 2u);
  const amui::FileDialogRequest& r = m_requests[0];
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.title, L"Import");
  EXPECT_EQ(r.folder, folder);
  EXPECT_EQ(r.filters, (Filters{{L"Text files (*.txt)", L"*.txt"}, {L"All files (*.*)", L"*.*"}}));
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_TRUE(r.flags & OFN_FILEMUSTEXIST);
  ASSERT_EQ(m_boxes.size(), 1u);
  // The message names the full path, built from the folder and the answered name.
  EXPECT_EQ(m_boxes[0], folder + L"missing.txt\nFile not found.\nCheck the file name and try again.");
  EXPECT_EQ(dlg.GetPathName(), CString((folder + L"list.txt").c_str()));
  EXPECT_EQ(dlg.GetFileName(), CString(L"list.txt"));
  EXPECT_EQ(dlg.GetFileExt(), CString(L"txt"));
  EXPECT_EQ(dlg.GetFileTitle(), CString(L"list"));
  // The folder path comes back without the trailing slash that was given.
  EXPECT_EQ(dlg.GetFolderPath(), CString(Folder().c_str()));
  EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
}

TEST_F(FileDialogFiles, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing) {
  // No initial folder is set, so the request's folder and file name are split from this full
  // initial path.
  CFileDialog dlg(FALSE, L"txt", (Folder() + L"/queries").c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                  L"Text Files (*.txt)|*.txt||");
  // "export" has no extension, so "txt" is added. export.txt exists, which triggers the overwrite
  // question. IDNO shows the dialog again, and the empty queue then cancels it, giving two
  // requests.
  Answer(L"export");
  m_boxAnswer = IDNO;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // No returns to the dialog, which is then cancelled
  ASSERT_EQ(m_requests.size(), 2u);
  EXPECT_FALSE(m_requests[0].open);
  EXPECT_EQ(m_requests[0].folder, Folder() + L"/");  // from the initial file name
  EXPECT_EQ(m_requests[0].fileName, L"queries");
  EXPECT_EQ(m_requests[0].defaultExt, L"txt");
  EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"export.txt already exists.\nDo you want to replace it?"});

  m_boxes.clear();
  // Yes accepts the existing file's path.
  m_boxAnswer = IDYES;
  Answer(L"export");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetPathName(), CString((Folder() + L"/export.txt").c_str()));
  Answer(L"new.list");  // a name with an extension keeps it; a new file is not asked about
  m_boxes.clear();
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetFileName(), CString(L"new.list"));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FileDialogFiles, ThePathFitsTheCallersBufferAndCancelLeavesIt) {
  // Twelve characters including the terminator, the size nMaxFile reports.
  wchar_t buffer[12] = L"keep";
  CFileDialog dlg(TRUE);
  dlg.m_ofn.lpstrFile = buffer;
  dlg.m_ofn.nMaxFile = 12;
  // No answer is queued, so the dialog is cancelled and the caller's buffer keeps "keep".
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(std::wstring(buffer), L"keep");
  // The 21-character path is cut to fit nMaxFile, which counts the terminator.
  Answer(L"/tmp/abcdefghijklmnop");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(std::wstring(buffer), L"/tmp/abcdef");  // 11 characters and the end
}

}  // namespace
