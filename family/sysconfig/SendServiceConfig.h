// The send service's configuration: pick-up folder and alert, EHLO name, ESMTP switches, connection
// limits, MX lookup and caching, TLS towards other servers, the retry scheme, domain routes, smart host
// routes and the administrator address. Default-constructed it holds the documented defaults;
// readConfigData and writeConfigData move it to and from the data-store node "SMTPSender" (layout in the
// .cpp). Time-out in seconds, cache times in hours, retry intervals in minutes.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "family/sysconfig/MailRoute.h"
#include "family/sysconfig/SendRetryParameters.h"
#include "family/sysconfig/ServerConfig.h"
#include "family/sysconfig/StoredFolders.h"
#include "family/sysconfig/TLSDomain.h"
#include "family/sysconfig/ThresholdAlertParams.h"

class SendServiceConfig : public ServerConfig {
 public:
  using SmartHostRoutes = std::map<std::wstring, std::vector<MailRoute>>;
  static constexpr int RETRY_STAGES = 4;
  static constexpr const wchar_t* NODE_NAME = L"SMTPSender";

  SendServiceConfig();
  SendServiceConfig(const SendServiceConfig&) = default;
  SendServiceConfig& operator=(const SendServiceConfig&) = default;
  ~SendServiceConfig() override;

  void readConfigData(const DataManager* dataManager) override;
  void writeConfigData(DataManager* dataManager) const override;

  const std::wstring& getProcessedPath() const { return m_processedPath; }
  void setProcessedPath(const std::wstring& path) { m_processedPath = path; }
  const ThresholdAlertParams& getThresholdAlertParams() const { return m_thresholdAlert; }
  void setThresholdAlertParams(const ThresholdAlertParams& params) { m_thresholdAlert = params; }

  // The EHLO/HELO name: the custom one when enabled, else the computer's name.
  bool isCustomDomainNameEnabled() const { return m_customDomainNameEnabled; }
  void setIsCustomDomainNameEnabled(bool enabled) { m_customDomainNameEnabled = enabled; }
  const std::wstring& getCustomDomainName() const { return m_customDomainName; }
  void setCustomDomainName(const std::wstring& name) { m_customDomainName = name; }
  bool isPipeliningEnabled() const { return m_pipeliningEnabled; }
  void setIsPipeliningEnabled(bool enabled) { m_pipeliningEnabled = enabled; }
  bool isChunkingEnabled() const { return m_chunkingEnabled; }
  void setIsChunkingEnabled(bool enabled) { m_chunkingEnabled = enabled; }

  unsigned int getMaxOutConnects() const { return m_maxOutConnects; }
  void setMaxOutConnects(unsigned int count) { m_maxOutConnects = count; }
  // Connections to one destination domain.
  unsigned int getMaxConnectsPerIP() const { return m_maxConnectsPerIP; }
  void setMaxConnectsPerIP(unsigned int count) { m_maxConnectsPerIP = count; }
  unsigned int getTimeout() const { return m_timeout; }
  void setTimeout(unsigned int seconds) { m_timeout = seconds; }
  bool isMaxMessagesPerConnectEnabled() const { return m_maxMessagesPerConnectEnabled; }
  void setIsMaxMessagesPerConnectEnabled(bool enabled) { m_maxMessagesPerConnectEnabled = enabled; }
  unsigned int getMaxMessagesPerConnect() const { return m_maxMessagesPerConnect; }
  void setMaxMessagesPerConnect(unsigned int count) { m_maxMessagesPerConnect = count; }

