// The queue entry manager: concurrent hand-offs into one folder lose, duplicate and overwrite nothing;
// a hand-off across file systems is whole; folders and alerts follow their settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "family/kyr/amQueueEntryManager.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinSystem.h"
#include "tests/harness/UnityId.h"

namespace fs = std::filesystem;

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// Reads the whole file as bytes. A missing file reads as an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::wstring W(const fs::path& path) { return amwin::FromUtf8(path.string()); }

// Each test gets a fresh folder named after it. "incoming" is set as the folder of type 0.
class QueueEntryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::path(amwin::InstallRoot()) / "queuetest" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base_);
    queue_ = base_ / "incoming";
    fs::create_directories(queue_);
    manager_.SetQueues(W(queue_).c_str(), L"", L"");
  }

  fs::path base_;
  fs::path queue_;
  amQueueEntryManager manager_;
};

TEST_F(QueueEntryManagerTest, ConcurrentHandOffsArriveExactlyOnceWithTheirContent) {
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  // This file already has the name the first hand-off of am_0000 wants. It must survive unchanged.
  Write(queue_ / "am_0000.msg", "waiting for the rules service");  // a name the first hand-off wants
  struct Arrival {
    std::wstring name;
    std::wstring path;
    std::string content;
    bool ok;
  };
  std::vector<std::vector<Arrival>> arrivals(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const fs::path own = base_ / ("receive" + std::to_string(t));
      fs::create_directories(own);
      for (int i = 0; i < kEach; ++i) {
        // Socket handles repeat: sixteen names shared by all threads.
        char name[32];
        // i % 16 yields am_0000.tmp through am_000F.tmp, so every thread keeps handing off names
        // that others use too.
        std::snprintf(name, sizeof name, "am_%04X.tmp", i % 16);
        // The content names its thread and message, plus 0 to 6000 filler bytes. A wrong or
        // partial file therefore shows up in the comparison.
        const std::string content = "thread " + std::to_string(t) + " message " + std::to_string(i) +
                                    std::string(static_cast<size_t>(i % 7) * 1000, 'x');
        Write(own / name, content);
        Arrival a;
        a.content = content;
        // Type 0 moves into the incoming folder. The name and full path it was given are returned.
        a.ok = manager_.amMoveFile(W(own / name).c_str(), 0, a.name, a.path);
        arrivals[t].push_back(a);
      }
    });
  }
  for (std::thread& th : threads) th.join();

  std::set<std::wstring> names;
  for (const auto& list : arrivals) {
    for (const Arrival& a : list) {
      ASSERT_TRUE(a.ok);
      // No queue name is given out twice.
      EXPECT_TRUE(names.insert(a.name).second) << amwin::ToUtf8(a.name);
      EXPECT_EQ(a.path, W(queue_) + L"/" + a.name);
      EXPECT_EQ(a.name.substr(a.name.size() - 4), L".msg");
      // Every file holds exactly its own content, so no hand-off overwrote another.
      ASSERT_EQ(Read(amwin::ToUtf8(a.path)), a.content);
    }
  }
  EXPECT_EQ(Read(queue_ / "am_0000.msg"), "waiting for the rules service");
  size_t inQueue = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(queue_)) {
    EXPECT_TRUE(e.is_regular_file());
    ++inQueue;
  }
  // 8 × 200 = 1600 hand-offs plus the file already waiting. Nothing else, such as a temporary
  // copy, may remain.
  EXPECT_EQ(inQueue, static_cast<size_t>(kThreads * kEach) + 1);  // no temporaries left behind
  // Each source folder is empty, so every source was moved and none copied and left.
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(fs::is_empty(base_ / ("receive" + std::to_string(t))));
}

