// The log library's knowledge of the protected domains: what is logged about a message is told apart as
// inbound or outbound by them. The receive service hands its list over at every configuration load.
#pragma once

#include <string>
#include <vector>

class IDBLogMessage {
 public:
  // Replaces the list (process-wide by nature: one service's configuration per process).
  static void SetProtectedDomainList(const std::vector<std::wstring>& domains);
  static std::vector<std::wstring> GetProtectedDomainList();
  // Whether an address's domain (or a bare domain) is a protected domain or below one; case does not matter.
  static bool IsProtectedDomain(const std::wstring& addressOrDomain);
};
