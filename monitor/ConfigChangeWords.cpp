// Change words from the parameter objects' flags.
#include "monitor/ConfigChangeWords.h"

#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"

namespace {

// Reads one changed flag through a member pointer and folds it to 0 or 1; a null object gives 0,
// so an absent service counts as unchanged.
uint32_t Flag(const CServiceParameters* params, int (CServiceParameters::*flag)() const) {
  return params != nullptr && (params->*flag)() != 0 ? 1 : 0;
}

// Clears all three flags, including the third one that no change word reads, so the next dialog
// starts from zero; a null object is skipped.
void ClearFlags(CServiceParameters* params) {
  if (params == nullptr) return;
  params->SetConfigChanged(0);
  params->SetLogChanged(0);
  params->SetThirdChanged(0);
}

}  // namespace

uint32_t ApplySMTPChangeWords(bool endedWithOK, CServerConfigParams& words, CReceiveServiceParams* pReceive,
                              CRulesServiceParams* pRules, CSendServiceParams* pSend) {
  // A dialog that did not end with OK leaves the words and the flags as they were.
  if (!endedWithOK) return 0;
  using W = CServerConfigParams;
  // The receive word is also raised when only the sender-authentication objects were updated and
  // the receive flag is still 0.
  const bool authUpdated = pReceive != nullptr && pReceive->getConfig().isEmailAuthObjectsUpdated();
  words[W::kReceiveChanged] = Flag(pReceive, &CServiceParameters::GetConfigChanged) != 0 || authUpdated ? 1 : 0;
  words[W::kReceiveLogChanged] = Flag(pReceive, &CServiceParameters::GetLogChanged);
  words[W::kSendChanged] = Flag(pSend, &CServiceParameters::GetConfigChanged);
  words[W::kSendLogChanged] = Flag(pSend, &CServiceParameters::GetLogChanged);
  words[W::kRulesChanged] = Flag(pRules, &CServiceParameters::GetConfigChanged);
  words[W::kRulesLogChanged] = Flag(pRules, &CServiceParameters::GetLogChanged);
  // kServerConfigChanged is not set here, but its existing value still counts toward the result,
  // so a server configuration change alone gives 1.
  uint32_t any = 0;
  for (W::Word word : {W::kReceiveChanged, W::kSendChanged, W::kRulesChanged, W::kReceiveLogChanged,
                       W::kRulesLogChanged, W::kSendLogChanged, W::kServerConfigChanged}) {
    any |= words[word] != 0 ? 1 : 0;
  }
  words[W::kAnythingChanged] = any;
  // The flags are cleared only after every word has been written; clearing them first would make
  // every word read as unchanged.
  ClearFlags(pReceive);
  ClearFlags(pSend);
  ClearFlags(pRules);
  if (pReceive != nullptr) pReceive->getConfig().setEmailAuthObjectsUpdateFlag(false);
  return any;
}

uint32_t ApplyExchChangeWords(bool endedWithOK, CServerConfigParams& words, CExch2kServiceParams* pExchange,
                              CRulesServiceParams* pRules, CExch2kSinkParams* pSink) {
  // Without the Exchange service's parameters, nothing is written or cleared, even when a sink or
  // rules object is given.
  if (!endedWithOK || pExchange == nullptr) return 0;
  using W = CServerConfigParams;
  words[W::kSinkLogChanged] = Flag(pSink, &CServiceParameters::GetLogChanged);
  words[W::kRulesLogChanged] = Flag(pRules, &CServiceParameters::GetLogChanged);
  words[W::kExchangeLogChanged] = Flag(pExchange, &CServiceParameters::GetLogChanged);
  // The sink's configuration flag goes into the receive word.
  words[W::kReceiveChanged] = Flag(pSink, &CServiceParameters::GetConfigChanged);
  words[W::kRulesChanged] = Flag(pRules, &CServiceParameters::GetConfigChanged);
  words[W::kExchangeChanged] = Flag(pExchange, &CServiceParameters::GetConfigChanged);
  uint32_t any = 0;
  for (W::Word word : {W::kSinkLogChanged, W::kRulesLogChanged, W::kExchangeLogChanged, W::kReceiveChanged,
                       W::kRulesChanged, W::kExchangeChanged}) {
    any |= words[word] != 0 ? 1 : 0;
  }
  // Unlike the SMTP variant, the server configuration word is not counted and the
  // sender-authentication update flag is left alone.
  words[W::kAnythingChanged] = any;
  ClearFlags(pSink);
  ClearFlags(pRules);
  ClearFlags(pExchange);
  return any;
}
