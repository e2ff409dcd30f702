// What sender authentication needs to know of the message it judges. The receive service implements it
// over its session objects; the manager only reads it, during one Authenticate call.
#pragma once

#include <string>

class EmailAddress;

class amEmailAuthContext {
 public:
  virtual ~amEmailAuthContext();
  // The connecting IP as text.
  virtual std::wstring GetPeerIP() const = 0;
  // The true source IP found in the message's Received lines; empty when none.
  virtual std::wstring GetTrueSourceIP() const = 0;
  // The MAIL FROM path.
  virtual const EmailAddress& GetFromAddress() const = 0;
  // The HELO/EHLO name.
  virtual std::wstring GetHelloName() const = 0;
  // True for a relay whose messages are judged on their true source IP.
  virtual bool IsTrueSourceRelay() const = 0;
  // The MAIL FROM path without its angle brackets, which is what the checks judge: as text, so that the checks
  // need nothing of the receive policy's address class.
  virtual std::wstring GetStrippedFromAddress() const = 0;
};
