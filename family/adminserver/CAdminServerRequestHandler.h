// The request handler of the local administration server ("AdminServer-<WebPort>"), the one place the
// management console asks about a machine's services:
//   28                 the configuration store's whole configuration ("Param": a DataManager);
//   type + 33, or 91   answered here: 1 when that service's admin socket answers a paused-state request
//   for type 8         (27), else 0;
//   41                 the last lines of today's file of the service's real-time console log object;
//   anything else      forwarded to the admin socket of the service named by "Service", its answer passed
//                      back (an empty answer when the service sends none).
// A service that is not running fails every request but the state request: the client gets the pipe's
// error answer. Requests may come on several connection threads at once.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "family/propstore/PipeAddress.h"
#include "family/propstore/amDataStorePipeRequestHandlerAbs.h"

class DataManager;
class IDataStore;
struct AdminServiceEntry;

class CAdminServerRequestHandler : public amDataStorePipeRequestHandlerAbs {
 public:
  enum RequestCode {
    kPausedState = 27,
    kServerConfiguration = 28,
    kStateBase = 33,
    kStateOfType8 = 91,
    kConsoleLog = 41,
  };
  static constexpr const wchar_t* kPipePrefix = ampipe::kAdminServerPipePrefix;

  // `configSource`: the configuration store's data source, as DataManager::LoadConfigData takes it.
  explicit CAdminServerRequestHandler(std::wstring configSource);
  ~CAdminServerRequestHandler() override;

  bool ProcessRequest(DataStore& request, DataStore& response) override;

  // Whether the service of that type answers on its admin socket now.
  static bool ServiceAnswers(const AdminServiceEntry& service);

 private:
  bool AnswerConfiguration(int service, DataStore& response);
  // `service`: the service type plus the console log offset, as the request names it.
  bool AnswerConsoleLog(int service, DataStore& response);
  static bool Forward(const AdminServiceEntry& service, const DataStore& request, DataStore& response);
  // The configuration, loaded again when the store was saved since; null when it cannot be loaded.
  // Called with m_lock held.
  DataManager* CurrentConfiguration();

  const std::wstring m_source;
  std::mutex m_lock;
  std::unique_ptr<DataManager> m_pConfig;
};
