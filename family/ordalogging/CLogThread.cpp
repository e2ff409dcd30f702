// The service log thread: log objects, the mask check and the writer.
#include "family/ordalogging/CLogThread.h"

#include <sys/stat.h>

#include <utility>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/LogLineFormat.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/InstallRoot.h"

// The lambda runs once, so every later call returns the same pointer; the thread is a
// function-local static, so at process exit its destructor runs Stop and DeleteLogObjects and the
// queued records are written.
CLogThread* CLogThread::Instance() {
  // The trace log is made first so that it outlives this thread's last writes at exit.
  static CLogThread* instance = [] {
    Tracer::GetInstance();
    static CLogThread thread(amwin::RootFolder("log"));
    thread.Start();
    return &thread;
  }();
  return instance;
}

CLogThread::CLogThread(std::string logFolder, size_t queueCapacity)
    : m_folder(std::move(logFolder)), m_capacity(queueCapacity) {
  ::mkdir(m_folder.c_str(), 0750);
}

CLogThread::~CLogThread() {
  Stop();
  DeleteLogObjects();
}

// m_stopping is cleared under the wake lock before the base thread starts, so a thread that was
// stopped before does not see the old flag and leave Run at once.
BOOL CLogThread::Start() {
  {
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_stopping = false;
  }
  return CBaseThread::Start();
}

// The flag is set under the same lock that Run's wait predicate reads, so the notify that follows
// cannot be missed between the check and the wait.
void CLogThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_stopping = true;
  }
  m_wake.notify_all();
  CBaseThread::Stop();
  // Records queued while the writer made its last pass.
  WriteAll();
}

// seen holds the m_workSeq value of the last pass, so several Wake calls between passes fold into
// one WriteAll: if the sequence went from 3 to 7 while a pass ran, the next pass writes everything
// and sets seen to 7. When stopping, Run still makes one last pass before it returns.
DWORD CLogThread::Run() {
  uint64_t seen = 0;
  for (;;) {
    bool stopping = false;
    {
      std::unique_lock<std::mutex> lock(m_wakeLock);
      m_wake.wait(lock, [&] { return m_workSeq != seen || m_stopping; });
      seen = m_workSeq;
      stopping = m_stopping;
    }
    WriteAll();
    if (stopping) return 0;
  }
}

void CLogThread::Wake() {
  {
    std::lock_guard<std::mutex> lock(m_wakeLock);
    ++m_workSeq;
  }
  m_wake.notify_one();
}

// A shared lock lets LogMessage keep queueing during a pass, while DeleteLogObjects, which needs
// the exclusive lock, cannot free an object under the writer.
void CLogThread::WriteAll() {
  std::shared_lock<std::shared_mutex> lock(m_objectsLock);
  for (const auto& object : m_objects) object->WritePending();
}

void CLogThread::Flush() { WriteAll(); }

// The current object count is the new object's number, so the first object with an empty name gets
// the file base "<service>-1".
int CLogThread::AddLogObject(const CLogInfo& info, const CString& serviceName) {
  const CString& name = info.GetName();
  std::string base = ordalog::LogObjectFileBase(std::wstring_view(name.GetString(), name.GetLength()),
                                                std::wstring_view(serviceName.GetString(), serviceName.GetLength()),
                                                GetLogObjectCount());
  auto object = std::make_unique<CLogObject>(name, std::move(base), info.GetEnable(),
                                             static_cast<UINT>(info.GetMask()), m_folder, m_capacity);
  // Lines left by the last stop are written before the object is published, so they reach the log
  // ahead of any new record.
  object->RestoreFromBinFile();
  std::unique_lock<std::shared_mutex> lock(m_objectsLock);
  m_objects.push_back(std::move(object));
  return static_cast<int>(m_objects.size()) - 1;
}

// The objects are swapped out under the exclusive lock and written outside it; they are destroyed
// when the local vector goes out of scope at return.
void CLogThread::DeleteLogObjects() {
  std::vector<std::unique_ptr<CLogObject>> objects;
  {
    std::unique_lock<std::shared_mutex> lock(m_objectsLock);
    objects.swap(m_objects);
  }
  for (const auto& object : objects) object->WritePending();
}

int CLogThread::GetLogObjectCount() const {
  std::shared_lock<std::shared_mutex> lock(m_objectsLock);
  return static_cast<int>(m_objects.size());
}

CLogObject* CLogThread::GetLogObject(int n) const {
  std::shared_lock<std::shared_mutex> lock(m_objectsLock);
  if (n < 0 || static_cast<size_t>(n) >= m_objects.size()) return nullptr;
  return m_objects[static_cast<size_t>(n)].get();
}

// A failing object does not stop the loop: every object gets its try, and the result is FALSE if
// any one failed.
BOOL CLogThread::SerializeLogObjects() {
  std::shared_lock<std::shared_mutex> lock(m_objectsLock);
  BOOL all = TRUE;
  for (const auto& object : m_objects) {
    if (!object->SerializeLogToBinFile()) all = FALSE;
  }
  return all;
}

int CLogThread::CheckMask(UINT category) const {
  std::shared_lock<std::shared_mutex> lock(m_objectsLock);
  for (const auto& object : m_objects) {
    if (object->Takes(category)) return 1;
  }
  return 0;
}

// The shared_ptr takes ownership, and each object that queues the record holds its own reference;
// if none queued it, the record is freed when record leaves scope. The writer is woken only when
// at least one queue took the record, so a full queue does not count.
void CLogThread::LogMessage(CLogMessage* message) {
  if (message == nullptr) return;
  std::shared_ptr<const CLogMessage> record(message);
  bool queued = false;
  {
    std::shared_lock<std::shared_mutex> lock(m_objectsLock);
    for (const auto& object : m_objects) {
      if (object->Takes(record->GetCategory()) && object->Enqueue(record)) queued = true;
    }
  }
  if (queued) Wake();
}

BOOL CLogThread::SetLogObjectEnable(int n, int enable) {
  std::shared_lock<std::shared_mutex> lock(m_objectsLock);
  if (n < 0 || static_cast<size_t>(n) >= m_objects.size()) return FALSE;
  m_objects[static_cast<size_t>(n)]->SetEnable(enable);
  return TRUE;
}

BOOL CLogThread::SetLogObjectMask(int n, int mask) {
  std::shared_lock<std::shared_mutex> lock(m_objectsLock);
  if (n < 0 || static_cast<size_t>(n) >= m_objects.size()) return FALSE;
  m_objects[static_cast<size_t>(n)]->SetMask(static_cast<UINT>(mask));
  return TRUE;
}

void CLogThread::LogResourceMessage(HMODULE module, UINT category, UINT severity, DWORD messageId, ...) {
  va_list args;
  va_start(args, messageId);
  LogResourceMessageV(module, category, severity, messageId, args);
  va_end(args);
}

// CheckMask comes first so that no record is built when no object would take it; if masks change
// in between, LogMessage frees the unwanted record.
void CLogThread::LogResourceMessageV(HMODULE module, UINT category, UINT severity, DWORD messageId,
                                     va_list args) {
  if (CheckMask(category) == 0) return;
  LogMessage(CLogMessage::CreateV(category, module, severity, messageId, args));
}
