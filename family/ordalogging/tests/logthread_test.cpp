// The log thread: masks asked before records are built, records landing as whole lines in the right log
// object's daily file, nothing lost or mixed under load, a full queue counted, and what stop leaves behind
// taken up again at the next start.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/CLogThread.h"
#include "family/ordalogging/tests/LogFixture.h"
#include "family/propstore/DataStore.h"
#include "platform/win/InstallRoot.h"

namespace {

class LogThreadTest : public LogFixture {
 protected:
  // Adds log objects (mask, enable, name) to `thread`.
  static void AddObjects(CLogThread& thread, std::initializer_list<CLogInfo*> infos) {
    for (CLogInfo* info : infos) {
      // Each info is deleted right after being added, so nothing the thread keeps may point into
      // it; "ORDARCV" is passed with every object.
      thread.AddLogObject(*info, L"ORDARCV");
      delete info;
    }
  }
  // Builds the daily file path as the thread names it, base-YYYYMMDD.log under the log folder,
  // from the UTC date of when, which matches local time since the fixture pins TZ to UTC.
  std::vector<std::string> LinesOf(const std::string& base, time_t when) {
    struct tm parts {};
    gmtime_r(&when, &parts);
    char date[16];
    strftime(date, sizeof date, "%Y%m%d", &parts);
    return ReadLines(logFolder_ + "/" + base + "-" + date + ".log");
  }
};

TEST_F(LogThreadTest, CheckMaskAsksEnabledObjectsOnly) {
  CLogThread thread(logFolder_);
  EXPECT_EQ(thread.CheckMask(0xFFFFFFFFu), 0) << "no log objects";
  AddObjects(thread, {new CLogInfo(0x18, 1, L"text"), new CLogInfo(0x0F, 0, L"off"),
                      new CLogInfo(0x10000000, 1, L"receive")});
  struct Case {
    UINT category;
    bool taken;
  } cases[] = {
      {0x08, true}, {0x10, true}, {0x17, true}, {0x07, false}, {0x04, false}, {0x24, false},
      {0x10000000, true}, {0x04000000, false}, {0, false},
  };
  // A category is taken when it shares any bit with the mask of an enabled object: 0x17 & 0x18
  // gives 0x10, so it is taken, while 0x07 and 0x24 share bits only with the disabled 0x0F object,
  // and 0 is never taken.
  for (const Case& c : cases) EXPECT_EQ(thread.CheckMask(c.category) != 0, c.taken) << std::hex << c.category;

  // Objects are indexed in the order they were added; enabling object 1 makes its 0x04 bit count.
  EXPECT_TRUE(thread.SetLogObjectEnable(1, 1));
  EXPECT_NE(thread.CheckMask(0x04), 0);
  // 0x0F & ~7 is 0x08, so the 0x04 bit is gone and GetMask reads back 0x08.
  EXPECT_TRUE(thread.SetLogObjectMask(1, 0x0F & ~7));
  EXPECT_EQ(thread.CheckMask(0x04), 0);
  EXPECT_EQ(thread.GetLogObject(1)->GetMask(), 0x08u);
  EXPECT_TRUE(thread.SetLogObjectEnable(0, 0));
  EXPECT_EQ(thread.CheckMask(0x10), 0);

  // Index 3 is past the three objects and -1 is before them; both are refused.
  EXPECT_FALSE(thread.SetLogObjectEnable(3, 1));
  EXPECT_FALSE(thread.SetLogObjectMask(-1, 1));
}

TEST_F(LogThreadTest, ARejectedCategoryBuildsNoRecord) {
  HMODULE module = LoadMessages("0x40000098 Receive service paused\\r\\n\n");
  CLogThread thread(logFolder_);
  AddObjects(thread, {new CLogInfo(0x08, 1, L"system"), new CLogInfo(0x20, 0, L"disabled")});

  // GetBuiltCount counts records constructed; it staying the same shows that a rejected category
  // is turned away before any record is built.
  const uint64_t before = CLogMessage::GetBuiltCount();
  thread.LogResourceMessage(module, 0x20, 2, 0x40000098u);  // only the disabled object has the bit
  thread.LogResourceMessage(module, 0x04, 2, 0x40000098u);  // no object has the bit
  EXPECT_EQ(CLogMessage::GetBuiltCount(), before);

  // 0x0F & 0x08 is taken by "system" only; Flush writes the queue even though the thread was never
  // started.
  thread.LogResourceMessage(module, 0x0F, 2, 0x40000098u);
  EXPECT_EQ(CLogMessage::GetBuiltCount(), before + 1);
  thread.Flush();
  const auto lines = LinesOf("system", time(nullptr));
  ASSERT_EQ(lines.size(), 1u);
  // Field 4 is the text: the fields are timestamp, severity, level, id and text.
  EXPECT_EQ(Split(lines[0])[4], "Receive service paused");
  // rfind at position 0 tests whether a name starts with "disabled", so no file may exist for the
  // disabled object.
  for (const auto& entry : std::filesystem::directory_iterator(logFolder_)) {
    EXPECT_EQ(entry.path().filename().string().rfind("disabled", 0), std::string::npos) << entry.path();
  }
}

TEST_F(LogThreadTest, MessageTableTextWithInsertsLandsInTheLogObjectsThatTakeIt) {
  HMODULE module = LoadMessages(
      "0x40000060 R[%1!d!] HELO: %2\\r\\n\n"
      "0x80000120 R[%1!d!] Incomplete SMTP session from host: %2 [%3]\\r\\n\n");
  CLogThread thread(logFolder_);
  // The name with a folder and .log gives the file base "Connection"; 0x17 & 0x10 goes there, 0x24
  // & 0x20 to "System", and 0x01 to neither.
  AddObjects(thread, {new CLogInfo(0x10, 1, L"C:\\Logs\\Connection.log"), new CLogInfo(0x20, 1, L"System")});
  ASSERT_TRUE(thread.Start());
  const time_t when = At(2026, 5, 1, 12, 30, 15);
  auto* helo = new CLogMessage(0x17, module, 3, 0x40000060u, 17, L"mx.example.org");
  helo->SetTime(when);
  thread.LogMessage(helo);
  auto* incomplete = new CLogMessage(0x24, module, 2, 0x80000120u, 17, L"mx.example.org", L"192.0.2.4");
  incomplete->SetTime(when);
  thread.LogMessage(incomplete);
  auto* nobody = new CLogMessage(0x01, module, 3, 0x40000060u, 1, L"x");  // no object takes it
  thread.LogMessage(nobody);
  // Stop after Start leaves everything queued written, which the reads below rely on.
  thread.Stop();

  EXPECT_EQ(LinesOf("Connection", when),
            (std::vector<std::string>{"2026-05-01 12:30:15\tINFO\t3\t0x40000060\tR[17] HELO: mx.example.org"}));
  EXPECT_EQ(LinesOf("System", when),
            (std::vector<std::string>{"2026-05-01 12:30:15\tWARNING\t2\t0x80000120\tR[17] Incomplete SMTP "
                                      "session from host: mx.example.org [192.0.2.4]"}));
}

TEST_F(LogThreadTest, StructuredRecordsGoByTheirCategory) {
  CLogThread thread(logFolder_);
  AddObjects(thread, {new CLogInfo(CLogMessage::kDeniedConnectionCategory, 1, L"denied"),
                      new CLogInfo(CLogMessage::kReceiveLogCategory, 1, L"received")});
  const time_t when = At(2026, 5, 1, 8, 0, 0);
  auto* denied = new CLogMessage::denied_connection(L"192.0.2.9", 5, FALSE, L"421 busy", 1);
  denied->SetTime(when);
  thread.LogMessage(denied);
  auto* received = new CLogMessage::receive_log_entry;
  received->m_messageId = L"{ID}";
  received->SetTime(when);
  thread.LogMessage(received);
  thread.Flush();
  EXPECT_EQ(LinesOf("denied", when),
            (std::vector<std::string>{"2026-05-01 08:00:00\tDENIED\t192.0.2.9\t5\t0\t1\t421 busy"}));
  EXPECT_EQ(LinesOf("received", when),
            (std::vector<std::string>{"2026-05-01 08:00:00\tRECEIVED\t{ID}\t\t\t\t0\t0\t\t0\t0"}));
}

TEST_F(LogThreadTest, EightThreadsLoseNothingAndMixNothing) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 10000;
  HMODULE module = LoadMessages("0x40000070 T[%1!d!] record %2!d! of a fairly long line to make writes large\n");
  CLogThread thread(logFolder_);
  // Both objects take 0x10, so every record goes into two files.
  AddObjects(thread, {new CLogInfo(0x10, 1, L"load"), new CLogInfo(0x10, 1, L"copy")});
  ASSERT_TRUE(thread.Start());
  const time_t when = At(2026, 5, 2, 10, 0, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value since the loop changes it; the rest by reference, which holds because
    // every worker is joined below.
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRecords; ++i) {
        auto* message = new CLogMessage(0x10, module, 3, 0x40000070u, t, i);
        message->SetTime(when);
        thread.LogMessage(message);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  thread.Stop();

  for (const char* base : {"load", "copy"}) {
    const auto lines = LinesOf(base, when);
    // 8 × 10000 = 80000 lines in each file means none was lost.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords)) << base;
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
      int t = -1;
      int i = -1;
      char tail[64] = {};
      // sscanf returns 3 only if the fixed prefix matches exactly and the tail was read, with %63
      // keeping it inside 64 bytes, so a line mixed with another fails here.
      ASSERT_EQ(sscanf(line.c_str(), "2026-05-02 10:00:00\tINFO\t3\t0x40000070\tT[%d] record %d of a %63[^\n]", &t,
                       &i, tail),
                3)
          << line;
      ASSERT_STREQ(tail, "fairly long line to make writes large") << line;
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      // next[t] is the number expected next from producer t, so each producer's records must keep
      // their order within the file.
      ASSERT_EQ(i, next[t]) << "thread " << t << " out of order in " << base;
      ++next[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRecords) << "thread " << t;
  }
  EXPECT_EQ(thread.GetLogObject(0)->GetDroppedCount(), 0u);
}

TEST_F(LogThreadTest, AFullQueueDropsTheNewestAndSaysHowMany) {
  HMODULE module = LoadMessages("0x40000001 record %1!d!\n");
  // The second argument caps the queue at 3 records.
  CLogThread thread(logFolder_, 3);  // not started: nothing drains the queue
  AddObjects(thread, {new CLogInfo(1, 1, L"small")});
  const time_t when = At(2026, 5, 3, 9, 0, 0);
  for (int i = 0; i < 5; ++i) {
    auto* message = new CLogMessage(1, module, 2, 0x40000001u, i);
    message->SetTime(when);
    thread.LogMessage(message);
  }
  // Five records into three places: the two newest, 3 and 4, are dropped and counted.
  EXPECT_EQ(thread.GetLogObject(0)->GetDroppedCount(), 2u);
  thread.Flush();
  const auto lines = LinesOf("small", when);
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Split(lines[i])[4], "record " + std::to_string(i));
  const auto dropped = Split(lines[3]);
  // After the three kept records comes one line of three fields: the timestamp, DROPPED and the
  // count.
  ASSERT_EQ(dropped.size(), 3u) << lines[3];
  EXPECT_EQ(dropped[1], "DROPPED");
  EXPECT_EQ(dropped[2], "2");

