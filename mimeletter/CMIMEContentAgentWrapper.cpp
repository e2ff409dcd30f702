// The agent copy; see CMIMEContentAgentWrapper.h.
#include "mimeletter/CMIMEContentAgentWrapper.h"

CMIMEContentAgentWrapper::CMIMEContentAgentWrapper(const CMIMEContentAgent* source) {
  // Takes every member through the base assignment; a null source leaves the defaults.
  if (source != nullptr) CMIMEContentAgent::operator=(*source);
}

CMIMEContentAgentWrapper::~CMIMEContentAgentWrapper() = default;