TEST_F(QueueEntryManagerTest, HandOffAcrossFileSystemsIsWhole) {
  // /dev/shm is on another file system, so the move cannot be a rename and must copy.
  const fs::path shm = fs::path("/dev/shm") / ("amq-" + std::to_string(getpid()));
  fs::create_directories(shm);
  // The destructor removes the /dev/shm folder even when an ASSERT below returns early.
  struct Cleanup {
    fs::path path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{shm};
  struct stat a{}, b{};
  ASSERT_EQ(stat(shm.c_str(), &a), 0);
  ASSERT_EQ(stat(queue_.c_str(), &b), 0);
  // The test is only meaningful when the two folders have different st_dev.
  ASSERT_NE(a.st_dev, b.st_dev) << "/dev/shm must be another file system than the test root";

  const std::string content(300000, 'm');
  Write(shm / "am_01F4.tmp", content);
  Write(queue_ / "am_01F4.msg", "earlier message");
  std::wstring name, path;
  ASSERT_TRUE(manager_.amMoveFile(W(shm / "am_01F4.tmp").c_str(), 0, name, path));
  // The taken name am_01F4.msg is answered with a suffix after "am_01F4_".
  EXPECT_NE(name, L"am_01F4.msg");
  EXPECT_EQ(name.substr(0, 8), L"am_01F4_");
  EXPECT_EQ(Read(amwin::ToUtf8(path)), content);
  EXPECT_EQ(Read(queue_ / "am_01F4.msg"), "earlier message");
  EXPECT_FALSE(fs::exists(shm / "am_01F4.tmp"));
  size_t inQueue = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(queue_)) {
    (void)e;
    ++inQueue;
  }
  EXPECT_EQ(inQueue, 2u);  // the copy's temporary name is gone
}

// A missing source, types outside 0–2 and an empty source all fail. The outputs are cleared, and
// the source that exists keeps its content.
TEST_F(QueueEntryManagerTest, FailedHandOffLeavesTheSourceAndSaysWhy) {
  struct Case {
    std::wstring source;
    int type;
    DWORD error;
  };
  Write(base_ / "keep.tmp", "keep");
  const Case cases[] = {
      {W(base_ / "missing.tmp"), 0, ERROR_FILE_NOT_FOUND},
      {W(base_ / "keep.tmp"), 3, ERROR_INVALID_PARAMETER},
      {W(base_ / "keep.tmp"), -1, ERROR_INVALID_PARAMETER},
      {L"", 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.source) + " type " + std::to_string(c.type));
    std::wstring name = L"stale", path = L"stale";
    EXPECT_FALSE(manager_.amMoveFile(c.source.c_str(), c.type, name, path));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_TRUE(name.empty() && path.empty());
  }
  EXPECT_EQ(Read(base_ / "keep.tmp"), "keep");

  // A queue folder that cannot be made: the source stays.
  Write(base_ / "blocker", "a file where the folder should be");
  // The queue folder would have to be made below a file, which cannot work.
  manager_.SetQueues((W(base_ / "blocker") + L"/in").c_str(), L"", L"");
  std::wstring name, path;
  EXPECT_FALSE(manager_.amMoveFile(W(base_ / "keep.tmp").c_str(), 0, name, path));
  EXPECT_EQ(Read(base_ / "keep.tmp"), "keep");
}

TEST_F(QueueEntryManagerTest, FoldersComeFromSetQueuesOrTheDefaults) {
  // Backslashes become "/" and the trailing slash is kept. Null and empty fall back to "processed"
  // and "work" under the queue root. Type 3 has no folder and gives "".
  manager_.SetQueues(L"/srv/q\\received\\", nullptr, L"");
  EXPECT_EQ(manager_.GetFolderPath(0), L"/srv/q/received/");
  const std::wstring queueRoot = amwin::FromUtf8(amwin::RootFolder("queue"));
  EXPECT_EQ(manager_.GetFolderPath(1), queueRoot + L"/processed/");
  EXPECT_EQ(manager_.GetFolderPath(2), queueRoot + L"/work/");
  EXPECT_EQ(manager_.GetFolderPath(3), L"");

  // A folder type's extension is what its files get.
  manager_.SetQueues(W(queue_).c_str(), L"", L"");
  // The extension of type 0 is used for moved files even while its alert is switched off.
  manager_.SetAlertThreshold(0, L"eml", 10, false);
  Write(base_ / "am_0001.tmp", "x");
  std::wstring name, path;
  ASSERT_TRUE(manager_.amMoveFile(W(base_ / "am_0001.tmp").c_str(), 0, name, path));
  EXPECT_EQ(name, L"am_0001.eml");
}

