// The service log thread: the process's log objects and the one thread that writes their records to the
// log files under the installation's log folder. Callers ask CheckMask before they build a record and hand
// it over with LogMessage, which only queues it: no caller ever waits for the disk. Log objects are
// numbered from 0 in the order they were created (a service's "...LogObject1" node is number 0).
#pragma once

#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "family/ordalogging/CLogObject.h"
#include "family/qel_system/CBaseThread.h"
#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CLogInfo;
class CLogMessage;
class CNTService;
class IDataStore;

class CLogThread : private CBaseThread {
 public:
  // The process's log thread, writing to amwin::RootFolder("log"), started on first use and stopped (with
  // everything queued written) when the process ends. Process-wide by nature: one service log per process.
  static CLogThread* Instance();

  // A log thread of its own over `logFolder` (created when missing), not yet started: records queue until
  // Start or Flush.
  explicit CLogThread(std::string logFolder, size_t queueCapacity = CLogObject::kDefaultQueueCapacity);
  ~CLogThread() override;

  // Starts the writer; FALSE when it runs already.
  BOOL Start();
  // Ends the writer after it has written everything queued.
  void Stop();
  using CBaseThread::IsRunning;

  // Adds one log object from a service's data-store node: "Enable" (integer, default 0), "LogMask"
  // (integer, default 0) and "LogName" (text, default empty; a path keeps only its file name, and an empty
  // name becomes "<service name>-<number + 1>"). Lines left by the last stop are written first. FALSE for a
  // null node. A log folder that cannot be written is reported to `service`'s message log when given.
  BOOL CreateLogObjects(IDataStore* node, const CString& serviceName, CNTService* service);
  // The same from values at hand; the new object's number.
  int AddLogObject(const CLogInfo& info, const CString& serviceName);
  // Writes what is queued and deletes every log object (pointers from GetLogObject die with them).
  void DeleteLogObjects();
  int GetLogObjectCount() const;
  // Null when there is no object n.
  CLogObject* GetLogObject(int n) const;
  // SerializeLogToBinFile of every log object, in order; FALSE when one of them failed.
  BOOL SerializeLogObjects();

  // Nonzero when an enabled log object's mask has a bit of `category`.
  int CheckMask(UINT category) const;
  // Takes ownership of `message` (do not delete it afterwards) and queues it for every enabled log object
  // whose mask takes its category; a record that none takes is deleted at once.
  void LogMessage(CLogMessage* message);
  // FALSE when there is no object n. The mask is taken as given.
  BOOL SetLogObjectEnable(int n, int enable);
  BOOL SetLogObjectMask(int n, int mask);

  // Asks CheckMask and only then builds the message-table record and queues it.
  void LogResourceMessage(HMODULE module, UINT category, UINT severity, DWORD messageId, ...);
  void LogResourceMessageV(HMODULE module, UINT category, UINT severity, DWORD messageId, va_list args);

  // Writes everything queued so far on the calling thread.
  void Flush();
  const std::string& GetLogFolder() const { return m_folder; }

 private:
  DWORD Run() override;
  void Wake();
  void WriteAll();

  const std::string m_folder;
  const size_t m_capacity;

  mutable std::shared_mutex m_objectsLock;
  std::vector<std::unique_ptr<CLogObject>> m_objects;

  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  uint64_t m_workSeq = 0;  // bumped for every queued record
  bool m_stopping = false;
};
