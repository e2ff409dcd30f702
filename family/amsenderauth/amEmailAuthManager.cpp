// Sender authentication for the receive service; see amEmailAuthManager.h.
#include "family/amsenderauth/amEmailAuthManager.h"

#include <unistd.h>

#include <algorithm>

#include "family/amsenderauth/SPFRequest.h"
#include "family/amsenderauth/amEmailAuthContext.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/Utf8.h"

namespace {

// A reply line holds 512 octets with its code, a blank and CR LF (RFC 5321 section 4.5.3.1.5).
constexpr size_t kMaxReplyText = 512 - 6;

// Passes one octet less than the zero-filled buffer so the name stays terminated even if cut. A
// failing gethostname gives "localhost", and every new SPFChecker receives this name.
std::string LocalHostName() {
  char name[256] = {0};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// RefreshDNSCache keeps the current checker, and with it its cache, only when server, port and
// time-out all match.
bool SameDns(const amdns::DnsServerSettings& a, const amdns::DnsServerSettings& b) {
  return a.server == b.server && a.port == b.port && a.timeoutMs == b.timeoutMs;
}

// "SPF fail for <sender> from <ip>: <comment>"
std::string Describe(const SPFCheckOutcome& outcome, const std::string& sender, const std::string& ip) {
  std::string text = std::string("SPF ") + SPFSettings::ResultName(outcome.result) + " for <" + sender + "> from " + ip;
  if (!outcome.comment.empty()) text += ": " + outcome.comment;
  return text;
}

// 127/8, ::1 and ::ffff:127/104: this host itself, whose mail SPF says nothing about.
bool IsLoopback(const std::string& ip) {
  // An address SetAddress cannot parse is not treated as loopback, so Authenticate goes on to
  // check it. IPv4 matches on a first byte of 127, and IPv6 only on the sixteen bytes of ::1.
  SPFRequest request;
  if (!request.SetAddress(ip)) return false;
  if (!request.ipv6) return request.address[0] == 127;
  static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::equal(std::begin(kLoopback), std::end(kLoopback), request.address);
}

}  // namespace

// A function-local static is built once on first call, and C++ makes that construction
// thread-safe; the private constructor leaves this the only instance.
amEmailAuthManager* amEmailAuthManager::GetInstance() {
  static amEmailAuthManager instance;
  return &instance;
}

// The checker is installed even when it is not ready; the failure is only traced.
void amEmailAuthManager::CreateAuthenticationObjects() {
  auto checker = std::make_shared<SPFChecker>(amdns::DnsServerSettings::FromRegistry(), LocalHostName());
  if (!checker->IsReady()) Tracer::TraceError("Sender authentication: the SPF library could not be set up\n");
  SetChecker(std::move(checker));
}

// A running check holds its own shared_ptr, so replacing the checker here does not free it
// mid-check.
void amEmailAuthManager::RefreshDNSCache() {
  const amdns::DnsServerSettings settings = amdns::DnsServerSettings::FromRegistry();
  std::shared_ptr<SPFChecker> current = CurrentChecker();
  if (current && SameDns(current->GetDnsSettings(), settings)) return;
  SetChecker(std::make_shared<SPFChecker>(settings, LocalHostName()));
}

void amEmailAuthManager::SetChecker(std::shared_ptr<SPFChecker> checker) {
  std::lock_guard lock(m_Mutex);
  m_pChecker = std::move(checker);
}

// The copy is taken under the lock, and the caller's reference keeps that checker alive after the
// lock is released.
std::shared_ptr<SPFChecker> amEmailAuthManager::CurrentChecker() {
  std::lock_guard lock(m_Mutex);
  return m_pChecker;
}

bool amEmailAuthManager::GetIsSPFOnForTrueSourceIP(const EmailAuthenticationObjects& objects) const {
  const SPFSettings settings = objects.getSPFSettings();
  return settings.enabled && settings.checkTrueSource;
}

int amEmailAuthManager::Authenticate(int stage, const amEmailAuthContext* context,
                                     const EmailAuthenticationObjects& objects, int& replyCode,
                                     CBufferEx<char>& replyText, CString& logText, CString& deniedText,
                                     std::vector<CBufferEx<char>>& headerLines) {
  const SPFSettings settings = objects.getSPFSettings();
  // Nonzero means the message passes. It is returned before any lookup when SPF is off or there is
  // no context.
  if (!settings.enabled || context == nullptr) return 1;
  // A relay judged on its true source is checked at the end of the data, not by its own address.
  if (stage == STAGE_MAIL_FROM && context->IsTrueSourceRelay()) return 1;
  // Any stage other than STAGE_TRUE_SOURCE judges the connecting IP.
  const std::string ip = amwin::ToUtf8(stage == STAGE_TRUE_SOURCE ? context->GetTrueSourceIP() : context->GetPeerIP());
  if (ip.empty() || IsLoopback(ip)) return 1;
  std::shared_ptr<SPFChecker> checker = CurrentChecker();
  // With no checker yet, one is built lazily from the registry.
  if (!checker) {
    CreateAuthenticationObjects();
    checker = CurrentChecker();
  }
  const std::string sender = amwin::ToUtf8(context->GetStrippedFromAddress());
  const SPFCheckOutcome outcome = checker->Check(ip, amwin::ToUtf8(context->GetHelloName()), sender);
  const SPFSettings::Action action = settings.actions[outcome.result];
  const std::string description = Describe(outcome, sender, ip);
  if (action == SPFSettings::ACTION_REJECT || action == SPFSettings::ACTION_TEMPFAIL) {
    // Reject gives 550 with "5.7.1", and tempfail gives 451 with "4.7.1".
    replyCode = action == SPFSettings::ACTION_REJECT ? 550 : 451;
    std::string reply = action == SPFSettings::ACTION_REJECT ? "5.7.1 " : "4.7.1 ";
    reply += outcome.explanation.empty() ? description : description + " (" + outcome.explanation + ")";
    // The reply is cut to 506 octets, so with the three-digit code, a blank and CR LF the line
    // stays within 512.
    if (reply.size() > kMaxReplyText) reply.resize(kMaxReplyText);
    replyText = reply.c_str();
    logText = CString(amwin::FromUtf8(description));
    deniedText = logText;
    return 0;
  }
  // A log action records the text but still lets the session go on.
  if (action == SPFSettings::ACTION_LOG) {
    logText = CString(amwin::FromUtf8(description));
    deniedText = logText;
  }
  // Only outcomes that pass reach this point, and only those get the Received-SPF line, and only
  // when the outcome supplied one.
  if (settings.addHeader && !outcome.receivedSPF.empty()) headerLines.emplace_back(outcome.receivedSPF.c_str());
  return 1;
}