// Reads the tracer's log file, where the alert is written.
std::string TraceLog() { return Read(Tracer::GetInstance().GetFilePath()); }

TEST_F(QueueEntryManagerTest, AlertWhenPendingMessagesPassTheThreshold) {
  // %1 takes the host name, %2!d! the count and %3!d! the threshold.
  const wchar_t format[] =
      L"Receive Service on %1 has detected that it has %2!d!  messages pending to be processed and has exceeded "
      L"threshold level of %3!d! - please check the status of the Rules Service.";
  manager_.SetAlertThreshold(0, L".msg", 3, true);
  manager_.SetAlertLogFormat(format);
  // Only these three files count: the .tmp file, the hidden name and the folder named "folder.msg"
  // do not.
  for (int i = 0; i < 3; ++i) Write(queue_ / ("m" + std::to_string(i) + ".msg"), "x");
  Write(queue_ / "am_0001.tmp", "still being received");
  Write(queue_ / ".hidden.msg", "x");
  fs::create_directory(queue_ / "folder.msg");
  EXPECT_EQ(manager_.CheckThresholds(), 0);  // three is not more than three

  // The upper-case name counts, so the count becomes 4 and exceeds 3.
  Write(queue_ / "M3.MSG", "x");
  EXPECT_EQ(manager_.CheckThresholds(), 1);
  wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(host, &size));
  // The expected text carries the host and the numbers, including the double space that is in the
  // format.
  const std::string expected = "Receive Service on " + amwin::ToUtf8(host) +
                               " has detected that it has 4  messages pending to be processed and has exceeded "
                               "threshold level of 3 - please check";
  EXPECT_NE(TraceLog().find(expected), std::string::npos) << TraceLog();
  // Within the reminder period a second check writes nothing.
  EXPECT_EQ(manager_.CheckThresholds(), 0);  // said once, not every period

  manager_.InitThresholdAlert();  // a reload re-arms the alert
  EXPECT_EQ(manager_.CheckThresholds(), 1);

  // The count drops back to 3, which re-arms the alert, so the next rise to 4 alerts at once.
  fs::remove(queue_ / "M3.MSG");
  EXPECT_EQ(manager_.CheckThresholds(), 0);
  Write(queue_ / "m4.msg", "x");
  EXPECT_EQ(manager_.CheckThresholds(), 1);  // back over after dropping below: at once

  // Switched off and re-armed, it alerts no more.
  manager_.SetAlertThreshold(0, L".msg", 3, false);
  manager_.InitThresholdAlert();
  EXPECT_EQ(manager_.CheckThresholds(), 0);
}

TEST(QueueThresholdAlertTest, RemindsWhileOverAndAlertsAgainAfterDroppingBelow) {
  using namespace std::chrono;
  amQueueThresholdAlert alert;
  alert.Configure(L"msg", 10, true);
  EXPECT_EQ(alert.GetExtension(), L".msg");
  // The clock's epoch; only differences from it matter.
  const amQueueThresholdAlert::Clock::time_point t0{};
  struct Step {
    int64_t count;
    minutes at;
    bool due;
  };
  // Threshold 10: 10 is not over, 11 at minute 1 alerts, and minute 30 is inside the hour. Minute
  // 61 is 60 minutes on and reminds. Minute 62 is inside the new hour, 9 at minute 63 re-arms, and
  // 11 at minute 64 alerts at once.
  const Step steps[] = {
      {10, minutes(0), false}, {11, minutes(1), true},   {50, minutes(30), false},
      {50, minutes(61), true}, {12, minutes(62), false}, {9, minutes(63), false},
      {11, minutes(64), true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at.count());
    EXPECT_EQ(alert.IsAlertDue(s.count, t0 + s.at), s.due);
  }
  // Switching the alert off through Configure means no count is due, however large.
  alert.Configure(L".msg", 10, false);
  EXPECT_FALSE(alert.IsAlertDue(1000, t0 + hours(10)));
}

