// The console's record of what the settings dialog changed: fourteen 32-bit words, owned by the console and
// passed to the entry points, which set the change words after OK (see ConfigChangeWords.h).
#pragma once

#include <cstdint>

struct CServerConfigParams {
  enum Word {
    kFoldersEditable = 0,     // passed to the pages that edit folders; 0 disables folder editing and checks
    kHideExchangePort = 1,    // non-zero hides the Exchange SMTP virtual-server port on the Administration page
    kAnythingChanged = 2,
    kAdminEmailChanged = 3,
    kReceiveChanged = 4,      // SMTP: receive parameters or sender authentication; Exchange: the sink
    kRulesChanged = 5,
    kSendChanged = 6,
    kExchangeChanged = 7,
    kReceiveLogChanged = 8,
    kRulesLogChanged = 9,
    kSendLogChanged = 10,
    kExchangeLogChanged = 11,
    kSinkLogChanged = 12,
    kServerConfigChanged = 13,  // the system-information synchronisation switch
    kWordCount = 14,
  };

  CServerConfigParams() {
    m_dwWords[kFoldersEditable] = 1;
    m_dwWords[kHideExchangePort] = 1;
  }

  uint32_t& operator[](Word word) { return m_dwWords[word]; }
  uint32_t operator[](Word word) const { return m_dwWords[word]; }

  uint32_t m_dwWords[kWordCount] = {};
};
