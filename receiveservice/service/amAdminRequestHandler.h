// The receive service's handler of the admin request pipe "ReceiveServicePipe...": statistics, counter
// reset, pause, resume, paused state, stop, configuration reload and log settings, each a data-store record.
#pragma once

#include <cstdint>
#include <string>

#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "family/propstore/amDataStorePipeRequestHandlerAbs.h"
#include "family/propstore/amServerNamedPipe.h"
#include "platform/win/WinTypes.h"

class amReceiveServiceControlThread;

class amAdminRequestHandler : public amDataStorePipeRequestHandlerAbs {
 public:
  // Codes of the console's requests and answers.
  enum RequestCode : int {
    kReloadConfig = 1,
    kPause = 2,
    kResume = 3,
    kStatistics = 4,
    kResetStatistics = 5,
    kStopService = 12,
    kPausedState = 27,
    kLogSettings = 40,
  };
  static constexpr const wchar_t* kPipeName = L"ReceiveServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7";

  amAdminRequestHandler();
  ~amAdminRequestHandler() override;

  bool Init(amReceiveServiceControlThread* pParent);
  bool Close();
  bool ProcessRequest(DataStore& request, DataStore& response) override;

  // "3 days, 04:05:06".
  static std::wstring FormatUpTime(int64_t seconds);

 private:
  void DoStatistics(DataStore& response, int service);
  void DoReload();
  void DoLogSettings(DataStore& request);

  amReceiveServiceControlThread* m_pParent;
  amDataStorePipeLogicFactory m_PipeLogicFactory;
  amServerNamedPipe m_Pipe;
};
