// The in-memory zone; see SPFZoneSource.h.
#include "family/amsenderauth/SPFZoneSource.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

// Lower-cases every octet and drops one trailing dot, so "Mail.Example.COM." becomes
// "mail.example.com". Both the zone's keys and each looked-up name pass through it, which makes
// lookups blind to case and to a final dot.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Matches the type text exactly and case-sensitively, so "txt" is not "TXT". Any other text gives
// 0, the zone's TYPE_OTHER, and such a record only makes its name exist.
int TypeOf(const std::string& type) {
  static const std::pair<const char*, int> kTypes[] = {{"A", SPFDnsSource::TYPE_A},     {"AAAA", SPFDnsSource::TYPE_AAAA},
                                                       {"MX", SPFDnsSource::TYPE_MX},   {"PTR", SPFDnsSource::TYPE_PTR},
                                                       {"TXT", SPFDnsSource::TYPE_TXT}, {"CNAME", 5}};
  for (const auto& known : kTypes) {
    if (type == known.first) return known.second;
  }
  return 0;
}

// The record as the evaluator takes it: addresses as bytes, names without trailing dot; empty when the
// data does not fit the type.
bool Encode(int type, const std::string& data, std::string& out) {
  unsigned char bytes[16];
  switch (type) {
    case SPFDnsSource::TYPE_A:
      if (inet_pton(AF_INET, data.c_str(), bytes) != 1) return false;
      out.assign(reinterpret_cast<const char*>(bytes), 4);
      return true;
    case SPFDnsSource::TYPE_AAAA:
      if (inet_pton(AF_INET6, data.c_str(), bytes) != 1) return false;
      out.assign(reinterpret_cast<const char*>(bytes), 16);
      return true;
    // TXT text is kept as written, case included.
    case SPFDnsSource::TYPE_TXT:
      out = data;
      return true;
    // MX, PTR and CNAME data are names, lower-cased and stripped of a trailing dot so Lookup can
    // follow them as keys.
    default:
      out = Lower(data);
      return true;
  }
}

}  // namespace

SPFZoneSource::SPFZoneSource(const std::vector<SPFZoneRecord>& zone) {
  for (const SPFZoneRecord& record : zone) Add(record);
}

void SPFZoneSource::Add(const SPFZoneRecord& record) {
  const std::string name = Lower(record.domain);
  const int type = TypeOf(record.type);
  // NXDOMAIN marks the name missing even when earlier records made it exist; answers already
  // stored for its other types still come back from Lookup.
  if (record.data == "NXDOMAIN") {
    m_Names[name] = true;
    return;
  }
  // emplace leaves an existing entry alone, so a name already marked missing stays missing.
  m_Names.emplace(name, false);
  if (type == TYPE_OTHER) return;
  SPFDnsAnswer& answer = m_Answers[{name, type}];
  if (record.data == "TIMEOUT") {
    answer.status = SPFDnsStatus::Failed;
    return;
  }
  std::string encoded;
  if (!Encode(type, record.data, encoded)) return;
  // The first record turns an empty answer to Answered, even after a TIMEOUT. Once the answer
  // holds records, a later TIMEOUT makes it Failed, and further records are no longer added.
  if (answer.records.empty()) answer.status = SPFDnsStatus::Answered;
  if (answer.status == SPFDnsStatus::Answered) answer.records.push_back(encoded);
  answer.ttl = 3600;
}

// An answer that is Answered but holds no records counts as absent, so Lookup goes on to look for
// a CNAME instead.
const SPFDnsAnswer* SPFZoneSource::Find(const std::string& name, int type) const {
  auto found = m_Answers.find({name, type});
  if (found == m_Answers.end() || (found->second.status == SPFDnsStatus::Answered && found->second.records.empty())) {
    return nullptr;
  }
  return &found->second;
}

SPFDnsAnswer SPFZoneSource::Lookup(const std::string& name, Type type, Clock::time_point) const {
  std::string current = Lower(name);
  // A few CNAME steps, as a resolver follows them; a longer chain ends as a failure.
  for (int step = 0; step < 8; ++step) {
    if (const SPFDnsAnswer* answer = Find(current, type)) return *answer;
    const SPFDnsAnswer* alias = Find(current, TYPE_CNAME);
    if (alias == nullptr || alias->status != SPFDnsStatus::Answered) {
      auto known = m_Names.find(current);
      SPFDnsAnswer missing;
      // With no usable alias, a name never added or marked by NXDOMAIN gives NoSuchName, and a
      // known name lacking this type gives NoData; a CNAME answer that is not Answered, such as a
      // TIMEOUT, passes its own status on.
      missing.status = known == m_Names.end() || known->second ? SPFDnsStatus::NoSuchName : SPFDnsStatus::NoData;
      if (alias != nullptr) missing.status = alias->status;
      return missing;
    }
    // Only the first CNAME target is followed; Encode has already lower-cased it.
    current = alias->records.front();
  }
  return SPFDnsAnswer{};
}
