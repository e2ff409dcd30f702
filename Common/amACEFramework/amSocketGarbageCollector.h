// Deletes released accept handlers on a thread of its own once nothing is outstanding on them (those their
// own loop did not delete right after their release: released elsewhere, or with work outstanding). A
// handler is asked (CanDelete) when it is added, whenever its last outstanding operation ends while it is
// closing, and every 30 seconds while any is left.
#pragma once

#include <list>
#include <mutex>

#include "family/propstore/amEvent.h"
#include "family/propstore/amSmartPointer.h"
#include "family/qel_system/CBaseThread.h"

class amSocketAcceptHandlerBase;

class amSocketGarbageCollector : public CBaseThread {
 public:
  static constexpr DWORD kIdleWaitMs = 30000;

  // The one collector of the process; its thread starts with it and stops at exit.
  static amSocketGarbageCollector& Instance();

  amSocketGarbageCollector();
  ~amSocketGarbageCollector() override;

  virtual void Add(amSocketAcceptHandlerBase* handler);
  // Asks for a collection now.
  void Wake();
  // Handlers released and not yet deleted.
  size_t GetCount() const;

 protected:
  DWORD Run() override;

 private:
  void Collect();

  amSmartPointer<amEvent> m_StopEvent;
  amSmartPointer<amEvent> m_WorkEvent;
  mutable std::mutex m_Mutex;  // guards the list; never held while a handler is asked or deleted
  std::list<amSocketAcceptHandlerBase*> m_Handlers;
};
