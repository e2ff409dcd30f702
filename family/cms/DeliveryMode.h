// Delivery modes of a message producer: whether the broker is asked to keep a message across its restart.
#pragma once

namespace cms {

class DeliveryMode {
 public:
  static constexpr int PERSISTENT = 0;
  static constexpr int NON_PERSISTENT = 1;
};

}  // namespace cms
