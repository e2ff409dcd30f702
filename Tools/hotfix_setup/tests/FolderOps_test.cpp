// The run's folder and file operations on real trees: dot entries, links, modes and times, deletes that
// never follow links or walk the root, nested file entries and deferral to the pending-operations file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "Tools/hotfix_setup/CBaseThreadHF.h"
#include "Tools/hotfix_setup/PendingOperations.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using hotfixtest::Shell;

// A CBaseThreadHF whose Run does nothing, so the tests can call the folder and file operations
// directly.
class TestRun : public CBaseThreadHF {
 public:
  explicit TestRun(const std::string& logFolder) : CBaseThreadHF(logFolder) {}
  int Run() override { return 0; }
};

// Paths are built as UTF-8 and turned into the wide strings the operations take.
std::wstring W(const std::string& text) { return amwin::FromUtf8(text); }

class FolderOps : public ::testing::Test {
 protected:
  // Builds a src tree with dot entries (.hidden, bin/.dot), files and a folder with set modes, a
  // file and folder with a fixed old time, a link to a.txt and a dangling link, plus an outside
  // folder that no delete may reach.
  void SetUp() override {
    src = root.Path() + "/src";
    Shell("mkdir -p '" + src + "'/bin '" + src + "'/.hidden '" + src + "'/sub/deep '" + root.Path() + "/outside'");
    Shell("cd '" + src + "' && echo a > a.txt && chmod 640 a.txt && echo t > bin/tool && chmod 755 bin/tool"
          " && echo s > .hidden/secret && echo d > bin/.dot && echo f > sub/deep/file && chmod 750 sub"
          " && ln -s a.txt link && ln -s ../nowhere dangling && touch -d '2001-02-03 04:05:06' a.txt sub/deep");
    Shell("echo keep > '" + root.Path() + "/outside/keep'");
    // Starts each test with no pending-operations file, so a record left by another test cannot
    // change the deferral checks.
    unlink(hotfix::PendingOperations::FilePath().c_str());
  }
  std::string Log() { return hotfixtest::ReadLogAsUtf8(root.Path()); }

  harness::TempFolder root{"folderops"};
  std::string src;
  // Members initialize in declaration order, so root exists before run is built; run writes its
  // log into root's folder, which Log reads back.
  TestRun run{root.Path()};
};

