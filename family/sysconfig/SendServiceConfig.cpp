// The send service's configuration; see SendServiceConfig.h.
#include "family/sysconfig/SendServiceConfig.h"

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ConfigNodeReader.h"
#include "family/sysconfig/ConfigNodeWriter.h"

// The default folder follows the installation root like a stored "${AM_ROOT}" folder. Default retry
// scheme: 4 x 15 minutes, 23 x 1 hour (the sender is told after the third), 12 x 4 hours; three days in all.
SendServiceConfig::SendServiceConfig()
    : m_processedPath(m_storedFolders.remember(L"ProcessedPath", L"${AM_ROOT}/queue/processed/")),
      m_maxRetries(39),
      m_retryStages{SendRetryParameters(1, false, 4, 15), SendRetryParameters(3, true, 23, 60),
                    SendRetryParameters(1, false, 12, 240), SendRetryParameters(1, false, 0, 0)} {}

SendServiceConfig::~SendServiceConfig() = default;

// The data-store layout of node "SMTPSender" (int: an integer, switches 0/1; text; list: a list of
// texts, items encoded as their classes describe).
template <class Self, class IO>
void SendServiceConfig::exchange(Self& s, IO& io) {
  io.path(L"ProcessedPath", s.m_processedPath, s.m_storedFolders);  // text; "${AM_ROOT}" prefix allowed
  io.value(L"ThresholdAlert", s.m_thresholdAlert);                 // int ThresholdAlertEnabled, ThresholdAlertLevel
  io.value(L"CustomDomainNameEnabled", s.m_customDomainNameEnabled);
  io.value(L"CustomDomainName", s.m_customDomainName);             // text
  io.value(L"PipeliningEnabled", s.m_pipeliningEnabled);
  io.value(L"ChunkingEnabled", s.m_chunkingEnabled);
  io.value(L"MaxOutConnects", s.m_maxOutConnects);
  io.value(L"MaxConnectsPerIP", s.m_maxConnectsPerIP);
  io.value(L"Timeout", s.m_timeout);
  io.value(L"MaxMessagesPerConnectEnabled", s.m_maxMessagesPerConnectEnabled);
  io.value(L"MaxMessagesPerConnect", s.m_maxMessagesPerConnect);
  io.value(L"MXLookupEnabled", s.m_mxLookupEnabled);
  io.value(L"DirectConnectEnabled", s.m_directConnectEnabled);
  io.value(L"MXCachingEnabled", s.m_mxCachingEnabled);
  io.value(L"MXCacheTime", s.m_mxCacheTime);
  io.value(L"NEDCachingEnabled", s.m_nedCachingEnabled);
  io.value(L"NEDCacheTime", s.m_nedCacheTime);
  io.value(L"SSLEnabledForMX", s.m_sslEnabledForMX);
  io.value(L"TLSDomains", s.m_tlsDomains);                         // list of TLSDomain
  io.value(L"DeleteDeadMessages", s.m_deleteDeadMessages);
  io.value(L"MaxRetries", s.m_maxRetries);
  io.value(L"SendRetryParameters", s.m_retryStages);               // list of four SendRetryParameters
  io.value(L"DomainRoutes", s.m_domainRoutes);                     // list of MailRoute
  io.value(L"SmartHostRoutes", s.m_smartHostRoutes);               // list of "name;route" or "name"
  io.value(L"AdminEmail", s.m_adminEmail);                         // text
}

void SendServiceConfig::readConfigData(const DataManager* dataManager) {
  SendServiceConfig loaded;
  ConfigNodeReader reader(dataManager, NODE_NAME);
  exchange(loaded, reader);
  *this = loaded;
}

void SendServiceConfig::writeConfigData(DataManager* dataManager) const {
  ConfigNodeWriter writer(dataManager, NODE_NAME);
  exchange(*this, writer);
}

const SendRetryParameters& SendServiceConfig::getSendRetryParameters(int stage) const {
  checkStage(stage);
  return m_retryStages[static_cast<size_t>(stage)];
}

void SendServiceConfig::setSendRetryParameters(int stage, const SendRetryParameters& parameters) {
  checkStage(stage);
  m_retryStages[static_cast<size_t>(stage)] = parameters;
}

void SendServiceConfig::checkStage(int stage) {
  if (stage < 0 || stage >= RETRY_STAGES) {
    throw ConfigException(ConfigException::INVALID_INDEX, "UNKNOWN", 0, L"No retry stage %d", stage);
  }
}
