// The macros of SPF records (RFC 7208 section 7): checks a macro-string or domain-spec, and expands one for a
// request and a current domain. Expansion never fails on length: a domain longer than 253 octets loses
// labels from the left (section 7.3). A record of 64 KB can expand to megabytes, so expansion also ends when
// the check's deadline passes, and a caller may bound what it keeps.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "family/amsenderauth/SPFRequest.h"

class SPFMacroExpander {
 public:
  // Where a macro-string stands: explanations alone may use "c", "r" and "t", and spaces.
  enum Context { DOMAIN_SPEC, EXPLANATION };
  using Clock = std::chrono::steady_clock;

  // `validatedName` gives the "p" macro's value for the current domain; asked only when a "p" macro is
  // expanded. Past `deadline` every expansion fails.
  SPFMacroExpander(const SPFRequest& request, std::function<std::string(const std::string&)> validatedName,
                   Clock::time_point deadline = Clock::time_point::max());

  // True when the text is a well-formed macro-string for the context.
  static bool IsMacroString(std::string_view text, Context context);
  // True when the text is a well-formed domain-spec: a macro-string ending in a macro or a top label.
  static bool IsDomainSpec(std::string_view text);

  // The expansion for the current domain, cut to its first `maxLength` octets; false (out unspecified) when
  // the text is not well formed or the deadline passed.
  bool Expand(std::string_view text, const std::string& domain, Context context, std::string& out,
              size_t maxLength = std::string::npos) const;
  // Expands a domain-spec and makes it a query name: no trailing dot, at most 253 octets.
  bool ExpandDomain(std::string_view text, const std::string& domain, std::string& out) const;

  // Drops labels from the left until the name fits in 253 octets.
  static void TruncateDomain(std::string& name);

 private:
  struct Macro;
  // Expand that keeps only the last `keepTail` octets of a long result.
  bool Expand(std::string_view text, const std::string& domain, Context context, std::string& out, size_t maxLength,
              size_t keepTail) const;
  static bool ReadMacro(std::string_view text, size_t& at, Context context, Macro& macro);
  std::string AddressText() const;
  std::string Value(char letter, const std::string& domain) const;
  static std::string Transform(const std::string& value, const Macro& macro);

  const SPFRequest& m_Request;
  std::function<std::string(const std::string&)> m_ValidatedName;
  Clock::time_point m_Deadline;
  std::string m_Address;  // the "i" macro's value
};