// Splits on whitespace; an empty string gives no words, so an empty case field checks nothing.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// lstat describes a link itself, not its target; on failure the test is marked failed and a zeroed
// stat comes back.
struct stat StatOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Without the third argument the copy skips dot entries but keeps modes, modification times
// (compared to the second) and links, dangling ones too.
TEST_F(FolderOps, PackageCopySkipsDotEntriesAndKeepsModesTimesAndLinks) {
  const std::string dst = root.Path() + "/dst";
  ASSERT_TRUE(run.CopyDirectory(W(src), W(dst)));
  EXPECT_NE(access((dst + "/.hidden").c_str(), F_OK), 0);
  EXPECT_NE(access((dst + "/bin/.dot").c_str(), F_OK), 0);
  EXPECT_EQ(harness::ReadTextFile(dst + "/sub/deep/file"), "f\n");
  EXPECT_EQ(StatOf(dst + "/a.txt").st_mode & 07777, 0640u);
  EXPECT_EQ(StatOf(dst + "/bin/tool").st_mode & 07777, 0755u);
  EXPECT_EQ(StatOf(dst + "/sub").st_mode & 07777, 0750u);
  EXPECT_EQ(StatOf(dst + "/a.txt").st_mtim.tv_sec, StatOf(src + "/a.txt").st_mtim.tv_sec);
  EXPECT_EQ(StatOf(dst + "/sub/deep").st_mtim.tv_sec, StatOf(src + "/sub/deep").st_mtim.tv_sec);
  for (const char* link : {"/link", "/dangling"}) {
    ASSERT_TRUE(S_ISLNK(StatOf(dst + link).st_mode)) << link;
  }
  // readlink does not add a terminator, so the buffer is zeroed and one byte is kept free for
  // EXPECT_STREQ.
  char target[64] = {};
  ASSERT_GT(readlink((dst + "/link").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "a.txt");
  // Log lines read message, " : " source, " : " target, then CRLF.
  EXPECT_NE(Log().find("CopyFile succeed. : " + src + "/a.txt : " + dst + "/a.txt\r\n"), std::string::npos);
}

TEST_F(FolderOps, BackupCopyKeepsEverythingAndDiffsEqual) {
  const std::string dst = root.Path() + "/backup";
  // With TRUE every entry is copied; diff compares links as links, and the sorted find listings
  // compare each entry's mode, link target and time to the fraction of a second.
  ASSERT_TRUE(run.CopyDirectory(W(src), W(dst), TRUE));
  Shell("diff -r --no-dereference '" + src + "' '" + dst + "'");
  Shell("cd '" + src + "' && find . -printf '%p %m %l %TY%Tm%Td%TH%TM%TS\\n' | sort > ../a.lst && cd '" + dst +
        "' && find . -printf '%p %m %l %TY%Tm%Td%TH%TM%TS\\n' | sort > ../b.lst && cmp ../a.lst ../b.lst");
}

TEST_F(FolderOps, CopyFailureIsReportedWithItsCode) {
  const std::string dst = root.Path() + "/dst";
  // A non-empty folder at the file's target makes that copy fail; only the ". Code:" prefix is
  // checked, not the code.
  Shell("mkdir -p '" + dst + "/a.txt/inner'");  // a folder where a file must go
  EXPECT_FALSE(run.CopyDirectory(W(src), W(dst)));
  EXPECT_NE(Log().find("CopyFile failed. : " + src + "/a.txt : " + dst + "/a.txt. Code:"), std::string::npos);
}

TEST_F(FolderOps, DeleteNeverFollowsLinksNorWalksTheRoot) {
  // bin/out links to outside, whose file must survive, and bin is made non-writable, yet the
  // delete of src must still succeed.
  Shell("ln -s '" + root.Path() + "/outside' '" + src + "/bin/out' && chmod 500 '" + src + "/bin'");
  struct Case {
    std::string path;
    BOOL result;
  };
  // Empty, "/" and "//" are refused with FALSE; a missing path counts as deleted.
  const Case cases[] = {
      {"", FALSE},
      {"/", FALSE},
      {"//", FALSE},
      {src, TRUE},
      {root.Path() + "/missing", TRUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.DeleteDirectory(W(c.path)), c.result) << c.path;
  }
  EXPECT_NE(access(src.c_str(), F_OK), 0);
  EXPECT_EQ(harness::ReadTextFile(root.Path() + "/outside/keep"), "keep\n");
  // A system file still being there shows "/" was not walked.
  EXPECT_EQ(access("/etc/hostname", F_OK), 0);
  const std::string log = Log();
  // The two refusals are logged on consecutive lines in case order; the "//" line is not checked.
  EXPECT_NE(log.find("DeleteDirectory : \r\nDeleteDirectory : /\r\n"), std::string::npos);
  EXPECT_NE(log.find("RemoveDirectory succeed. : " + src + "\r\n"), std::string::npos);
}

TEST_F(FolderOps, AFailedDeleteLeavesTheModesOfWhatStays) {
  // A mount point inside the tree cannot be removed: the folders above it stay, with the modes they had.
  Shell("chmod 550 '" + src + "/sub' && chmod 750 '" + src + "/sub/deep' && mkdir '" + src + "/sub/deep/busy' '" +
        root.Path() + "/empty' && mount --bind '" + root.Path() + "/empty' '" + src + "/sub/deep/busy'");
  // The bind mount is still active during the delete and is removed before any check.
  const BOOL deleted = run.DeleteDirectory(W(src));
  Shell("umount '" + src + "/sub/deep/busy'");
  EXPECT_FALSE(deleted);
  // The modes set before the delete must be the ones left afterwards.
  EXPECT_EQ(StatOf(src + "/sub").st_mode & 07777, 0550u);
  EXPECT_EQ(StatOf(src + "/sub/deep").st_mode & 07777, 0750u);
  EXPECT_NE(access((src + "/a.txt").c_str(), F_OK), 0);  // what could go, went
  EXPECT_NE(Log().find("RemoveDirectory failed. PathFileExists. : " + src + "/sub/deep\r\n"), std::string::npos);
}

TEST_F(FolderOps, FileEntriesCreateTheirFoldersOuterFirst) {
  const std::string dst = root.Path() + "/dst";
  Shell("mkdir -p '" + dst + "' && mkdir -p '" + src + "/x/y' && echo n > '" + src + "/x/y/n.txt'");
  CSourceLists lists;
  // Entries use backslashes, which become '/' under the target.
  lists.m_files = {L"x\\y\\n.txt", L"a.txt"};
  EXPECT_EQ(run.CopyOrMoveFile(W(src), lists, W(dst), FALSE, L"", FALSE), 0);
  EXPECT_EQ(harness::ReadTextFile(dst + "/x/y/n.txt"), "n\n");
  EXPECT_EQ(StatOf(dst + "/a.txt").st_mode & 07777, 0640u);
  // Missing folders are made outer first, x then x/y, each logged before the copy.
  EXPECT_NE(Log().find("CreateDirectory : " + dst + "/x\r\nCreateDirectory : " + dst + "/x/y\r\nCopyFile succeed. : " +
                       src + "/x/y/n.txt : " + dst + "/x/y/n.txt\r\n"),
            std::string::npos);
  // Zero means no operation was deferred.
  EXPECT_EQ(run.RestartNeeded(), 0);
}

TEST_F(FolderOps, MoveWithoutSourceDeletesTheStaleTarget) {
  const std::string backup = root.Path() + "/backup";
  Shell("mkdir -p '" + backup + "' && echo stale > '" + backup + "/added.txt'");
  CSourceLists lists;
  lists.m_files = {L"added.txt", L"a.txt"};
  // TRUE moves: a.txt leaves src, and added.txt, having no source, has its stale target deleted,
  // logged as a missing file and then a delete.
  EXPECT_EQ(run.CopyOrMoveFile(W(src), lists, W(backup), TRUE, L"", FALSE), 0);
  EXPECT_NE(access((backup + "/added.txt").c_str(), F_OK), 0);
  EXPECT_NE(access((src + "/a.txt").c_str(), F_OK), 0);
  EXPECT_EQ(harness::ReadTextFile(backup + "/a.txt"), "a\n");
  EXPECT_NE(Log().find("File doesn't exist. : " + src + "/added.txt\r\nDelete File. : " + backup + "/added.txt\r\n"),
            std::string::npos);
}

// A file the package added has no source in a rollback: its target goes, and so do the folders the run made
// for it, but a folder that was there before the run stays even when it is left empty.
TEST_F(FolderOps, MoveWithoutSourceRemovesOnlyFoldersTheRunMade) {
  struct Case {
    const char* name;
    const char* before;  // folders under the target made before the run
    const char* gone;    // folders the run must leave removed
    const char* kept;    // folders that must still exist
  };
  // Each case differs only in which part of prod/sub existed before the run.
  const Case cases[] = {
      {"product folder kept", "prod/sub", "", "prod prod/sub"},
      {"outer kept, inner made", "prod", "prod/sub", "prod"},
      {"all made by the run", "", "prod", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // &c - cases is the case index (0, 1, 2), giving each case its own folder, e.g. rollback-1.
    const std::string dst = root.Path() + "/rollback-" + std::to_string(&c - cases);
    // The stale file is only planted where prod/sub already exists; in the other cases only which
    // folders remain is checked.
    Shell("mkdir -p '" + dst + "' && cd '" + dst + "' && for d in " + c.before + "; do mkdir -p \"$d\"; done; "
          "if [ -d prod/sub ]; then echo stale > prod/sub/added.dll; fi");
    CSourceLists lists;
    lists.m_files = {L"prod\\sub\\added.dll"};
    EXPECT_EQ(run.CopyOrMoveFile(W(src), lists, W(dst), TRUE, L"", FALSE), 0);
    EXPECT_NE(access((dst + "/prod/sub/added.dll").c_str(), F_OK), 0);
    for (const std::string& folder : Words(c.kept)) {
      EXPECT_EQ(access((dst + "/" + folder).c_str(), F_OK), 0) << folder << " was removed";
    }
    for (const std::string& folder : Words(c.gone)) {
      EXPECT_NE(access((dst + "/" + folder).c_str(), F_OK), 0) << folder << " was left behind";
    }
  }
}

TEST_F(FolderOps, FailedCopiesAreDeferredAndCompletedLater) {
  const std::string dst = root.Path() + "/dst";
  // A folder at a.txt's target blocks the copy, so it is deferred: the call still returns 0 but a
  // restart is needed.
  Shell("mkdir -p '" + dst + "/a.txt/busy'");  // the target is held by a folder for now
  CSourceLists lists;
  lists.m_files = {L"a.txt"};
  EXPECT_EQ(run.CopyOrMoveFile(W(src), lists, W(dst), FALSE, L"", FALSE), 0);
  EXPECT_EQ(run.RestartNeeded(), 1);
  EXPECT_NE(Log().find("Delay CopyFile succeed. : " + src + "/a.txt : " + dst + "/a.txt"), std::string::npos);
  const std::string pending = hotfix::PendingOperations::FilePath();
  // A record is one line: "copy", source and target, tab-separated.
  EXPECT_EQ(harness::ReadTextFile(pending), "copy\t" + src + "/a.txt\t" + dst + "/a.txt\n");

  HotfixLog log(root.Path());
  // Complete returns the count still blocked and keeps their records; once the folder is gone it
  // returns 0, empties the file and the copy lands.
  EXPECT_EQ(hotfix::PendingOperations::Complete(log), 1);  // still blocked: the record stays
  EXPECT_EQ(harness::ReadTextFile(pending), "copy\t" + src + "/a.txt\t" + dst + "/a.txt\n");
  Shell("rm -r '" + dst + "/a.txt'");
  EXPECT_EQ(hotfix::PendingOperations::Complete(log), 0);
  EXPECT_EQ(harness::ReadTextFile(pending), "");
  EXPECT_EQ(harness::ReadTextFile(dst + "/a.txt"), "a\n");
}

TEST_F(FolderOps, AnOperationThatCannotBeDeferredFails) {
  // The name holds a newline, which the line-based pending record cannot carry.
  const std::string odd = src + "/line\nbreak";
  // A folder at the target makes the direct copy fail, forcing the deferral attempt.
  Shell("mkdir -p '" + root.Path() + "/dst/line\nbreak'");
  CSourceLists lists;
  lists.m_files = {L"line\nbreak"};
  harness::WriteTextFile(odd, "x");
  // When deferral fails the call returns -1, no restart is flagged and the pending file stays
  // empty.
  EXPECT_EQ(run.CopyOrMoveFile(W(src), lists, W(root.Path() + "/dst"), FALSE, L"", FALSE), -1);
  EXPECT_EQ(run.RestartNeeded(), 0);
  EXPECT_NE(Log().find("Delay CopyFile failed."), std::string::npos);
  EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()), "");
}