TEST_F(QueueEntryManagerTest, BackgroundCheckStartsOnceAndStops) {
  // A second Start while running still reports true.
  EXPECT_TRUE(manager_.Start());
  EXPECT_TRUE(manager_.Start());
  manager_.InitThresholdAlert();
  manager_.Stop();
  // Stopping twice is allowed.
  manager_.Stop();
  EXPECT_TRUE(manager_.Start());  // a stopped check can run again
  // GetInstance always returns the same object.
  EXPECT_EQ(amQueueEntryManager::GetInstance(), amQueueEntryManager::GetInstance());
}

}  // namespace AM_UNITY_ID
}  // namespace

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// The group-commit hand-off: one rename under the file's own name with the folder's extension (a folder
// made when missing, a taken name answered with a GUID suffix), made by the batch that takes the hand-off;
// `done` once, after the one sync that began after the rename and carries the data and the name; a failed
// sync takes the file away again.
class GroupHandOffTest : public QueueEntryManagerTest {
 protected:
  // Collects the done calls under a mutex, because the callback may run on the committer's thread.
  struct Outcome {
    std::mutex mutex;
    std::vector<bool> calls;
  };
  // Hands off into type 0 with a callback that records each synced flag. By default the asker does
  // not wait and passes no descriptor.
  bool HandOff(const fs::path& source, std::wstring& name, std::wstring& path, Outcome& outcome,
               bool askerMayWait = false, int handle = -1) {
    return manager_.HandOff(
        W(source).c_str(), 0, name, path,
        [&outcome](bool synced) {
          std::lock_guard<std::mutex> lock(outcome.mutex);
          outcome.calls.push_back(synced);
        },
        askerMayWait, handle);
  }
  // Returns a copy taken under the lock.
  static std::vector<bool> Calls(Outcome& outcome) {
    std::lock_guard<std::mutex> lock(outcome.mutex);
    return outcome.calls;
  }
  // Polls up to 500 × 10 ms, about five seconds, and returns an empty list if no call came.
  static std::vector<bool> WaitForCall(Outcome& outcome) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(outcome.mutex);
        if (!outcome.calls.empty()) return outcome.calls;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
};

TEST_F(GroupHandOffTest, RenamesOnceAndAnswersAfterTheSync) {
  const fs::path temporary = base_ / "tmp";
  fs::create_directories(temporary);
  const struct {
    const char* name;
    bool queueMissing;
    bool nameTaken;
  } cases[] = {{"oA.tmp", false, false}, {"oB.tmp", true, false}, {"oC.tmp", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.queueMissing) fs::remove_all(queue_);
    const std::string stem = fs::path(c.name).stem().string();
    if (c.nameTaken) Write(queue_ / (stem + ".msg"), "already queued");
    Write(temporary / c.name, std::string("message ") + c.name);
    // Holding the committer keeps it from syncing, so the test can see that nothing is answered or
    // published before the sync.
    manager_.GetCommitter().Hold(true);
    const uint64_t syncs = manager_.GetCommitter().GetSyncCount();
    Outcome outcome;
    std::wstring name, path;
    ASSERT_TRUE(HandOff(temporary / c.name, name, path, outcome));
    // The name must start with the stem plus ".msg", or with the stem plus "_" when the name was
    // taken.
    EXPECT_EQ(amwin::ToUtf8(name).rfind(stem + (c.nameTaken ? "_" : ".msg"), 0), 0u) << amwin::ToUtf8(name);
    // Gives a committer that did not hold time to act wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
      std::lock_guard<std::mutex> lock(outcome.mutex);
      EXPECT_TRUE(outcome.calls.empty()) << "answered before any sync";
    }
    // While held, the source is still in place and the queue name does not exist yet.
    EXPECT_TRUE(fs::exists(temporary / c.name)) << "published while the syncs were held";
    EXPECT_FALSE(fs::exists(amwin::ToUtf8(path))) << "published while the syncs were held";
    manager_.GetCommitter().Hold(false);
    // Exactly one answer, and it reports success.
    EXPECT_EQ(WaitForCall(outcome), std::vector<bool>{true});
    EXPECT_FALSE(fs::exists(temporary / c.name));
    EXPECT_EQ(Read(amwin::ToUtf8(path)), std::string("message ") + c.name);
    // One sync for the data and the name.
    EXPECT_EQ(manager_.GetCommitter().GetSyncCount(), syncs + 1);
  }
}

