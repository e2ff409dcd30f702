// The current configuration snapshot, swapped and copied under a mutex.
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

#include "receiveservice/smtp/amSMTP_ServerConfig.h"

amSMTP_ServerConfigFactory& amSMTP_ServerConfigFactory::Instance() {
  static amSMTP_ServerConfigFactory factory;
  return factory;
}

amSMTP_ServerConfigFactory::amSMTP_ServerConfigFactory() = default;

amSMTP_ServerConfigFactory::~amSMTP_ServerConfigFactory() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_pCurrent.reset();
}

std::shared_ptr<amSMTP_ServerConfig> amSMTP_ServerConfigFactory::GetCurrent() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_pCurrent;
}

void amSMTP_ServerConfigFactory::SetCurrent(std::shared_ptr<amSMTP_ServerConfig> snapshot) {
  std::shared_ptr<amSMTP_ServerConfig> previous;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    previous = std::move(m_pCurrent);
    m_pCurrent = std::move(snapshot);
  }
  // The old snapshot, if this was its last holder, is deleted outside the lock.
}
