// The product version read from a file's version note, the sanity check before a rollback and the way the
// command line answers and records the run's message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/hotfix_setup/CBaseThreadHF.h"
#include "Tools/hotfix_setup/CReadIni.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using hotfixtest::Shell;

// Converts the UTF-8 test paths into the wide strings the installer classes take.
std::wstring W(const std::string& text) { return amwin::FromUtf8(text); }

// A run whose Run does nothing, so the tests reach SanityCheck and ShowBox of CBaseThreadHF
// directly; its log goes into the given folder, which ReadLogAsUtf8 reads back.
class TestRun : public CBaseThreadHF {
 public:
  explicit TestRun(const std::string& logFolder) : CBaseThreadHF(logFolder) {}
  int Run() override { return 0; }
};

// Answers every box with IDOK and keeps its text, caption and type, so a test can count and check
// the boxes a call raised.
struct RecordingPrompt : HotfixPrompt {
  int Show(HotfixLog&, const std::wstring& text, const std::wstring& caption, UINT type) override {
    boxes.push_back({text, caption, type});
    return IDOK;
  }
  struct Box {
    std::wstring text;
    std::wstring caption;
    UINT type;
  };
  std::vector<Box> boxes;
};

TEST(GetVersionFromFile, ReadsTheProductVersionOrLeavesTheArrayAlone) {
  harness::TempFolder dir("hfversion");
  hotfixtest::StampVersion(dir.Path() + "/stamped", 7, 3, 1, 65535);
  hotfixtest::StampVersion(dir.Path() + "/other", 8, 0, 0, 2);
  Shell("cp /bin/true '" + dir.Path() + "/bare' && echo text > '" + dir.Path() + "/text'");
  const CReadIni ini(W(dir.Path() + "/"), nullptr);
  struct Case {
    std::string path;
    std::vector<int> expected;
  };
  // Backslashes, as the package spells paths, find the same file as slashes; an ELF file without
  // the note, a text file, a missing file and an empty path all leave the array alone.
  const std::vector<Case> cases = {
      {dir.Path() + "/stamped", {7, 3, 1, 65535}},
      {dir.Path() + "/other", {8, 0, 0, 2}},
      {dir.Path() + "\\stamped", {7, 3, 1, 65535}},  // package spelling
      {dir.Path() + "/bare", {-1, -1, -1, -1}},      // an ELF file without the note
      {dir.Path() + "/text", {-1, -1, -1, -1}},
      {dir.Path() + "/missing", {-1, -1, -1, -1}},
      {"", {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case starts from -1s, so an unchanged array shows that nothing was written.
    int out[4] = {-1, -1, -1, -1};
    ini.GetVersionFromFile(W(c.path).c_str(), out);
    EXPECT_EQ(std::vector<int>(out, out + 4), c.expected);
  }
  int self[4] = {-1, -1, -1, -1};
  // A null name reads the running program; only non-negative parts are checked because the stamped
  // numbers change with each build.
  ini.GetVersionFromFile(nullptr, self);  // this test program carries the build's stamp
  EXPECT_GE(self[0], 0);
  EXPECT_GE(self[3], 0);
}

TEST(SanityCheck, StopsAtTheFirstMissingInstalledFile) {
  harness::TempFolder dir("hfsanity");
  Shell("mkdir -p '" + dir.Path() + "/inst/bin' && touch '" + dir.Path() + "/inst/bin/a' '" + dir.Path() + "/inst/b'");
  RecordingPrompt prompt;
  {
    TestRun run(dir.Path());
    run.SetPrompt(&prompt);
    CSourceLists present;
    // Package-style names relative to the installation folder; both exist, so the check returns 0
    // and raises no box.
    present.m_files = {L"bin\\a", L"b"};
    EXPECT_EQ(run.SanityCheck(L"", present, W(dir.Path() + "/inst"), L""), 0);
    CSourceLists missing;
    // b exists and bin\gone is the first missing name, so the check stops there: also_gone appears
    // in neither the box nor the log, and the logged path uses slashes.
    missing.m_files = {L"b", L"bin\\gone", L"also_gone"};
    EXPECT_EQ(run.SanityCheck(L"", missing, W(dir.Path() + "/inst"), L""), -1);
  }
  ASSERT_EQ(prompt.boxes.size(), 1u);
  EXPECT_EQ(prompt.boxes[0].text, L"The install files are not found. The rollback is corrupted");
  EXPECT_EQ(prompt.boxes[0].caption, L"Sanity Check error");
  EXPECT_EQ(prompt.boxes[0].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(hotfixtest::ReadLogAsUtf8(dir.Path()),
            "SanityCheck failed. The install files are not found. The rollback is corrupted : " + dir.Path() +
                "/inst/bin/gone\r\n");
}

TEST(ConsolePrompt, AnswersYesOnlyWhenToldAndRecordsEveryBox) {
  harness::TempFolder dir("hfprompt");
  struct Case {
    bool yes;
    UINT type;
    int answer;
    const char* logged;
  };
  const Case cases[] = {
      {false, MB_YESNO | MB_ICONEXCLAMATION, IDNO, "Message box : Uninstall : Go?\r\nAnswer : No\r\n"},
      {true, MB_YESNO | MB_ICONEXCLAMATION, IDYES, "Message box : Uninstall : Go?\r\nAnswer : Yes\r\n"},
      {true, MB_OK | MB_ICONERROR, IDOK, "Message box : Uninstall : Go?\r\n"},
      {false, MB_OK, IDOK, "Message box : Uninstall : Go?\r\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    // Every run writes into the same folder, so the log gathers one entry per case in order, which
    // the expected text is built to match.
    TestRun run(dir.Path());
    // A yes-no box is answered Yes only when the prompt was made with yes set, otherwise No; an OK
    // box is answered IDOK and logs no answer line.
    ConsolePrompt prompt(c.yes);
    run.SetPrompt(&prompt);
    EXPECT_EQ(run.ShowBox(L"Go?", L"Uninstall", c.type), c.answer);
    expected += c.logged;
  }
  TestRun silent(dir.Path());  // no prompt set: written out and answered No
  EXPECT_EQ(silent.ShowBox(L"Go?", L"Uninstall", MB_YESNO), IDNO);
  expected += "Message box : Uninstall : Go?\r\nAnswer : No\r\n";
  EXPECT_EQ(hotfixtest::ReadLogAsUtf8(dir.Path()), expected);
}

}  // namespace AM_UNITY_ID
}  // namespace
