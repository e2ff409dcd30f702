// Reverse and forward lookups for the connection guard over c-ares.
#include "family/amdns/AresResolver.h"

#include <arpa/nameser.h>

#include "family/amdns/DnsQueryBatch.h"
#include "platform/win/Utf8.h"

namespace amdns {

AresResolver::AresResolver(const DnsServerSettings& settings) : m_settings(settings) {}

DnsLookupStatus AresResolver::lookupPTR(const std::wstring& ip, std::wstring& name) {
  name.clear();
  // A text that is not one IPv4 or IPv6 address gives an empty name, so the lookup fails here
  // without asking any server.
  const std::string reverse = ReverseLookupName(amwin::ToUtf8(ip));
  if (reverse.empty()) return DnsLookupStatus::Failed;
  std::vector<DnsQuestion> questions(1);
  questions[0].name = reverse;
  questions[0].type = ns_t_ptr;
  RunDnsQuestions(m_settings, questions);
  switch (questions[0].status) {
    // OnAnswer turns an answer with no names into NoData, so Answered always holds at least one
    // name, and front() is the PTR target before its aliases.
    case DnsAnswerStatus::Answered:
      name = amwin::FromUtf8(questions[0].names.front());
      return DnsLookupStatus::Found;
    case DnsAnswerStatus::NoSuchName:
    case DnsAnswerStatus::NoData:
      return DnsLookupStatus::NotFound;
    default:
      return DnsLookupStatus::Failed;
  }
}

DnsLookupStatus AresResolver::lookupAddresses(const std::wstring& name, std::vector<std::wstring>& addresses) {
  addresses.clear();
  std::string host = amwin::ToUtf8(name);
  // "mail.test." and "mail.test" ask the same question.
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return DnsLookupStatus::Failed;
  std::vector<DnsQuestion> questions(2);
  questions[0].name = host;
  questions[0].type = ns_t_a;
  questions[1].name = host;
  questions[1].type = ns_t_aaaa;
  RunDnsQuestions(m_settings, questions);
  bool failed = false;
  // Addresses come A first, then AAAA. Only a server failure or a time-out counts as failed;
  // NoSuchName and NoData do not.
  for (const DnsQuestion& question : questions) {
    for (const std::string& address : question.addresses) addresses.push_back(amwin::FromUtf8(address));
    failed = failed || question.status == DnsAnswerStatus::ServerFailure ||
             question.status == DnsAnswerStatus::TimedOut;
  }
  // Any address wins, so an answered A with a timed-out AAAA still gives Found.
  if (!addresses.empty()) return DnsLookupStatus::Found;
  return failed ? DnsLookupStatus::Failed : DnsLookupStatus::NotFound;
}

}  // namespace amdns
