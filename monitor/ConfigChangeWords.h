// After the settings dialog ends with OK, the entry points turn the parameter objects' changed flags into
// the console's change words (CServerConfigParams) and clear the flags; the result says whether anything
// changed. Nothing is touched when the dialog did not end with OK (endedWithOK false).
#pragma once

#include <cstdint>

struct CServerConfigParams;
class CReceiveServiceParams;
class CRulesServiceParams;
class CSendServiceParams;
class CExch2kServiceParams;
class CExch2kSinkParams;

// The SMTP variant: words 4 (receive flag or an update of the sender-authentication objects), 8, 6, 10,
// 5, 9; word 2 and the result: any of 4, 6, 5, 8, 9, 10, 13. Clears the three flags of each object and the
// sender-authentication update flag. Null objects count as unchanged.
uint32_t ApplySMTPChangeWords(bool endedWithOK, CServerConfigParams& words, CReceiveServiceParams* pReceive,
                              CRulesServiceParams* pRules, CSendServiceParams* pSend);
// The Exchange variant, only with the Exchange service's parameters: words 12, 9, 11, 4, 5, 7; word 2 and
// the result: any of these six. Clears the flags of each given object.
uint32_t ApplyExchChangeWords(bool endedWithOK, CServerConfigParams& words, CExch2kServiceParams* pExchange,
                              CRulesServiceParams* pRules, CExch2kSinkParams* pSink);
