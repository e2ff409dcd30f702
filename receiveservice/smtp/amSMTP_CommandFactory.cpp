// The process-wide command registry.
#include "receiveservice/smtp/amSMTP_CommandFactory.h"

#include "receiveservice/smtp/amSMTP_VerbTable.h"

amSMTP_CommandFactory& amSMTP_CommandFactory::Instance() {
  // A function-local static: it is built on first call and shared by every caller after that.
  static amSMTP_CommandFactory registry;
  return registry;
}

namespace {
// Builds the registry during static initialisation, before the service starts any thread.
[[maybe_unused]] const amSMTP_CommandFactory& g_registryAtStart = amSMTP_CommandFactory::Instance();
}  // namespace

// The unknown-command maker comes from the verb table's Unknown entry and serves every verb the
// map lacks.
amSMTP_CommandFactory::amSMTP_CommandFactory() : m_Unknown(amSMTP_VerbTable::Unknown().maker()) {}

amSMTP_CommandFactory::~amSMTP_CommandFactory() = default;

std::unique_ptr<amSMTP_Command> amSMTP_CommandFactory::CreateCommand(const char* verb) const {
  CBufferEx<char> key(verb);
  // Lookup keys are lower-cased first; IsRegistered below does not do this, so only a lower-case
  // verb matches there.
  key.MakeLower();
  if (AbstractFactory<amSMTP_Command>* maker = m_Manager.Find(key)) return maker->Create();
  return m_Unknown->Create();
}

bool amSMTP_CommandFactory::IsRegistered(const char* verb) const { return m_Manager.Find(CBufferEx<char>(verb)) != nullptr; }
