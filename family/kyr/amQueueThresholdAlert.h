// The pending-message alert of one queue folder: which files count, the threshold, the switch, and when
// an alert is due. An alert is written when the count first goes over the threshold, and again as a
// reminder while it stays over; once the count is back at or below the threshold the next rise alerts
// at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class amQueueThresholdAlert {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kReminderPeriod{60};

  // `extension` with or without its dot.
  void Configure(const std::wstring& extension, int32_t threshold, bool enabled);
  const std::wstring& GetExtension() const { return extension_; }
  int32_t GetThreshold() const { return threshold_; }
  bool IsEnabled() const { return enabled_; }

  // Forgets an alert already written, so that the next count over the threshold alerts at once.
  void Rearm() { alerted_ = false; }

  // Whether `count` pending files at `now` call for an alert; records it when they do.
  bool IsAlertDue(int64_t count, Clock::time_point now);

  // Regular files in `nativeFolder` whose names end with `extension` (without regard to case); dot
  // names are not messages. The scan stops at `limit` entries so that a flooded folder cannot stall the
  // caller for long. -1 when the folder cannot be read.
  static int64_t CountPending(const std::string& nativeFolder, const std::wstring& extension,
                              int64_t limit = 1000000);

 private:
  std::wstring extension_ = L".msg";
  int32_t threshold_ = 0;
  bool enabled_ = false;
  bool alerted_ = false;
  Clock::time_point lastAlert_{};
};
