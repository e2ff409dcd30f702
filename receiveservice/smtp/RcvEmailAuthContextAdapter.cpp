// The sender-authentication context of a session; see RcvEmailAuthContextAdapter.h.
#include "receiveservice/smtp/RcvEmailAuthContextAdapter.h"

#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/EmailAddress.h"
#include "receivepolicy/MessageGuard.h"

// Neither pointer is checked. Each getter dereferences its guard, so both guards must be non-null
// and outlive the adapter.
RcvEmailAuthContextAdapter::RcvEmailAuthContextAdapter(ConnectionGuard* guard, MessageGuard* messageGuard)
    : m_pGuard(guard), m_pMessageGuard(messageGuard) {}

RcvEmailAuthContextAdapter::~RcvEmailAuthContextAdapter() = default;

std::wstring RcvEmailAuthContextAdapter::GetPeerIP() const { return m_pGuard->getPeerIP(); }

std::wstring RcvEmailAuthContextAdapter::GetTrueSourceIP() const { return m_pGuard->getTrueSourceIP(); }

const EmailAddress& RcvEmailAuthContextAdapter::GetFromAddress() const { return m_pMessageGuard->getFromAddress(); }

std::wstring RcvEmailAuthContextAdapter::GetHelloName() const { return m_pGuard->getHelloName(); }

// Only the true-source-relay classification counts. Every other classification gives false.
bool RcvEmailAuthContextAdapter::IsTrueSourceRelay() const {
  return m_pGuard->getConnectionClassification() == ConnectionGuard::TRUE_SOURCE_RELAY;
}

// The same address as GetFromAddress, in its stripped form as the message guard gives it.
std::wstring RcvEmailAuthContextAdapter::GetStrippedFromAddress() const {
  return m_pMessageGuard->getFromAddress().getStrippedAddress();
}
