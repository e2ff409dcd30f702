// What the receive policy's tests share: the service log read back as records (message id and text, through
// the real log thread and the policy's own message table), a clock the test sets, a resolver and a
// blacklist checker that answer from tables, configuration shorthands and registry switches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "family/amdns/DNSResolverInterface.h"
#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogObject.h"
#include "family/ordalogging/CLogThread.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "family/sysconfig/ReceiveServiceConfig.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "receivepolicy/Clock.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/DNSBlackListCheckerInterface.h"

namespace policytest {

struct LogRecord {
  DWORD id = 0;
  std::wstring text;  // the formatted entry without its line end
};

// The service log as the policy writes it: the InboundGate_res bundle of the source tree is put into this
// test's installation root, and one log object of the process's log thread takes every category.
class LogRecorder {
 public:
  static LogRecorder& instance() {
    static LogRecorder recorder;
    return recorder;
  }

  // Forgets what was written so far.
  void clear() { take(); }

  // The records written since the last call.
  std::vector<LogRecord> take() {
    CLogThread::Instance()->Flush();
    std::vector<std::string> lines = readAllLines();
    std::vector<LogRecord> records;
    for (size_t i = m_consumed; i < lines.size(); ++i) {
      LogRecord record;
      if (parse(lines[i], record)) records.push_back(record);
    }
    m_consumed = lines.size();
    return records;
  }

  std::vector<DWORD> takeIds() {
    std::vector<DWORD> ids;
    for (const LogRecord& record : take()) ids.push_back(record.id);
    return ids;
  }

 private:
  LogRecorder() {
    const char* source = std::getenv("AM_SOURCE_DIR");
    EXPECT_NE(source, nullptr) << "AM_SOURCE_DIR names the checkout";
    const std::filesystem::path bundle = std::filesystem::path(amwin::RootFolder("resources")) / "InboundGate_res";
    std::filesystem::remove_all(bundle);
    std::filesystem::copy(std::filesystem::path(source != nullptr ? source : ".") / "resources" / "InboundGate_res",
                          bundle, std::filesystem::copy_options::recursive);
    CLogThread* logThread = CLogThread::Instance();
    const int number = logThread->AddLogObject(CLogInfo(0x7FFFFFFF, 1, L"PolicyTest"), L"InboundGate");
    m_base = logThread->GetLogObject(number)->GetFileBase();
    m_folder = logThread->GetLogFolder();
    take();
  }

  // Every daily file of the object, oldest first, so a test running over midnight loses nothing.
  std::vector<std::string> readAllLines() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(m_base + "-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log") {
        files.push_back(entry.path().string());
      }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const std::string& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::string line;
      while (std::getline(in, line)) lines.push_back(line);
    }
    return lines;
  }

  // "<time>\t<severity word>\t<severity>\t0x<id>\t<text>"
  static bool parse(const std::string& line, LogRecord& record) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (fields.size() < 5 || fields[3].rfind("0x", 0) != 0) return false;
    record.id = static_cast<DWORD>(std::stoul(fields[3], nullptr, 16));
    std::string text = fields[4];
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, "\\r\\n") == 0) text.resize(text.size() - 4);
    record.text = amwin::FromUtf8(text);
    return true;
  }

  std::string m_base;
  std::string m_folder;
  size_t m_consumed = 0;
};

// A clock that shows what the test put into `now`.
class ManualClock : public Clock {
 public:
  explicit ManualClock(const int64_t* now) : m_now(now) {}
  int64_t getTime() const override { return *m_now; }

 private:
  const int64_t* m_now;
};

// PTR names from a table; an IP not in it has no record.
class TableResolver : public amdns::DNSResolverInterface {
 public:
  std::map<std::wstring, std::wstring> names;
  int ptrLookups = 0;

  amdns::DnsLookupStatus lookupPTR(const std::wstring& ip, std::wstring& name) override {
    ++ptrLookups;
    const auto it = names.find(ip);
    name = it == names.end() ? std::wstring() : it->second;
    return it == names.end() ? amdns::DnsLookupStatus::NotFound : amdns::DnsLookupStatus::Found;
  }
  amdns::DnsLookupStatus lookupAddresses(const std::wstring&, std::vector<std::wstring>& addresses) override {
    addresses.clear();
    return amdns::DnsLookupStatus::NotFound;
  }
};

// Blacklist verdicts from a table; remembers which IPs were asked.
class TableChecker : public DNSBlackListCheckerInterface {
 public:
  struct Listing {
    RBLBlockState state;
    std::wstring zone;
  };
  std::map<std::wstring, Listing> listings;

  RBLBlockState getBlockState(const std::wstring& ip, const std::wstring&, std::wstring& zone) const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    asked.push_back(ip);
    const auto it = listings.find(ip);
    if (it == listings.end() || it->second.state == RBL_NOT_LISTED) return RBL_NOT_LISTED;
    zone = it->second.zone;
    return it->second.state;
  }
  void setConfig(const ReceiveServiceConfig*) override {}
  void reset() override {}

  mutable std::vector<std::wstring> asked;

 private:
  mutable std::mutex m_mutex;
};

inline MailRelay relay(const std::wstring& range, MailRelay::RelayType type, bool trusted, bool requireSSL = false) {
  return MailRelay(IPAddressRange(range), L"relay-" + range, type, requireSSL, trusted);
}

// The receive service's registry switches that the classification reads.
inline void setSMTPSwitch(const wchar_t* name, bool on) {
  RegistryKey key(qelreg::kSMTPSection);
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(key.setDWORDValue(name, on ? 1 : 0));
}

// Every test starts with no per-IP records, no connection counts, default switches and an empty log.
class PolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectionGuard::blat();
    setSMTPSwitch(L"TrueSourceDisabled", false);
    setSMTPSwitch(L"OpenRelayForceConnectionMgmt", false);
    LogRecorder::instance().clear();
  }
  void TearDown() override { ConnectionGuard::blat(); }

  std::vector<DWORD> loggedIds() { return LogRecorder::instance().takeIds(); }
  std::vector<LogRecord> logged() { return LogRecorder::instance().take(); }
};

}  // namespace policytest
