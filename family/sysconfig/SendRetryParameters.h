// One stage of the send service's retry scheme: retry every `interval` minutes, `retries` times, and
// (when notify is on) tell the sender after `notifyAfter` retries of this stage.
// Encoded "notifyAfter;notify;retries;interval".
#pragma once

#include <string>

class SendRetryParameters {
 public:
  SendRetryParameters() = default;
  SendRetryParameters(unsigned int notifyAfter, bool notify, unsigned int retries, unsigned int interval);
  // From the encoded form; throws ConfigException(INVALID_FORMAT).
  explicit SendRetryParameters(const std::wstring& encoded);

  unsigned int getNotifyAfter() const { return m_notifyAfter; }
  void setNotifyAfter(unsigned int notifyAfter) { m_notifyAfter = notifyAfter; }
  bool isNotifyEnabled() const { return m_notify; }
  void setIsNotifyEnabled(bool notify) { m_notify = notify; }
  unsigned int getRetries() const { return m_retries; }
  void setRetries(unsigned int retries) { m_retries = retries; }
  unsigned int getInterval() const { return m_interval; }
  void setInterval(unsigned int interval) { m_interval = interval; }

  void encode(std::wstring& out) const;
  bool operator==(const SendRetryParameters& other) const = default;

 private:
  unsigned int m_notifyAfter = 1;
  bool m_notify = false;
  unsigned int m_retries = 0;
  unsigned int m_interval = 0;
};
