// Splitting a Windows command line into arguments, by the rules a Windows program's start-up code applies
// (those of CommandLineToArgvW and the C run-time library):
// - the program name (first argument) ends at the first blank or tab outside quotes; quotes in it only group,
//   and backslashes are taken literally;
// - in the other arguments, 2n backslashes before a quote give n backslashes and the quote groups; 2n+1
//   backslashes before a quote give n backslashes and a literal quote; backslashes elsewhere are literal;
// - inside quotes, two quotes in a row give one literal quote and the quoted part goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace amwin {

std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

}  // namespace amwin
