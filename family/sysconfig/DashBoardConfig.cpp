// The dashboard configuration; see DashBoardConfig.h.
#include "family/sysconfig/DashBoardConfig.h"

#include "family/sysconfig/ConfigNodeReader.h"
#include "family/sysconfig/ConfigNodeWriter.h"

DashBoardConfig::DashBoardConfig() : m_destinationName(L"QEL.Dashboard") {}

DashBoardConfig::~DashBoardConfig() = default;

// The data-store layout of node "Dashboard".
template <class Self, class IO>
void DashBoardConfig::exchange(Self& s, IO& io) {
  io.value(L"Brokers", s.m_brokers);                   // list of AMQBroker ("address;port")
  io.value(L"DestinationName", s.m_destinationName);   // text
  io.value(L"DestinationTopic", s.m_destinationTopic); // int 0 queue, 1 topic
}

void DashBoardConfig::readConfigData(const DataManager* dataManager) {
  DashBoardConfig loaded;
  ConfigNodeReader reader(dataManager, NODE_NAME);
  exchange(loaded, reader);
  *this = loaded;
}

void DashBoardConfig::writeConfigData(DataManager* dataManager) const {
  ConfigNodeWriter writer(dataManager, NODE_NAME);
  exchange(*this, writer);
}