// A copy whose source is gone cannot be finished at a restart either: it is logged as failed and nothing is
// left in the pending file to fail again at every later start.
TEST_F(FolderOps, ACopyWithoutSourceIsNotDeferred) {
  const std::string dst = root.Path() + "/dst";
  Shell("mkdir -p '" + dst + "'");
  CSourceLists lists;
  lists.m_files = {L"gone.dll"};
  // The call still returns 0 although the source is missing.
  EXPECT_EQ(run.CopyOrMoveFile(W(src), lists, W(dst), FALSE, L"", TRUE), 0);
  EXPECT_NE(Log().find("Delay CopyFile failed. : " + src + "/gone.dll : " + dst + "/gone.dll"), std::string::npos);
  EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()), "");
  EXPECT_EQ(run.RestartNeeded(), 0) << "nothing waits for a restart";
}

TEST_F(FolderOps, ChecksAndServerFlag) {
  StringList present = {W(src + "/a.txt"), W(src + "/link")};
  EXPECT_TRUE(run.CheckFilesExist(present));
  // An empty list counts as all present.
  EXPECT_TRUE(run.CheckFilesExist({}));
  EXPECT_FALSE(run.CheckFilesExist({W(src + "/a.txt"), W(src + "/gone"), W(src + "/link")}));
  const std::string log = Log();
  // The check stops at the first missing path: the link after it is not looked at.
  const std::string tail = src + "/a.txt : exist\r\n" + src + "/gone : NOT exist\r\n";
  ASSERT_GE(log.size(), tail.size());
  // Comparing the log's tail shows these are the last lines, so nothing was logged for the link.
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  EXPECT_FALSE(run.HasAdminProgram(W(src)));
  harness::WriteTextFile(src + "/ORDAWADM.EXE", "");
  // Only the presence of ORDAWADM.EXE in the folder matters; an empty file is enough.
  EXPECT_TRUE(run.HasAdminProgram(W(src)));
  CSourceLists lists;
  lists.m_files = {L"bin\\tool", L"a.txt"};
  StringList out;
  // Each entry is joined to the folder with '/' for '\', in list order.
  run.BuildSourceFileList(W(src), lists, out);
  EXPECT_EQ(out, (StringList{W(src + "/bin/tool"), W(src + "/a.txt")}));
}

}  // namespace AM_UNITY_ID
}  // namespace
