// Reads an SPF record (RFC 7208 sections 4.5, 4.6, 5, 6 and 12) into its mechanisms and the two modifiers
// SPF acts on. The whole record is checked before any of it is used: one syntax error anywhere makes it
// unusable (a permerror).
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SPFMechanism {
  enum Type { ALL, INCLUDE, A, MX, PTR, IP4, IP6, EXISTS };
  Type type = ALL;
  char qualifier = '+';
  std::string domainSpec;          // empty: the current domain (a, mx, ptr)
  unsigned char network[16] = {};  // ip4 (4 bytes used) and ip6
  int cidr4 = 32;
  int cidr6 = 128;
};

struct SPFRecord {
  std::vector<SPFMechanism> mechanisms;
  bool hasRedirect = false;
  std::string redirect;
  bool hasExplanation = false;
  std::string explanation;  // the exp modifier's domain-spec
};

class SPFRecordParser {
 public:
  // True when a TXT record is an SPF record at all: "v=spf1" followed by a space or nothing.
  static bool IsSPFRecord(std::string_view text);
  // Reads a record that IsSPFRecord accepted; false with the reason when it is not well formed.
  static bool Parse(std::string_view text, SPFRecord& record, std::string& error);

 private:
  static bool ParseTerm(std::string_view term, SPFRecord& record, std::string& error);
  static bool ParseModifier(std::string_view name, std::string_view value, SPFRecord& record, std::string& error);
  static bool ParseMechanism(std::string_view term, SPFMechanism& mechanism);
  static bool ParseTarget(std::string_view rest, SPFMechanism& mechanism, bool cidr);
  static bool ParseNetwork(std::string_view rest, SPFMechanism& mechanism);
};
