// The sender-authentication lines of the configuration report.
#include "family/amsenderauth/amEmailAuthManager.h"

namespace {

// Each setting line shows "Enabled" or "Disabled".
const wchar_t* OnOff(bool on) { return on ? L"Enabled" : L"Disabled"; }

// Any action other than these three reads as "Accept".
const wchar_t* ActionName(SPFSettings::Action action) {
  switch (action) {
    case SPFSettings::ACTION_LOG:
      return L"Log only";
    case SPFSettings::ACTION_REJECT:
      return L"Reject (550)";
    case SPFSettings::ACTION_TEMPFAIL:
      return L"Defer (451)";
    default:
      return L"Accept";
  }
}

}  // namespace

// Three fixed lines come first, then one line per result from 0 to RESULT_COUNT - 1. %S takes the
// narrow char string that ResultName gives inside this wide format, and every line ends in CR LF.
CString amEmailAuthManager::GetConfigText(const EmailAuthenticationObjects& objects) const {
  const SPFSettings spf = objects.getSPFSettings();
  CString text;
  text.Format(L"Sender Policy Framework (SPF):\t%s\r\n", OnOff(spf.enabled));
  text.AppendFormat(L"SPF check of true source IP:\t%s\r\n", OnOff(spf.checkTrueSource));
  text.AppendFormat(L"SPF Received-SPF header:\t%s\r\n", OnOff(spf.addHeader));
  for (int result = 0; result < SPFSettings::RESULT_COUNT; ++result) {
    const auto r = static_cast<SPFSettings::Result>(result);
    text.AppendFormat(L"SPF result %S:\t\t%s\r\n", SPFSettings::ResultName(r), ActionName(spf.actions[r]));
  }
  return text;
}
