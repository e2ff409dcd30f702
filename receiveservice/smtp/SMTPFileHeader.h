// The bytes the receive service puts in front of every received message: the envelope lines read back by
// the message model, the Return-Path and the service's own Received line, plus the date, zone offset,
// message id and TLS texts they are made of.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/win/Guid.h"

// What one message's header block is made of; 8-bit texts as they go into the file.
struct SMTPFileHeaderFields {
  std::string sender;        // the MAIL path as stored
  std::string connectIP;     // the peer's IP
  std::string recipients;    // the accepted RCPT paths joined by "; "
  std::string messageId;     // FormatMessageId of the message's GUID
  std::string trueSource;    // the X-KYR-TRUESOURCEIP value
  std::vector<std::string> extraLines;  // sender-authentication lines, in order collected
  std::string peerName;
  std::string peerIP;
  std::string serverName;
  std::string tlsText;       // empty without TLS
  std::string registryText;  // only written for 8BITMIME bodies
  bool eightBitMime = false;
  std::string date;          // FormatHeaderDate
};

// " +HHMM" or " -HHMM" for a zone `gmtoffSeconds` east of UTC (tm_gmtoff), half-hour and +13/+14 zones
// included.
std::string FormatZoneOffset(long gmtoffSeconds);
// "Tue, 08 Dec 2026 10:15:00 +0100": local time of `when` with English names and the zone's real offset.
std::string FormatHeaderDate(time_t when);
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" of the GUID.
std::string FormatMessageId(const GUID& guid);
// The Received line's TLS text for a negotiated protocol version, cipher, key bits and verify result.
std::string FormatTLSText(int protocolVersion, const std::string& cipher, int bits, long verifyResult);
// The path of a MAIL or RCPT value without its ESMTP parameters: from the first '<' to the next '>'
// (brackets included); without brackets, the text up to the first blank or tab.
std::string EnvelopePath(const std::string& value);
// Lines 1 to 10 of the received message file.
std::string BuildSMTPFileHeader(const SMTPFileHeaderFields& fields);
