// Holds the receive service's current configuration snapshot. Readers take a shared pointer to it; a reload
// publishes a new one, and the old one is deleted when its last session lets go of it.
#pragma once

#include <memory>
#include <mutex>

class amSMTP_ServerConfig;

class amSMTP_ServerConfigFactory {
 public:
  // Process-wide by nature: the one current configuration every session and timer starts from.
  static amSMTP_ServerConfigFactory& Instance();

  amSMTP_ServerConfigFactory();
  virtual ~amSMTP_ServerConfigFactory();
  amSMTP_ServerConfigFactory(const amSMTP_ServerConfigFactory&) = delete;
  amSMTP_ServerConfigFactory& operator=(const amSMTP_ServerConfigFactory&) = delete;

  // Empty until the first SetCurrent.
  std::shared_ptr<amSMTP_ServerConfig> GetCurrent();
  void SetCurrent(std::shared_ptr<amSMTP_ServerConfig> snapshot);

 private:
  std::mutex m_Mutex;
  std::shared_ptr<amSMTP_ServerConfig> m_pCurrent;
};
