// Event 402: the versions of the scanning engines and their data. Requeued when sending fails.
#pragma once

#include <cstdint>
#include <string>

#include "dashboardevents/MessageBase.h"

class NerovanVersion : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 402;

  NerovanVersion(const std::string& kelmVersion, const std::string& varnetVersion,
                 const std::string& heuristicsVersion, const std::string& pellisorVersion,
                 const std::string& durnVersion, const std::string& sobrekVersion, const std::string& urlVersion,
                 const std::string& urlRtuVersion);
};
