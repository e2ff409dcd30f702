// The administrator alert on a queue: whether it is on, and the message count above which it fires.
#pragma once

class ThresholdAlertParams {
 public:
  ThresholdAlertParams() = default;
  ThresholdAlertParams(bool enabled, unsigned int level) : m_enabled(enabled), m_level(level) {}

  bool isEnabled() const { return m_enabled; }
  void setIsEnabled(bool enabled) { m_enabled = enabled; }
  unsigned int getLevel() const { return m_level; }
  void setLevel(unsigned int level) { m_level = level; }

  bool operator==(const ThresholdAlertParams& other) const = default;

 private:
  bool m_enabled = true;
  unsigned int m_level = 1000;
};