  // The count is reported once; the queue takes records again.
  auto* later = new CLogMessage(1, module, 2, 0x40000001u, 9);
  later->SetTime(when);
  thread.LogMessage(later);
  thread.Flush();
  const auto after = LinesOf("small", when);
  // Only one more line: the count was written once and reset, and the flushed queue took the new
  // record.
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(Split(after[4])[4], "record 9");
}

TEST_F(LogThreadTest, RecordsGoToTheFileOfTheirDay) {
  HMODULE module = LoadMessages("0x40000001 record %1!d!\n");
  CLogThread thread(logFolder_);
  AddObjects(thread, {new CLogInfo(1, 1, L"daily")});
  const time_t times[] = {At(2026, 5, 1, 23, 59, 58), At(2026, 5, 1, 23, 59, 59), At(2026, 5, 2, 0, 0, 0),
                          At(2026, 5, 1, 23, 59, 59), At(2026, 5, 3, 0, 0, 1)};
  for (int i = 0; i < 5; ++i) {
    auto* message = new CLogMessage(1, module, 2, 0x40000001u, i);
    message->SetTime(times[i]);
    thread.LogMessage(message);
  }
  thread.Flush();
  const std::map<std::string, std::vector<std::string>> expected = {
      {"daily-20260501.log", {"record 0", "record 1", "record 3"}},
      {"daily-20260502.log", {"record 2"}},
      {"daily-20260503.log", {"record 4"}},
  };
  for (const auto& [file, texts] : expected) {
    const auto lines = ReadLines(logFolder_ + "/" + file);
    ASSERT_EQ(lines.size(), texts.size()) << file;
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(Split(lines[i])[4], texts[i]) << file;
  }
  EXPECT_EQ(Split(ReadLines(logFolder_ + "/daily-20260502.log")[0])[0], "2026-05-02 00:00:00");
}

