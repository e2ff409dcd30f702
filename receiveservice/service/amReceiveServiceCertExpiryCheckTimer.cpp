// The certificate expiry check; see the header.
#include "receiveservice/service/amReceiveServiceCertExpiryCheckTimer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/CertFiles.h"
#include "family/certstore/amCertificateID.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "platform/win/Utf8.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/service/amReceiveServiceControlThread.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// Months are matched exactly and case-sensitively, and the index becomes tm_mon.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void LogInvalidCertificate() {
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                     MSG_TLS_DISABLED_INVALID_CERTIFICATE);
}

// The modification time in nanoseconds; false when the file is missing.
bool ModifiedAt(const std::string& path, long long& when) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  // Seconds and nanoseconds are folded into one number, so two files can be ordered even within
  // the same second.
  when = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  return true;
}

// Changes the mark on a copy and publishes the copy. Sessions already holding the old snapshot
// keep it unchanged.
void InstallCopy(const amSMTP_ServerConfig& current, int invalid) {
  auto copy = std::make_shared<amSMTP_ServerConfig>(current);
  copy->certificateInvalid = invalid;
  amSMTP_ServerConfigFactory::Instance().SetCurrent(copy);
}

// Reads the next word of `text` from `at`, after any blanks.
std::string NextWord(const std::string& text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  // With no word left, start equals at and the result is empty.
  const size_t start = at;
  while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' && text[at] != '\n') ++at;
  return text.substr(start, at - start);
}

// Empty text is rejected, so a missing field fails the checks that use this.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

amReceiveServiceCertExpiryCheckTimer::amReceiveServiceCertExpiryCheckTimer() : m_pOwner(nullptr) {}

amReceiveServiceCertExpiryCheckTimer::~amReceiveServiceCertExpiryCheckTimer() {
  CancelTimer();
  DetachProxy();
}

void amReceiveServiceCertExpiryCheckTimer::SetOwner(amReceiveServiceControlThread* owner) {
  if (owner != nullptr) m_pOwner = owner;
}

void amReceiveServiceCertExpiryCheckTimer::OnTimer() { CheckCertificate(); }

void amReceiveServiceCertExpiryCheckTimer::CheckCertificate() { CheckCertificateAt(time(nullptr)); }

// Does nothing without a configuration or when TLS is already off. A permanent certificate is
// judged by its file dates. Otherwise an unparsable certificate id leaves everything unchanged.
void amReceiveServiceCertExpiryCheckTimer::CheckCertificateAt(time_t now) {
  std::shared_ptr<amSMTP_ServerConfig> current = amSMTP_ServerConfigFactory::Instance().GetCurrent();
  if (!current || !ReceiveServiceState::IsTLSAvailable()) return;
  if (SMTPRegistry().usePermanentCertificate()) {
    CheckPermanentCertificate(now);
    return;
  }
  amCertificateID certificate(amwin::ToUtf8(current->certificateId));
  if (!certificate.IsValid()) return;
  // A certificate that expires within kExpiryMargin of now already counts as invalid.
  if (now + kExpiryMargin > certificate.GetExpiryDate()) {
    int expected = 0;
    // Sessions read the mark of the shared snapshot while it changes.
    if (current->certificateInvalid.compare_exchange_strong(expected, 1)) {
      ReceiveServiceState::SetTLSAvailable(false);
      LogInvalidCertificate();
    }
    return;
  }
  // A later check that finds the certificate good again publishes a copy with the mark cleared.
  // This does not itself turn TLS back on.
  if (current->certificateInvalid.load() == 1) InstallCopy(*current, 0);
}

void amReceiveServiceCertExpiryCheckTimer::CheckPermanentCertificate(time_t now) {
  std::shared_ptr<amSMTP_ServerConfig> current = amSMTP_ServerConfigFactory::Instance().GetCurrent();
  if (!current || !ReceiveServiceState::IsTLSAvailable()) return;
  SMTPRegistry registry;
  time_t notBefore = 0;
  time_t notAfter = 0;
  if (!ReadCertificateDates(amwin::ToUtf8(registry.getPEMCertificateFolder()),
                            amwin::ToUtf8(registry.getPEMCertificateFile()), notBefore, notAfter)) {
    return;
  }
  // Both bounds are inclusive. If the dates cannot be read, the early return leaves the state as
  // it was.
  const bool usable = notBefore <= now && now <= notAfter;
  const int invalid = current->certificateInvalid.load();
  // Unlike the id path, this path publishes a marked copy instead of changing the shared snapshot.
  if (!usable && invalid == 0) {
    InstallCopy(*current, 1);
    ReceiveServiceState::SetTLSAvailable(false);
    LogInvalidCertificate();
  } else if (usable && invalid == 1) {
    InstallCopy(*current, 0);
  }
}

