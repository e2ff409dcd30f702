// Filter escaping; see LDAPFilter.h.
#include "family/kyrldap/LDAPFilter.h"

namespace kyrldap {

std::string EscapeFilterValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char ch : value) {
    switch (ch) {
      // Each special character becomes its two-digit hex escape: "a*(b" becomes "a\2a\28b", so it
      // matches literally and cannot act as a wildcard or a grouping.
      case '*': escaped += "\\2a"; break;
      case '(': escaped += "\\28"; break;
      case ')': escaped += "\\29"; break;
      case '\\': escaped += "\\5c"; break;
      case '\0': escaped += "\\00"; break;
      default: escaped += ch;
    }
  }
  return escaped;
}

// Only the value is escaped, never the attribute name.
std::string EqualityFilter(std::string_view attribute, std::string_view value) {
  return "(" + std::string(attribute) + "=" + EscapeFilterValue(value) + ")";
}

std::string EscapeDNValue(std::string_view value) {
  std::string escaped;
  for (size_t i = 0; i < value.size(); ++i) {
    const char ch = value[i];
    // NUL is the one character written as a hex escape; the others keep their character behind a
    // backslash.
    if (ch == '\0') {
      escaped += "\\00";
      continue;
    }
    const bool special = std::string_view(",+\"\\<>;=").find(ch) != std::string_view::npos;
    const bool edge = (i == 0 && (ch == '#' || ch == ' ')) || (i + 1 == value.size() && ch == ' ');
    if (special || edge) escaped += '\\';
    escaped += ch;
  }
  return escaped;
}

}  // namespace kyrldap
