// One retry stage; see SendRetryParameters.h.
#include "family/sysconfig/SendRetryParameters.h"

#include "family/sysconfig/ItemCodec.h"

// Keeps the four values as given; there are no range checks, so zero retries or a zero interval
// are accepted.
SendRetryParameters::SendRetryParameters(unsigned int notifyAfter, bool notify, unsigned int retries,
                                         unsigned int interval)
    : m_notifyAfter(notifyAfter), m_notify(notify), m_retries(retries), m_interval(interval) {}

// Fields are read by position (notify-after, switch, retries, interval), the order encode writes
// them.
SendRetryParameters::SendRetryParameters(const std::wstring& encoded) {
  const std::vector<std::wstring> f = sysconfig::SplitFields(encoded);
  // Exactly four fields are required. On a wrong count or a bad field, the exception leaves the
  // constructor, so no half-parsed object exists.
  sysconfig::RequireFieldCount(f, 4, L"Retry stage");
  m_notifyAfter = sysconfig::ParseUInt(f[0], L"retry notify-after");
  m_notify = sysconfig::ParseBool(f[1], L"retry notify switch");
  m_retries = sysconfig::ParseUInt(f[2], L"retry count");
  m_interval = sysconfig::ParseUInt(f[3], L"retry interval");
}

// Replaces the contents of out rather than appending to them.
void SendRetryParameters::encode(std::wstring& out) const {
  out = sysconfig::JoinFields({sysconfig::FormatUInt(m_notifyAfter), sysconfig::FormatBool(m_notify),
                               sysconfig::FormatUInt(m_retries), sysconfig::FormatUInt(m_interval)});
}
