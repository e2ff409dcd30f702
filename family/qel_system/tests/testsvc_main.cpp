// A tiny service for the service tests. Runs until stopped and logs a line on each reload. A first
// argument picks a way of ending badly: "fail" returns without reporting STOPPED, "throw" throws from Run,
// "exit3" reports STOPPED with exit code 3.
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "family/qel_system/CNTService.h"

namespace {

class CTestService : public CNTService {
 public:
  CTestService() : CNTService(L"AMTESTSVC", L"Test Service") { m_nControlsAccepted = 5; }

  void Run(DWORD argc, LPTSTR* argv) override {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    ReportStatus(SERVICE_START_PENDING);
    if (mode == L"fail") return;
    if (mode == L"throw") throw std::runtime_error("test failure");
    ReportStatus(SERVICE_RUNNING);
    bool stopped;
    {
      // Bounded, so that a test that never stops the service leaves no process behind: 60 s, or
      // $AM_TESTSVC_SECONDS for tests that keep it running longer.
      const char* limit = std::getenv("AM_TESTSVC_SECONDS");
      const int seconds = limit != nullptr && std::atoi(limit) > 0 ? std::atoi(limit) : 60;
      std::unique_lock<std::mutex> hold(m_lock);
      stopped = m_stopped.wait_for(hold, std::chrono::seconds(seconds), [this] { return m_stop; });
    }
    ReportStatus(SERVICE_STOPPED, 0, !stopped ? 1460u : mode == L"exit3" ? 3u : 0u);
  }

  void Stop() override {
    ReportStatus(SERVICE_STOP_PENDING, 5000);
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
    m_stopped.notify_all();
  }

  void OnReloadConfiguration() override {
    AddToMessageLog(L"configuration reloaded", EVENTLOG_INFORMATION_TYPE, 0x40000109u);
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_stopped;
  bool m_stop = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  CTestService service;
  return service.RegisterService(argc, argv);
}