TEST_F(GroupHandOffTest, BatchesSmallAndLargeAreAllPublishedAfterTheirSyncs) {
  // A lone hand-off is synced by its own file's fsync, a batch of several by one sync of the file system;
  // both ways every file is published and answered once, after the one sync.
  for (size_t count : {amQueueCommitter::kSmallBatch, amQueueCommitter::kSmallBatch + 3}) {
    SCOPED_TRACE(count);
    manager_.GetCommitter().Hold(true);
    const uint64_t syncs = manager_.GetCommitter().GetSyncCount();
    // Sized at construction, because Outcome holds a mutex and cannot be moved.
    std::vector<Outcome> outcomes(count);
    std::vector<std::wstring> paths(count);
    for (size_t i = 0; i < count; ++i) {
      const fs::path source = base_ / ("oB" + std::to_string(count) + "_" + std::to_string(i) + ".tmp");
      Write(source, "batched " + std::to_string(i));
      std::wstring name;
      ASSERT_TRUE(HandOff(source, name, paths[i], outcomes[i]));
    }
    manager_.GetCommitter().Hold(false);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(WaitForCall(outcomes[i]), std::vector<bool>{true}) << i;
      EXPECT_EQ(Read(amwin::ToUtf8(paths[i])), "batched " + std::to_string(i));
    }
    // The whole batch costs one sync, for the data and the names together.
    EXPECT_EQ(manager_.GetCommitter().GetSyncCount(), syncs + 1) << "one batch: one sync for data and names";
  }
}

TEST_F(GroupHandOffTest, AskerThatMayWaitSyncsALoneHandOffItselfButNeverJumpsABatch) {
  amQueueCommitter& committer = manager_.GetCommitter();
  // Nothing else syncing: the file is synced and published, and the answer given, before HandOff returns.
  Write(base_ / "oL.tmp", "lone");
  uint64_t syncs = committer.GetSyncCount();
  Outcome lone;
  std::wstring name, path;
  // With nothing else pending, an asker that may wait is answered before HandOff returns.
  ASSERT_TRUE(HandOff(base_ / "oL.tmp", name, path, lone, true));
  EXPECT_EQ(Calls(lone), std::vector<bool>{true}) << "not answered within the hand-off";
  EXPECT_EQ(Read(amwin::ToUtf8(path)), "lone");
  EXPECT_EQ(committer.GetSyncCount(), syncs + 1) << "one sync for the data and the name";

  // A failed sync on the asker's thread takes the file away as the committer's thread does.
  Write(base_ / "oO.tmp", "not durable");
  // Failing syncs must give an answer of false and take away both the queue file and the source.
  committer.FailSyncs(true);
  Outcome failed;
  std::wstring failedName, failedPath;
  ASSERT_TRUE(HandOff(base_ / "oO.tmp", failedName, failedPath, failed, true));
  committer.FailSyncs(false);
  EXPECT_EQ(Calls(failed), std::vector<bool>{false});
  EXPECT_FALSE(fs::exists(amwin::ToUtf8(failedPath)));
  EXPECT_FALSE(fs::exists(base_ / "oO.tmp"));

  // A commit already waiting (held back): one that may wait joins its batch instead of syncing on its own,
  // and neither is published or answered while the syncs are held.
  Write(base_ / "oM.tmp", "first");
  Write(base_ / "oN.tmp", "second");
  // The first hand-off is waiting while syncs are held. The second, which may wait, joins it, so
  // two are waiting.
  committer.Hold(true);
  syncs = committer.GetSyncCount();
  Outcome first, second;
  std::wstring firstName, firstPath, secondName, secondPath;
  ASSERT_TRUE(HandOff(base_ / "oM.tmp", firstName, firstPath, first));
  ASSERT_TRUE(HandOff(base_ / "oN.tmp", secondName, secondPath, second, true));
  EXPECT_TRUE(Calls(second).empty()) << "answered while the syncs were held";
  EXPECT_EQ(committer.GetWaitingCount(), 2u);
  EXPECT_FALSE(fs::exists(amwin::ToUtf8(secondPath))) << "published while the syncs were held";
  committer.Hold(false);
  EXPECT_EQ(WaitForCall(first), std::vector<bool>{true});
  EXPECT_EQ(WaitForCall(second), std::vector<bool>{true});
  EXPECT_EQ(Read(amwin::ToUtf8(secondPath)), "second");
  EXPECT_EQ(committer.GetSyncCount(), syncs + 1) << "one batch for both";
}

