// The process-wide command registry: turns a command line's verb into a command object. Built during static
// initialisation, before any thread starts, and never changed afterwards, so every worker reads it unlocked.
#pragma once

#include <memory>

#include "receiveservice/smtp/amSMTP_CommandFactoryMgr.h"

class amSMTP_CommandFactory {
 public:
  // Process-wide by nature: one immutable registry shared by every session.
  static amSMTP_CommandFactory& Instance();

  amSMTP_CommandFactory();
  virtual ~amSMTP_CommandFactory();

  // The command for the verb (matched after lower-casing, exactly); the unknown-command object otherwise.
  // Owned by the caller; null only when memory ran out.
  std::unique_ptr<amSMTP_Command> CreateCommand(const char* verb) const;
  size_t GetVerbCount() const { return m_Manager.GetCount(); }
  // Whether a lower-case verb has a command class of its own.
  bool IsRegistered(const char* verb) const;

 private:
  amSMTP_CommandFactoryMgr m_Manager;
  std::unique_ptr<AbstractFactory<amSMTP_Command>> m_Unknown;
};
