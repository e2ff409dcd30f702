// The macros of SPF records (RFC 7208 section 7): checks a macro-string or domain-spec, and expands one for a
// request and a current domain. Expansion never fails on length: a domain longer than 253 octets loses
// labels from the left (section 7.3).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "family/amsenderauth/SPFRequest.h"

class SPFMacroExpander {
 public:
  // Where a macro-string stands: explanations alone may use "c", "r" and "t", and spaces.
  enum Context { DOMAIN_SPEC, EXPLANATION };

  // `validatedName` gives the "p" macro's value for the current domain; asked only when a "p" macro is
  // expanded.
  SPFMacroExpander(const SPFRequest& request, std::function<std::string(const std::string&)> validatedName);

  // True when the text is a well-formed macro-string for the context.
  static bool IsMacroString(std::string_view text, Context context);
  // True when the text is a well-formed domain-spec: a macro-string ending in a macro or a top label.
  static bool IsDomainSpec(std::string_view text);

  // The expansion for the current domain; false (out unspecified) when the text is not well formed.
  bool Expand(std::string_view text, const std::string& domain, Context context, std::string& out) const;
  // Expands a domain-spec and makes it a query name: no trailing dot, at most 253 octets.
  bool ExpandDomain(std::string_view text, const std::string& domain, std::string& out) const;

  // Drops labels from the left until the name fits in 253 octets.
  static void TruncateDomain(std::string& name);

 private:
  struct Macro;
  static bool ReadMacro(std::string_view text, size_t& at, Context context, Macro& macro);
  std::string Value(char letter, const std::string& domain) const;
  static std::string Transform(const std::string& value, const Macro& macro);

  const SPFRequest& m_Request;
  std::function<std::string(const std::string&)> m_ValidatedName;
};