TEST_F(LogThreadTest, StopKeepsWhatTheDiskRefusedForTheNextStart) {
  HMODULE module = LoadMessages("0x40000001 record %1!d!\n");
  const time_t when = At(2026, 5, 4, 7, 0, 0);
  const std::string blocked = logFolder_ + "/kept-20260504.log";
  {
    CLogThread thread(logFolder_);
    AddObjects(thread, {new CLogInfo(1, 1, L"kept")});
    // A folder in place of the day's file makes opening it fail, so the records stay queued.
    std::filesystem::create_directories(blocked);  // the log file cannot be opened
    for (int i = 0; i < 3; ++i) {
      auto* message = new CLogMessage(1, module, 2, 0x40000001u, i);
      message->SetTime(when);
      thread.LogMessage(message);
    }
    // SerializeLogObjects saves what is still queued into a state file named after the file base,
    // kept.bin.
    EXPECT_TRUE(thread.SerializeLogObjects());
    thread.DeleteLogObjects();
  }
  ASSERT_TRUE(std::filesystem::exists(logFolder_ + "/kept.bin"));
  std::filesystem::remove(blocked);

  // Adding an object of the same name to a new thread picks up kept.bin with no Start or Flush:
  // the three lines are written and the state file removed.
  CLogThread thread(logFolder_);
  AddObjects(thread, {new CLogInfo(1, 1, L"kept")});
  const auto lines = LinesOf("kept", when);
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i], "2026-05-04 07:00:00\tINFO\t2\t0x40000001\trecord " + std::to_string(i));
  }
  EXPECT_FALSE(std::filesystem::exists(logFolder_ + "/kept.bin"));
}

