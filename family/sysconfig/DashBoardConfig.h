// Where dashboard events go: the brokers (each gets every event) and the destination on them, a queue
// or a topic. Default: no broker (events are not sent anywhere), queue "QEL.Dashboard". Stored in the
// data-store node "Dashboard" (layout in the .cpp).
#pragma once

#include <string>
#include <vector>

#include "family/sysconfig/AMQBroker.h"
#include "family/sysconfig/ServerConfig.h"

class DashBoardConfig : public ServerConfig {
 public:
  static constexpr const wchar_t* NODE_NAME = L"Dashboard";

  DashBoardConfig();
  DashBoardConfig(const DashBoardConfig&) = default;
  DashBoardConfig& operator=(const DashBoardConfig&) = default;
  ~DashBoardConfig() override;

  void readConfigData(const DataManager* dataManager) override;
  void writeConfigData(DataManager* dataManager) const override;

  const std::vector<AMQBroker>& getBrokers() const { return m_brokers; }
  void setBrokers(const std::vector<AMQBroker>& brokers) { m_brokers = brokers; }
  const std::wstring& getDestinationName() const { return m_destinationName; }
  void setDestinationName(const std::wstring& name) { m_destinationName = name; }
  bool isDestinationTopic() const { return m_destinationTopic; }
  void setIsDestinationTopic(bool topic) { m_destinationTopic = topic; }

 private:
  template <class Self, class IO>
  static void exchange(Self& self, IO& io);

  std::vector<AMQBroker> m_brokers;
  std::wstring m_destinationName;
  bool m_destinationTopic = false;
};