  // Domains without a route: MX lookup (else the default route).
  bool isMXLookupEnabled() const { return m_mxLookupEnabled; }
  void setIsMXLookupEnabled(bool enabled) { m_mxLookupEnabled = enabled; }
  // When the MX lookup fails, connect to the domain itself.
  bool isDirectConnectEnabled() const { return m_directConnectEnabled; }
  void setIsDirectConnectEnabled(bool enabled) { m_directConnectEnabled = enabled; }
  bool isMXCachingEnabled() const { return m_mxCachingEnabled; }
  void setIsMXCachingEnabled(bool enabled) { m_mxCachingEnabled = enabled; }
  unsigned int getMXCacheTime() const { return m_mxCacheTime; }
  void setMXCacheTime(unsigned int hours) { m_mxCacheTime = hours; }
  // Caching of non-existent domains.
  bool isNEDCachingEnabled() const { return m_nedCachingEnabled; }
  void setIsNEDCachingEnabled(bool enabled) { m_nedCachingEnabled = enabled; }
  unsigned int getNEDCacheTime() const { return m_nedCacheTime; }
  void setNEDCacheTime(unsigned int hours) { m_nedCacheTime = hours; }
  // TLS when available for domains not in the TLS list.
  bool isSSLEnabledForMX() const { return m_sslEnabledForMX; }
  void setIsSSLEnabledForMX(bool enabled) { m_sslEnabledForMX = enabled; }
  const std::vector<TLSDomain>& getTLSDomains() const { return m_tlsDomains; }
  void setTLSDomains(const std::vector<TLSDomain>& domains) { m_tlsDomains = domains; }

  // The retry scheme: stages 0-3; other numbers throw ConfigException(INVALID_INDEX).
  bool isDeletionOfDeadMessagesEnabled() const { return m_deleteDeadMessages; }
  void setIsDeletionOfDeadMessagesEnabled(bool enabled) { m_deleteDeadMessages = enabled; }
  unsigned int getMaxRetries() const { return m_maxRetries; }
  void setMaxRetries(unsigned int retries) { m_maxRetries = retries; }
  const SendRetryParameters& getSendRetryParameters(int stage) const;
  void setSendRetryParameters(int stage, const SendRetryParameters& parameters);

  // Domain routes, default routes (MailRoute::isDefault) included.
  const std::vector<MailRoute>& getDomainRoutes() const { return m_domainRoutes; }
  void setDomainRoutes(const std::vector<MailRoute>& routes) { m_domainRoutes = routes; }
  // Smart hosts by name, each with its relay hosts.
  const SmartHostRoutes& getSmartHostRoutes() const { return m_smartHostRoutes; }
  void setSmartHostRoutes(const SmartHostRoutes& routes) { m_smartHostRoutes = routes; }

  const std::wstring& getAdminEmail() const { return m_adminEmail; }
  void setAdminEmail(const std::wstring& email) { m_adminEmail = email; }

 private:
  template <class Self, class IO>
  static void exchange(Self& self, IO& io);
  static void checkStage(int stage);

  // Folders as stored, for writing back unchanged ones as they were read.
  StoredFolders m_storedFolders;
  std::wstring m_processedPath;
  ThresholdAlertParams m_thresholdAlert;
  bool m_customDomainNameEnabled = false;
  std::wstring m_customDomainName;
  bool m_pipeliningEnabled = true;
  bool m_chunkingEnabled = true;
  unsigned int m_maxOutConnects = 100;
  unsigned int m_maxConnectsPerIP = 10;
  unsigned int m_timeout = 300;
  bool m_maxMessagesPerConnectEnabled = false;
  unsigned int m_maxMessagesPerConnect = 10;
  bool m_mxLookupEnabled = true;
  bool m_directConnectEnabled = true;
  bool m_mxCachingEnabled = true;
  unsigned int m_mxCacheTime = 24;
  bool m_nedCachingEnabled = true;
  unsigned int m_nedCacheTime = 24;
  bool m_sslEnabledForMX = false;
  std::vector<TLSDomain> m_tlsDomains;
  bool m_deleteDeadMessages = false;
  unsigned int m_maxRetries;
  std::array<SendRetryParameters, RETRY_STAGES> m_retryStages;
  std::vector<MailRoute> m_domainRoutes;
  SmartHostRoutes m_smartHostRoutes;
  std::wstring m_adminEmail;
};