TEST_F(LogThreadTest, SerializeWritesWhatIsQueuedAndAStateFileWithoutLines) {
  HMODULE module = LoadMessages("0x40000001 record %1!d!\n");
  const time_t when = At(2026, 5, 5, 7, 0, 0);
  {
    CLogThread thread(logFolder_);
    AddObjects(thread, {new CLogInfo(1, 1, L"state")});
    auto* message = new CLogMessage(1, module, 2, 0x40000001u, 1);
    message->SetTime(when);
    thread.LogMessage(message);
    // SerializeLogToBinFile writes the queued record to the day's file and also writes state.bin;
    // since the line is already on disk, the state must not carry it again.
    EXPECT_TRUE(thread.GetLogObject(0)->SerializeLogToBinFile());
    EXPECT_EQ(LinesOf("state", when).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(logFolder_ + "/state.bin"));
  }
  CLogThread thread(logFolder_);
  AddObjects(thread, {new CLogInfo(1, 1, L"state")});
  EXPECT_EQ(LinesOf("state", when).size(), 1u) << "nothing replayed twice";
  EXPECT_FALSE(std::filesystem::exists(logFolder_ + "/state.bin"));
}

TEST_F(LogThreadTest, AnUnreadableStateFileIsSetAside) {
  std::filesystem::create_directories(logFolder_);
  std::ofstream(logFolder_ + "/bad.bin", std::ios::binary) << "not a log state file";
  CLogThread thread(logFolder_);
  AddObjects(thread, {new CLogInfo(1, 1, L"bad")});
  // The unreadable file does not stop the object being added; it is renamed with .bad appended
  // instead of being read.
  EXPECT_EQ(thread.GetLogObjectCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(logFolder_ + "/bad.bin"));
  EXPECT_TRUE(std::filesystem::exists(logFolder_ + "/bad.bin.bad"));
}

