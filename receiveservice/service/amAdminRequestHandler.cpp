// The admin request pipe of the receive service.
#include "receiveservice/service/amAdminRequestHandler.h"

#include <cstdio>
#include <mutex>

#include "Common/amACEFramework/amAsyncSocketConnection.h"
#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogInfoList.h"
#include "family/ordalogging/CLogThread.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "family/qel_system/CNTService.h"
#include "family/qelplatform/Tracer.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/service/amReceiveServiceControlThread.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// Process-wide by nature: requests from every pipe connection are carried out one at a time.
std::mutex g_RequestLock;

// A missing key, a null value or a failed read all give 0. No request code is 0, so such a request
// falls through to the default case.
int ReadInt(DataStore& store, const wchar_t* key) {
  IDataStoreData* value = nullptr;
  if (!store.GetData(key, value) || value == nullptr) return 0;
  POSITION pos = nullptr;
  int result = 0;
  return value->GetInt(pos, result) > 0 ? result : 0;
}

// Formats a counter kept as a double into at most 64 wide characters. "%.0f" turns 1234567.0 into
// "1234567", and "%.3f" turns 2.5 into "2.500".
std::wstring Number(const wchar_t* format, double value) {
  wchar_t text[64];
  swprintf(text, 64, format, value);
  return text;
}

}  // namespace

amAdminRequestHandler::amAdminRequestHandler() : m_pParent(nullptr) {}

amAdminRequestHandler::~amAdminRequestHandler() { Close(); }

// The handler is registered with the pipe factory before the parent is checked. The result is true
// only when the pipe was created and is listening.
bool amAdminRequestHandler::Init(amReceiveServiceControlThread* pParent) {
  if (!m_PipeLogicFactory.RegisterRequestHandler(this)) return false;
  if (pParent == nullptr) {
    Tracer::TraceError("ASSERT(%s) false at %s:%d", "pParent", ".\\amAdminRequestHandler", 162);
    return false;
  }
  m_pParent = pParent;
  return m_Pipe.CreatePipeAndListen(kPipeName, &m_PipeLogicFactory, 2) != 0;
}

bool amAdminRequestHandler::Close() { return m_Pipe.ClosePipeAndStopListen() != 0; }

// Negative input counts as 0. For example, 273906 seconds gives 3 days, 4 hours (from 14706), 5
// minutes and 6 seconds (from 306), shown as "3 days, 04:05:06".
std::wstring amAdminRequestHandler::FormatUpTime(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  wchar_t text[64];
  swprintf(text, 64, L"%lld days, %02d:%02d:%02d", static_cast<long long>(seconds / 86400),
           static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

bool amAdminRequestHandler::ProcessRequest(DataStore& request, DataStore& response) {
  Tracer::TraceLocation("**** PROCESS ADMIN REQUEST ****\n");
  // The lock is held for the whole request, including a Stop, so a second pipe connection waits
  // until this one finishes.
  std::lock_guard lock(g_RequestLock);
  Tracer::TraceLocation("**** PROCESS ADMIN REQUEST start****\n");
  // Before Init has stored a parent, every request fails.
  if (m_pParent == nullptr) return false;
  int type = ReadInt(request, L"RequestType");
  int service = ReadInt(request, L"Service");
  switch (type) {
    case kStatistics:
      DoStatistics(response, service);
      break;
    // Both sets of counters are reset, and the response record is left empty.
    case kResetStatistics:
      amAsyncSocketConnection::ResetStatistics();
      amSMTP_CommandParser::ResetStatistics();
      break;
    case kPause:
      m_pParent->Pause();
      DoAdminResponse(response, kPause, service, 1);
      LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_SERVICE_PAUSED);
      Tracer::TraceLocation("Paused\n");
      break;
    case kResume:
      m_pParent->Resume();
      DoAdminResponse(response, kResume, service, 1);
      LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_SERVICE_RESUMED);
      Tracer::TraceLocation("Resumed\n");
      break;
    case kPausedState:
      DoAdminResponse(response, kPausedState, service, m_pParent->IsPaused() ? 1 : 0);
      break;
    // The stop goes to whichever service object is running. No answer record is written.
    case kStopService:
      if (CNTService* running = CNTService::AfxGetService()) running->Stop();
      break;
    case kReloadConfig:
      DoReload();
      break;
    case kLogSettings:
      DoLogSettings(request);
      break;
    default:
      break;
  }
  Tracer::TraceLocation("**** PROCESS ADMIN REQUEST finish****\n");
  // Unknown request types are also answered with true and an empty response.
  return true;
}

// The counters are sent as text formatted from doubles, so large totals are not squeezed into an
// int. ActiveThreads is truncated to an int. The statistics go into a nested data store handed to
// DoAdminResponse.
void amAdminRequestHandler::DoStatistics(DataStore& response, int service) {
  int64_t upTime = 0;
  m_pParent->GetUpTime(upTime);
  double active = 0.0, total = 0.0, denied = 0.0, accepted = 0.0;
  amAsyncSocketConnection::GetStatistics(active, total, denied, accepted);
  double messages = 0.0, megabytes = 0.0;
  amSMTP_CommandParser::GetStatistics(messages, megabytes);
  auto* stats = new DataStore();
  stats->AddData(L"UpTime", FormatUpTime(upTime).c_str());
  stats->AddData(L"ActiveThreads", static_cast<int>(active));
  stats->AddData(L"Paused", m_pParent->IsPaused() ? 1 : 0);
  stats->AddData(L"TotalConnections", Number(L"%.0f", total).c_str());
  stats->AddData(L"DeniedConnections", Number(L"%.0f", denied).c_str());
  stats->AddData(L"TotalMessages", Number(L"%.0f", messages).c_str());
  stats->AddData(L"TotalMB", Number(L"%.3f", megabytes).c_str());
  DoAdminResponse(response, kStatistics, service, stats);
}

void amAdminRequestHandler::DoReload() {
  m_pParent->ReloadConfiguration();
}

// Entry n of the list sets log object n, so the console's order must match the log thread's. A
// missing Param or a value that is not a CLogInfoList is ignored.
void amAdminRequestHandler::DoLogSettings(DataStore& request) {
  IDataStoreData* value = nullptr;
  if (!request.GetData(L"Param", value) || value == nullptr) return;
  POSITION pos = nullptr;
  CObject* object = nullptr;
  if (value->GetObject(pos, RUNTIME_CLASS(CLogInfoList), object) <= 0 || object == nullptr) return;
  auto* list = static_cast<CLogInfoList*>(object);
  CLogThread* logThread = CLogThread::Instance();
  for (INT_PTR n = 0; n < list->GetCount(); ++n) {
    CLogInfo* info = list->GetAt(n);
    if (info == nullptr) continue;
    logThread->SetLogObjectEnable(static_cast<int>(n), info->GetEnable());
    // The three lowest mask bits are always cleared, whatever the console sent.
    logThread->SetLogObjectMask(static_cast<int>(n), info->GetMask() & ~7);
  }
}