// After a failed sync neither the source nor the queue file remains, and the queue is empty.
TEST_F(GroupHandOffTest, FailedSyncTakesTheFileOutOfTheQueue) {
  Write(base_ / "oD.tmp", "not durable");
  manager_.GetCommitter().FailSyncs(true);
  Outcome outcome;
  std::wstring name, path;
  ASSERT_TRUE(HandOff(base_ / "oD.tmp", name, path, outcome));
  EXPECT_EQ(WaitForCall(outcome), std::vector<bool>{false});
  manager_.GetCommitter().FailSyncs(false);
  EXPECT_FALSE(fs::exists(amwin::ToUtf8(path)));
  EXPECT_FALSE(fs::exists(base_ / "oD.tmp")) << "the message that could not be made durable stayed";
  EXPECT_TRUE(fs::is_empty(queue_));
}

TEST_F(GroupHandOffTest, GivenDescriptorIsSyncedThroughAndClosedWhateverTheOutcome) {
  // The asker's open file goes with the hand-off: closed once the commit is answered (synced or not), or at
  // once when the hand-off is refused (its file unlinked meanwhile).
  const struct {
    const char* name;
    bool failSync;
    bool unlinked;
  } cases[] = {{"oF1.tmp", false, false}, {"oF2.tmp", true, false}, {"oF3.tmp", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = base_ / c.name;
    Write(source, std::string("through ") + c.name);
    // The descriptor handed over with the file. It must be closed by the hand-off in every case.
    const int handle = ::open(source.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    if (c.unlinked) fs::remove(source);
    manager_.GetCommitter().FailSyncs(c.failSync);
    Outcome outcome;
    std::wstring name, path;
    const bool handedOff = HandOff(source, name, path, outcome, false, handle);
    // An unlinked source is refused, and its descriptor is closed at once.
    EXPECT_EQ(handedOff, !c.unlinked);
    if (handedOff) {
      EXPECT_EQ(WaitForCall(outcome), std::vector<bool>{!c.failSync});
    }
    manager_.GetCommitter().FailSyncs(false);
    // F_GETFD fails on a descriptor that is no longer open.
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1) << "the descriptor was left open";
    if (handedOff && !c.failSync) {
      EXPECT_EQ(Read(amwin::ToUtf8(path)), std::string("through ") + c.name);
    }
    if (c.unlinked) {
      // A refused unlinked source reports ERROR_FILE_NOT_FOUND.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
  }
}

TEST_F(GroupHandOffTest, MissingSourceIsRefusedWithoutAnAnswer) {
  Outcome outcome;
  std::wstring name, path;
  EXPECT_FALSE(HandOff(base_ / "none.tmp", name, path, outcome));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Waits a moment so that a late, wrong callback would be recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> lock(outcome.mutex);
  EXPECT_TRUE(outcome.calls.empty());
}

}  // namespace AM_UNITY_ID
}  // namespace
