// The protected domains of the log library.
#include "family/ordalogging/IDBLogMessage.h"

#include <cwctype>
#include <mutex>
#include <shared_mutex>

namespace {

std::shared_mutex g_Lock;
std::vector<std::wstring> g_Domains;  // lower-cased

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

}  // namespace

// Empty entries are dropped and the rest are lower-cased before the lock is taken; the swap under
// the exclusive lock lets readers see either the whole old list or the whole new one.
void IDBLogMessage::SetProtectedDomainList(const std::vector<std::wstring>& domains) {
  std::vector<std::wstring> lowered;
  for (const std::wstring& domain : domains) {
    if (!domain.empty()) lowered.push_back(Lower(domain));
  }
  std::unique_lock lock(g_Lock);
  g_Domains.swap(lowered);
}

std::vector<std::wstring> IDBLogMessage::GetProtectedDomainList() {
  std::shared_lock lock(g_Lock);
  return g_Domains;
}

bool IDBLogMessage::IsProtectedDomain(const std::wstring& addressOrDomain) {
  const size_t at = addressOrDomain.rfind(L'@');
  const std::wstring domain = Lower(at == std::wstring::npos ? addressOrDomain : addressOrDomain.substr(at + 1));
  std::shared_lock lock(g_Lock);
  for (const std::wstring& protectedDomain : g_Domains) {
    if (domain == protectedDomain) return true;
    if (domain.size() > protectedDomain.size() && domain.ends_with(protectedDomain) &&
        domain[domain.size() - protectedDomain.size() - 1] == L'.')
      return true;
  }
  return false;
}
