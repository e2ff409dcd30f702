// File URLs; see FileUrl.h.
#include "platform/ui/FileUrl.h"

#include <strings.h>

namespace amui {

namespace {

constexpr char kScheme[] = "file://";
// sizeof counts the terminating NUL, hence the minus one: 7 characters.
constexpr size_t kSchemeLength = sizeof kScheme - 1;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: "/a%20b" decodes to "/a b". "/a%2" fails because i + 2 is past the end. "%00" fails, so
// the decoded path never holds an embedded NUL.
bool PercentDecode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

}  // namespace

bool LocalPathOfFileUrl(const std::string& url, std::string& path, std::string& fragment) {
  if (url.size() < kSchemeLength || ::strncasecmp(url.c_str(), kScheme, kSchemeLength) != 0) return false;
  const size_t slash = url.find('/', kSchemeLength);
  if (slash == std::string::npos) return false;
  const std::string host = url.substr(kSchemeLength, slash - kSchemeLength);
  if (!host.empty() && ::strcasecmp(host.c_str(), "localhost") != 0) return false;
  // The fragment is searched from the path start on, kept with its '#', and not decoded.
  const size_t hash = url.find('#', slash);
  const std::string encoded = url.substr(slash, hash == std::string::npos ? std::string::npos : hash - slash);
  // The '?' check runs on the undecoded text, so "%3F" decodes into a literal '?' in the path and
  // is accepted.
  if (encoded.find('?') != std::string::npos) return false;
  fragment = hash == std::string::npos ? std::string() : url.substr(hash);
  return PercentDecode(encoded, path) && !path.empty() && path[0] == '/';
}

std::string FileUrlOf(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = kScheme;
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace amui