bool amReceiveServiceCertExpiryCheckTimer::ReadCertificateDates(const std::string& pemFolder,
                                                               const std::string& certificateFile, time_t& notBefore,
                                                               time_t& notAfter) {
  // The detail file always lives in the application directory, whatever pemFolder says.
  const std::string path = certstore::JoinPath(CCertificateGenerator::GetApplicationDirectory(), "certdetail.txt");
  const std::string certificate = certstore::JoinPath(pemFolder, certificateFile);
  long long detailTime = 0;
  long long certificateTime = 0;
  // A detail file older than the certificate describes a certificate that was replaced.
  if (!ModifiedAt(path, detailTime) || (ModifiedAt(certificate, certificateTime) && detailTime < certificateTime)) {
    // Success is judged only by the detail file existing afterwards. A missing certificate file is
    // not treated as newer, so an existing detail file is then kept.
    CCertificateGenerator generator;
    generator.SetOutputDirectory(CCertificateGenerator::GetApplicationDirectory());
    generator.SetCertificateDirectory(pemFolder);
    generator.SetCertificateFile(certificateFile);
    generator.GenPEMCertificateDetailFile();
    if (!ModifiedAt(path, detailTime)) return false;
  }
  std::string text;
  if (!certstore::ReadWholeFile(path, text)) return false;
  const size_t before = text.find("Not Before:");
  if (before == std::string::npos) return false;
  const size_t beforeEnd = text.find('\n', before);
  const std::string beforeLine = text.substr(before, beforeEnd == std::string::npos ? std::string::npos : beforeEnd - before);
  // "Not After :" is searched only after "Not Before:", so a file listing them the other way round
  // fails.
  const size_t after = text.find("Not After :", before);
  if (after == std::string::npos) return false;
  const size_t afterEnd = text.find('\n', after);
  const std::string afterLine = text.substr(after, afterEnd == std::string::npos ? std::string::npos : afterEnd - after);
  time_t first = 0;
  time_t last = 0;
  // Both dates must parse. Otherwise the outputs are left untouched.
  if (!ParseCertificateDate(beforeLine, first) || !ParseCertificateDate(afterLine, last)) return false;
  notBefore = first;
  notAfter = last;
  return true;
}

// Reads the text after the first colon as month, day, clock, four-digit year and optional zone.
// For example, the clock "08:30:00" gives hour 8, minute 30 and second 0.
bool amReceiveServiceCertExpiryCheckTimer::ParseCertificateDate(const std::string& line, time_t& date) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  size_t at = colon + 1;
  const std::string month = NextWord(line, at);
  const std::string day = NextWord(line, at);
  const std::string clock = NextWord(line, at);
  const std::string year = NextWord(line, at);
  const std::string zone = NextWord(line, at);
  struct tm broken {};
  // -1 marks "no month matched" until the loop finds one.
  broken.tm_mon = -1;
  for (int i = 0; i < 12; ++i) {
    if (month == kMonths[i]) broken.tm_mon = i;
  }
  if (broken.tm_mon < 0 || !AllDigits(day) || day.size() > 2 || !AllDigits(year) || year.size() != 4) return false;
  // A missing zone is accepted. Any zone other than GMT is rejected, since the date is converted
  // as UTC.
  if (!zone.empty() && zone != "GMT") return false;
  broken.tm_mday = std::atoi(day.c_str());
  broken.tm_year = std::atoi(year.c_str()) - 1900;
  if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':' || !AllDigits(clock.substr(0, 2)) ||
      !AllDigits(clock.substr(3, 2)) || !AllDigits(clock.substr(6, 2))) {
    return false;
  }
  broken.tm_hour = std::atoi(clock.substr(0, 2).c_str());
  broken.tm_min = std::atoi(clock.substr(3, 2).c_str());
  broken.tm_sec = std::atoi(clock.substr(6, 2).c_str());
  // A second of 60 is allowed for a leap second. The day is not checked against its month, and
  // timegm rolls an overflow such as day 31 of a shorter month into the next month.
  if (broken.tm_mday < 1 || broken.tm_mday > 31 || broken.tm_hour > 23 || broken.tm_min > 59 || broken.tm_sec > 60) {
    return false;
  }
  // timegm reads the fields as UTC, so the local time zone plays no part.
  date = timegm(&broken);
  return true;
}
