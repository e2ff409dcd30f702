// Sender authentication for the receive service (one process-wide manager): checks the sender of a session,
// or the true source of a relayed message, against SPF as the configuration's check objects say, and keeps
// the SPF evaluator with its DNS cache.
//
// Authenticate's result: 0 when the sender failed a check whose action refuses (reject: code 550;
// tempfail: code 451), with the reply text (one reply line: at most 506 octets, the code and CR LF not
// counted), a log text and a denied-connection text set. Nonzero otherwise; a result whose action is "log"
// leaves a log text and a denied-connection text (the session goes on). Header lines (the Received-SPF line,
// no line end) are added for every outcome that lets the message pass when the SPF object asks for them.
// A loopback address (this host) is not checked: nonzero, and no header line.
//
// Threads: Authenticate may run on any number of threads at once; CreateAuthenticationObjects and
// RefreshDNSCache replace the evaluator while checks run (a running check keeps the one it started with).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/amsenderauth/SPFChecker.h"
#include "family/bytebuf/BufferEx.h"
#include "platform/afx/CString.h"

class amEmailAuthContext;
class IAuthPIDlg;

class amEmailAuthManager {
 public:
  enum Stage {
    STAGE_MAIL_FROM = 4,    // the connecting IP (a relay judged on its true source is not checked here)
    STAGE_TRUE_SOURCE = 8,  // the true source IP found in the Received lines
  };

  static amEmailAuthManager* GetInstance();

  // Builds the SPF evaluator over the DNS server of the registry (amdns::DnsServerSettings).
  void CreateAuthenticationObjects();
  // Rebuilds the evaluator, with an empty cache, when the registry's DNS settings changed since it was
  // built; otherwise the cache keeps its answers for their DNS lifetimes.
  void RefreshDNSCache();
  // Uses the given evaluator from now on (a test's in-memory zone, say).
  void SetChecker(std::shared_ptr<SPFChecker> checker);

  // True when the objects switch SPF on and ask for the true-source check.
  bool GetIsSPFOnForTrueSourceIP(const EmailAuthenticationObjects& objects) const;

  // The sender-authentication section of the configuration report: one line per setting of the SPF object,
  // each ending in CR LF.
  CString GetConfigText(const EmailAuthenticationObjects& objects) const;

  // The settings pages of the checks (one: SPF), appended to `pages` as new objects the caller deletes. Each
  // reads the objects given; when it applies a change it hands the changed objects to `store`. Built in the
  // library amsenderauthui (windows); returns the number of pages added.
  int CreateAuthDlgs(const EmailAuthenticationObjects& objects, std::vector<IAuthPIDlg*>& pages,
                     const std::function<void(const EmailAuthenticationObjects&)>& store);

  int Authenticate(int stage, const amEmailAuthContext* context, const EmailAuthenticationObjects& objects,
                   int& replyCode, CBufferEx<char>& replyText, CString& logText, CString& deniedText,
                   std::vector<CBufferEx<char>>& headerLines);

 private:
  amEmailAuthManager() = default;
  std::shared_ptr<SPFChecker> CurrentChecker();

  std::mutex m_Mutex;
  std::shared_ptr<SPFChecker> m_pChecker;
};
