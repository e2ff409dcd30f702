// Search filters built from values that come from outside (an envelope recipient, say): every value is
// escaped as RFC 4515 asks, so that '*', '(', ')', '\' and NUL in it match themselves and can never widen
// or restructure the filter.
#pragma once

#include <string>
#include <string_view>

namespace kyrldap {

// The value with '*', '(', ')', '\' and NUL written as \2a, \28, \29, \5c and \00.
std::string EscapeFilterValue(std::string_view value);
// "(attribute=escaped value)"; the attribute name itself is ours and taken as it is.
std::string EqualityFilter(std::string_view attribute, std::string_view value);

// An attribute value written into a distinguished name (RFC 4514): ',', '+', '"', '\\', '<', '>', ';', '=',
// NUL, a leading '#' or space and a trailing space are escaped with a backslash.
std::string EscapeDNValue(std::string_view value);

}  // namespace kyrldap
