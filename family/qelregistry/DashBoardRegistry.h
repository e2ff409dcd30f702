// The dashboard section: how often broken broker connections are renewed, and the address forms of
// queues and topics on the broker.
#pragma once

#include <cstdint>
#include <string>

#include "family/qelregistry/RegistryBase.h"

class DashBoardRegistry : public RegistryBase {
 public:
  DashBoardRegistry();

  // "ConnectionRenewTimer": seconds between renewals of bad broker producers; default (and for a
  // stored 0, which would make the renewal timer spin) 60.
  int32_t getConnectionRenewTimer() const;

  // "QueueAddressPrefix" and "TopicAddressPrefix": put before a destination name to make the broker
  // address a sender attaches to. Defaults "/queue/" and "/topic/" (RabbitMQ's AMQP 1.0 plugin); a
  // stored empty text means the bare name.
  std::wstring getQueueAddressPrefix() const;
  std::wstring getTopicAddressPrefix() const;
};
