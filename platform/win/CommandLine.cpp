// Windows command-line splitting; see CommandLine.h.
#include "platform/win/CommandLine.h"

namespace amwin {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

size_t SkipBlanks(std::wstring_view line, size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

// Each quote only toggles grouping and is dropped, and backslashes stay literal, so "C:\a b\x.exe"
// -y gives C:\a b\x.exe.
std::wstring ProgramName(std::wstring_view line, size_t* at) {
  std::wstring name;
  bool quoted = false;
  for (; *at < line.size(); ++*at) {
    const wchar_t c = line[*at];
    if (c == L'"') {
      quoted = !quoted;
    } else if (!quoted && IsBlank(c)) {
      break;
    } else {
      name += c;
    }
  }
  return name;
}

// Reads up to the first blank outside quotes and leaves *at there. For example, a\\\"b (three
// backslashes, then a quote) gives a\"b: count/2 keeps one backslash, and the odd count makes the
// quote literal.
std::wstring Argument(std::wstring_view line, size_t* at) {
  std::wstring arg;
  bool quoted = false;
  size_t i = *at;
  while (i < line.size() && (quoted || !IsBlank(line[i]))) {
    const wchar_t c = line[i];
    if (c == L'\\') {
      size_t count = 0;
      while (i < line.size() && line[i] == L'\\') {
        ++count;
        ++i;
      }
      if (i < line.size() && line[i] == L'"') {
        arg.append(count / 2, L'\\');
        if (count % 2 == 1) {
          arg += L'"';
          ++i;
        }
      } else {
        arg.append(count, L'\\');
      }
    } else if (c == L'"') {
      // Inside quotes, two quotes in a row give one literal quote and the quoted part goes on.
      if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
        arg += L'"';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else {
      arg += c;
      ++i;
    }
  }
  *at = i;
  return arg;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine) {
  std::vector<std::wstring> args;
  size_t at = SkipBlanks(commandLine, 0);
  // An empty or all-blank line gives no arguments, not even a program name.
  if (at == commandLine.size()) return args;
  args.push_back(ProgramName(commandLine, &at));
  // Blanks are skipped after each argument, so trailing blanks add no empty argument.
  for (at = SkipBlanks(commandLine, at); at < commandLine.size(); at = SkipBlanks(commandLine, at)) {
    args.push_back(Argument(commandLine, &at));
  }
  return args;
}

}  // namespace amwin
