// Every hour (and once whenever TLS is set up): is the service's certificate still usable? The installed
// certificate of the store counts as expired 10 minutes before its end; a PEM certificate is usable between
// the "Not Before:" and "Not After :" dates of the detail file "certdetail.txt", which is made again
// whenever it is older than the certificate file. A certificate found unusable marks the current
// configuration snapshot, so that new sessions no longer offer STARTTLS and the implicit-TLS port refuses
// connections, clears the process's TLS-available flag and logs MSG_TLS_DISABLED_INVALID_CERTIFICATE once; a
// usable one while the snapshot is marked installs a snapshot without the mark.
#pragma once

#include <ctime>
#include <string>

#include "Common/amACEFramework/amScheduledTimer.h"

class amReceiveServiceControlThread;

class amReceiveServiceCertExpiryCheckTimer : public amScheduledTimer {
 public:
  // The store certificate is refused this long before it ends.
  static constexpr time_t kExpiryMargin = 600;

  amReceiveServiceCertExpiryCheckTimer();
  ~amReceiveServiceCertExpiryCheckTimer() override;

  // A null owner leaves the current one.
  void SetOwner(amReceiveServiceControlThread* owner);
  void OnTimer() override;
  void CheckCertificate();
  // The check as of `now` (UTC seconds).
  void CheckCertificateAt(time_t now);
  void CheckPermanentCertificate(time_t now);

  // The dates of the PEM certificate `certificateFile` (a plain name is taken in `pemFolder`) from the
  // detail file, regenerated when missing or older than the certificate.
  static bool ReadCertificateDates(const std::string& pemFolder, const std::string& certificateFile,
                                   time_t& notBefore, time_t& notAfter);
  // A detail line "Not After : Jan  5 12:00:00 2026 GMT" (runs of blanks allowed) to its UTC time.
  static bool ParseCertificateDate(const std::string& line, time_t& date);

 private:
  amReceiveServiceControlThread* m_pOwner;
};
