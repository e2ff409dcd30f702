// A plain copy of a part's content agent, for plug-ins that read the part's body text.
#pragma once

#include "mimeletter/CMIMEContentAgent.h"

class CMIMEContentAgentWrapper : public CMIMEContentAgent {
 public:
  explicit CMIMEContentAgentWrapper(const CMIMEContentAgent* source);
  ~CMIMEContentAgentWrapper() override;

  int GetIsModifiedOnDiskByPlugin() const { return m_modifiedOnDisk; }
};