TEST_F(LogThreadTest, CreateLogObjectsReadsTheServiceNode) {
  CLogThread thread(logFolder_);
  DataStore full;
  ASSERT_TRUE(full.AddData(L"Enable", 1));
  ASSERT_TRUE(full.AddData(L"LogMask", 0x3C00003A));
  ASSERT_TRUE(full.AddData(L"LogName", L"C:\\Program Files\\Corvane\\Logs\\ReceiveLog.log"));
  DataStore empty;
  DataStore wrongTypes;
  ASSERT_TRUE(wrongTypes.AddData(L"Enable", L"yes"));
  ASSERT_TRUE(wrongTypes.AddData(L"LogName", 5));

  // A null store is refused and adds no object, which is why three objects remain from the other
  // calls.
  EXPECT_FALSE(thread.CreateLogObjects(nullptr, L"ORDARCV", nullptr));
  EXPECT_TRUE(thread.CreateLogObjects(&full, L"ORDARCV", nullptr));
  // A store without these keys, or with values of other types, still adds an object, with enable
  // 0, mask 0 and an empty name.
  EXPECT_TRUE(thread.CreateLogObjects(&empty, L"ORDARCV", nullptr));
  EXPECT_TRUE(thread.CreateLogObjects(&wrongTypes, L"ORDARCV", nullptr));
  ASSERT_EQ(thread.GetLogObjectCount(), 3);

  struct Expected {
    int enable;
    UINT mask;
    const wchar_t* name;
    const char* base;
  } expected[] = {
      {1, 0x3C00003A, L"C:\\Program Files\\Corvane\\Logs\\ReceiveLog.log", "ReceiveLog"},
      {0, 0, L"", "ORDARCV-2"},
      {0, 0, L"", "ORDARCV-3"},
  };
  // An empty name falls back to "ORDARCV-" and the object's position counted from 1, so the second
  // object is ORDARCV-2 and the third ORDARCV-3.
  for (int n = 0; n < 3; ++n) {
    const CLogObject* object = thread.GetLogObject(n);
    EXPECT_EQ(object->GetEnable(), expected[n].enable) << n;
    EXPECT_EQ(object->GetMask(), expected[n].mask) << n;
    EXPECT_EQ(std::wstring(object->GetName().GetString()), expected[n].name) << n;
    EXPECT_EQ(object->GetFileBase(), expected[n].base) << n;
  }
  // 0x3C00003A & 0x20 is 0x20 and its 0x04 bit is clear; the two other objects are disabled with
  // mask 0.
  EXPECT_NE(thread.CheckMask(0x20), 0);
  EXPECT_EQ(thread.CheckMask(0x04), 0);

  thread.DeleteLogObjects();
  EXPECT_EQ(thread.GetLogObjectCount(), 0);
  EXPECT_EQ(thread.GetLogObject(0), nullptr);
  EXPECT_EQ(thread.CheckMask(0x20), 0);
}

TEST_F(LogThreadTest, TheProcessLogThreadWritesUnderTheInstallationsLogFolder) {
  HMODULE module = LoadMessages("0x40000099 Receive service resumed\\r\\n\n");
  // Instance returns the same running thread on each call, writing under the install root's log
  // folder rather than the fixture's, so the test removes its object at the end.
  CLogThread* thread = CLogThread::Instance();
  ASSERT_EQ(thread, CLogThread::Instance());
  ASSERT_EQ(thread->GetLogFolder(), amwin::RootFolder("log"));
  ASSERT_TRUE(thread->IsRunning());
  thread->AddLogObject(CLogInfo(0x08, 1, L"instance"), L"ORDARCV");
  const time_t before = time(nullptr);
  thread->LogResourceMessage(module, 0x0F, 2, 0x40000099u);
  const time_t after = time(nullptr);
  // The file is read right after DeleteLogObjects without Flush, so the record is expected on disk
  // by then.
  thread->DeleteLogObjects();
  // The day's file of the record, whichever side of midnight it was made on.
  std::vector<std::string> lines;
  // before and after bracket the record's time; if they differ it may fall on either day, so both
  // files are read, and equal times stop after one read so no line is counted twice.
  for (time_t when : {before, after}) {
    struct tm parts {};
    gmtime_r(&when, &parts);
    char date[16];
    strftime(date, sizeof date, "%Y%m%d", &parts);
    const auto day = ReadLines(amwin::RootFolder("log") + "/instance-" + date + ".log");
    lines.insert(lines.end(), day.begin(), day.end());
    if (before == after) break;
  }
  ASSERT_FALSE(lines.empty());
  // back() takes the newest line, since the file in the installation's folder may already hold
  // lines from earlier runs.
  EXPECT_EQ(Split(lines.back())[4], "Receive service resumed");
}

}  // namespace
