// The sender-authentication message context over one session's guards: what MAIL and the true-source check
// hand to amEmailAuthManager::Authenticate. Borrows both guards; lives for one call.
#pragma once

#include "family/amsenderauth/amEmailAuthContext.h"

class ConnectionGuard;
class MessageGuard;

class RcvEmailAuthContextAdapter : public amEmailAuthContext {
 public:
  RcvEmailAuthContextAdapter(ConnectionGuard* guard, MessageGuard* messageGuard);
  ~RcvEmailAuthContextAdapter() override;

  std::wstring GetPeerIP() const override;
  std::wstring GetTrueSourceIP() const override;
  const EmailAddress& GetFromAddress() const override;
  std::wstring GetHelloName() const override;
  bool IsTrueSourceRelay() const override;
  std::wstring GetStrippedFromAddress() const override;

 private:
  ConnectionGuard* m_pGuard;
  MessageGuard* m_pMessageGuard;
};
