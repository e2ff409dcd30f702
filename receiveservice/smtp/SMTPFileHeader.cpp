// The header block of a received message file; see the header.
#include "receiveservice/smtp/SMTPFileHeader.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The `% 7` and `% 12` in FormatHeaderDate keep the indexes into these tables within range.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The product tag placed after the server name in the Received line.
const char kProduct[] = "- Corvane QEL";

}  // namespace

// The leading space lets the result be appended straight to the date. For example, -18000 gives "
// -0500" and 19800 gives " +0530".
std::string FormatZoneOffset(long gmtoffSeconds) {
  const long magnitude = std::labs(gmtoffSeconds);
  char text[48];
  std::snprintf(text, sizeof text, " %c%02ld%02ld", gmtoffSeconds < 0 ? '-' : '+', magnitude / 3600,
                magnitude % 3600 / 60);
  return text;
}

// An RFC 5322-style date in local time, built as "Day, DD Mon YYYY HH:MM:SS" followed by the zone
// offset.
std::string FormatHeaderDate(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d", kDays[local.tm_wday % 7], local.tm_mday,
                kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text + FormatZoneOffset(local.tm_gmtoff);
}

// A GUID in the 8-4-4-4-12 layout in upper-case hex: 36 characters, which fit the 40-byte buffer.
std::string FormatMessageId(const GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string FormatTLSText(int protocolVersion, const std::string& cipher, int bits, long verifyResult) {
  const char* version = "SSL/TLS";
  // Only the four listed version numbers get a name. Any other value, including newer TLS
  // versions, prints as "SSL/TLS".
  switch (protocolVersion) {
    case 0x0301: version = "TLSv1"; break;
    case 0x0002: version = "SSLv2"; break;
    case 0x0300: version = "SSLv3"; break;
    case 0x0302: version = "TLSv1.1"; break;
    default: break;
  }
  char text[160];
  // The cipher name is cut to 31 characters. A verify result of 0 reads PASS, and any other value
  // reads FAIL.
  std::snprintf(text, sizeof text, "with ESMTP (using %s with cipher %.31s (%d bits) verified %s)", version,
                cipher.c_str(), bits, verifyResult == 0 ? "PASS" : "FAIL");
  return text;
}

std::string BuildSMTPFileHeader(const SMTPFileHeaderFields& f) {
  // A "From " separator line and the X- lines come first, then any extra lines. A Return-Path and
  // a Received trace line follow, all ending in CRLF.
  std::string header = "From " + f.sender + " " + f.date + "\r\n";
  header += "X-Connect-IP: " + f.connectIP;
  header += "\r\nX-Envelope-To: " + f.recipients;
  header += "\r\nX-KYR-MessageID: " + f.messageId;
  header += "\r\nX-KYR-TRUESOURCEIP: " + f.trueSource;
  header += "\r\nX-KYR-MessageStatus: 1";
  for (const std::string& line : f.extraLines) header += "\r\n" + line;
  header += "\r\n";
  header += "Return-Path: " + f.sender + "\r\n";
  header += "Received: from " + f.peerName + " [" + f.peerIP + "] by " + f.serverName + " " + kProduct;
  if (!f.tlsText.empty()) header += " " + f.tlsText;
  // With 8BITMIME the registry text appears in parentheses before the "; date" that ends the
  // Received line.
  if (f.eightBitMime) {
    header += " (" + f.registryText + "); ";
  } else {
    header += " ; ";
  }
  header += f.date + "\r\n";
  return header;
}

// For example, "<a@b> SIZE=10" gives "<a@b>" and "a@b SIZE=10" gives "a@b". A '<' with no closing
// '>' falls through to the cut at the first blank or tab.
std::string EnvelopePath(const std::string& value) {
  const size_t open = value.find('<');
  if (open != std::string::npos) {
    const size_t close = value.find('>', open);
    if (close != std::string::npos) return value.substr(open, close - open + 1);
  }
  return value.substr(0, value.find_first_of(" \t"));
}
