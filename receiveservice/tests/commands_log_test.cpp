// The service-log entries of command lines and the basic commands, formatted from this module's message
// texts (a test bundle made of them under the test's installation root).
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogThread.h"
#include "platform/win/InstallRoot.h"
#include "receiveservice/amSMTP_Command.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The receive service's message table, copied into the test's installation root.
void InstallMessageBundle() {
  const std::string source = std::string(std::getenv("AM_SOURCE_DIR")) + "/resources/ORDARCV_res/messages.txt";
  const std::string texts = ReadAll(source);
  ASSERT_FALSE(texts.empty()) << source;
  const std::string folder = amwin::RootFolder("resources") + "/ORDARCV_res";
  ::mkdir(amwin::RootFolder("resources").c_str(), 0755);
  ::mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/messages.txt", std::ios::binary) << texts;
}

// Every log file of the object named `base`, read, or removed with `remove`.
std::string LogText(const std::string& base, bool remove = false) {
  std::string text;
  const std::string folder = amwin::RootFolder("log");
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind(base + "-", 0) != 0) continue;
      if (remove) {
        ::unlink((folder + "/" + name).c_str());
      } else if (name.size() > 4 && name.substr(name.size() - 4) == ".log") {
        text += ReadAll(folder + "/" + name);
      }
    }
    closedir(dir);
  }
  return text;
}

TEST(CommandLog, EntriesCarryTheSessionNumberAndTheirInserts) {
  ASSERT_NE(std::getenv("AM_SOURCE_DIR"), nullptr);
  InstallMessageBundle();
  LogText("commandlog", true);  // nothing of an earlier run counts
  CLogThread* log = CLogThread::Instance();
  log->AddLogObject(CLogInfo(0xFFFF, 1, L"commandlog"), L"ORDARCV");
  {
    sessiontest::OfflineSession session;
    session.Data().connectionId = 4711;
    session.Feed("NOOP\r\n");
    session.Feed("HELO client.example\r\n");
    session.Feed("RCPT TO:<a@b>\r\n");
    session.Feed("XYZZY now\r\n");
    session.Feed("HELP\r\n");
    session.Feed("RSET\r\n");
    CBufferEx<char> text("FROM<a@b>");
    amSMTP_Command::ParseKeywordArgument(text, "from", session.Data());
  }
  log->DeleteLogObjects();
  const std::string written = LogText("commandlog");
  const char* expected[] = {
      "R[4711] NOOP - NOOP",
      "R[4711] CMDNOOP Send 250",
      "R[4711] HELO: client.example",
      "R[4711] RECEIVE: Bad Sequence of commands - [HELO] -> [RCPT TO]",
      "R[4711] CMDERROR",
      "R[4711] COMMAND NOT SUPPORTED: ID 4194304",
      "R[4711] smtpSendHelp() Begin",
      "R[4711] smtpSendHelp() End",
      "R[4711] CMDRESET",
      "R[4711] SYNTAX ERROR String: FROM<a@b>  word: from",
  };
  for (const char* line : expected) EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

}  // namespace
