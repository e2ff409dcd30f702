// The directory provider over OpenLDAP's libldap (synchronous calls, LDAPv3). See ILDAPProvider.h.
#pragma once

#include <string>
#include <vector>

#include "family/kyrldap/ILDAPProvider.h"

struct ldap;

class COpenLDAPProvider : public ILDAPProvider {
 public:
  explicit COpenLDAPProvider(bool chaseReferrals);
  ~COpenLDAPProvider() override;
  COpenLDAPProvider(const COpenLDAPProvider&) = delete;
  COpenLDAPProvider& operator=(const COpenLDAPProvider&) = delete;

  int Connect(const CLDAPProfile& profile) override;
  void Disconnect() override;
  bool IsConnected() const override { return m_pLdap != nullptr; }
  bool Search(const CLDAPProfile& profile, CamTypedPtrArray<CLDAPResult>& results) override;
  bool Search(const CLDAPProfile& profile, const wchar_t* attributes, const wchar_t* filter,
              CamTypedPtrArray<CLDAPResult>& results, int sizeLimit) override;
  int CheckConnection(const CLDAPProfile& profile) override;
  int CheckSearchBase(const CLDAPProfile& profile) override;
  int CheckSearch(const CLDAPProfile& profile, int code) override;
  const std::wstring& GetLastErrorText() const override { return m_strLastError; }

  // The filter a template stands for: "(a=v)" or "(&(a=v)(b=w)...)", every value escaped.
  static std::string TemplateFilter(const CLDAPResult& searchTemplate);

 private:
  struct Query {
    std::string base;
    int scope;
    std::string filter;
    int sizeLimit;     // 0: none
    int pageSize;      // 0: not paged
    std::vector<std::string> attributes = {"mail"};
  };

  bool EnsureConnected(const CLDAPProfile& profile);
  bool StartTls(const CLDAPProfile& profile);
  bool Bind(const CLDAPProfile& profile);
  // Runs the query (all pages); entries are appended to results when given. False on an error other than
  // "size limit exceeded"; count receives the number of entries seen.
  bool RunQuery(const CLDAPProfile& profile, const Query& query, CamTypedPtrArray<CLDAPResult>* results, int& count);
  bool RunPage(const CLDAPProfile& profile, const Query& query, CamTypedPtrArray<CLDAPResult>* results, int& count,
               std::string& cookie);
  void Fail(const CLDAPProfile& profile, const char* operation, int code);

  bool m_bChaseReferrals;
  struct ldap* m_pLdap = nullptr;
  std::wstring m_strLastError;
};
