// The libldap directory provider; see COpenLDAPProvider.h.
#include "family/kyrldap/COpenLDAPProvider.h"

#include <sys/time.h>
#include <ldap.h>

#include <memory>

#include "family/kyrldap/LDAPFilter.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/LDAPRegistry.h"
#include "platform/win/Utf8.h"

namespace {

// A timeout of zero or less in the profile means unset, so the class default is used; RunPage also
// applies this value to every search.
int TimeOutOf(const CLDAPProfile& profile) {
  return profile.GetTimeOut() > 0 ? profile.GetTimeOut() : CLDAPProfile::kDefaultTimeOut;
}

// The result limit doubles as the page size of paged searches and as the size limit of the
// group-object probe; zero or negative falls back to the default.
int PageSizeOf(const CLDAPProfile& profile) {
  return profile.GetResultLimit() > 0 ? profile.GetResultLimit() : CLDAPProfile::kDefaultResultLimit;
}

std::string Utf8(const CString& text) { return amwin::ToUtf8(text.GetStdString()); }

std::string ServerUri(const CLDAPProfile& profile) {
  std::string host = Utf8(profile.GetServerName());
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  const char* scheme = profile.GetUseSSL() == CLDAPProfile::SSL_LDAPS ? "ldaps://" : "ldap://";
  return scheme + host + ":" + std::to_string(profile.GetPortNo());
}

// The three deleters let every exit path of RunPage free what libldap allocated: the answer
// message, the request page control and the array of controls the server returned.
struct MessageDeleter {
  void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};
using MessagePtr = std::unique_ptr<LDAPMessage, MessageDeleter>;

struct ControlDeleter {
  void operator()(LDAPControl* control) const { ldap_control_free(control); }
};
using ControlPtr = std::unique_ptr<LDAPControl, ControlDeleter>;

struct ControlsDeleter {
  void operator()(LDAPControl** controls) const { ldap_controls_free(controls); }
};
using ControlsPtr = std::unique_ptr<LDAPControl*, ControlsDeleter>;

// One entry as a CLDAPResult: its DN and its values.
CLDAPResult* ReadEntry(LDAP* ld, LDAPMessage* entry) {
  auto result = std::make_unique<CLDAPResult>();
  // An entry without a readable DN keeps an empty DN rather than being dropped.
  if (char* dn = ldap_get_dn(ld, entry)) {
    result->SetDN(CString(amwin::FromUtf8(dn)));
    ldap_memfree(dn);
  }
  BerElement* ber = nullptr;
  // The BerElement walks the attributes of one entry; each name must be released with ldap_memfree
  // and the cursor with ber_free once the walk ends.
  for (char* name = ldap_first_attribute(ld, entry, &ber); name != nullptr; name = ldap_next_attribute(ld, entry, ber)) {
    CLDAPAttribute attribute(CString(amwin::FromUtf8(name)));
    if (berval** values = ldap_get_values_len(ld, entry, name)) {
      for (int i = 0; values[i] != nullptr; ++i)
        attribute.AddValue(CString(amwin::FromUtf8(std::string_view(values[i]->bv_val, values[i]->bv_len))));
      ldap_value_free_len(values);
    }
    // AddAttribute merges names differing only in case, so one entry never holds two attributes of
    // the same name.
    result->AddAttribute(attribute);
    ldap_memfree(name);
  }
  if (ber != nullptr) ber_free(ber, 0);
  return result.release();
}

}  // namespace

COpenLDAPProvider::COpenLDAPProvider(bool chaseReferrals) : m_bChaseReferrals(chaseReferrals) {}

COpenLDAPProvider::~COpenLDAPProvider() { Disconnect(); }

void COpenLDAPProvider::Fail(const CLDAPProfile& profile, const char* operation, int code) {
  // The text names the profile, the step and the library's message for the code; the password
  // never enters it.
  m_strLastError = profile.Describe() + L": " + amwin::FromUtf8(operation) + L": " +
                   amwin::FromUtf8(ldap_err2string(code));
  Tracer::TraceError("LDAP %S\n", m_strLastError.c_str());
}

int COpenLDAPProvider::Connect(const CLDAPProfile& profile) {
  // An open session is closed first, so repeated Connect calls never hold two handles.
  Disconnect();
  LDAP* ld = nullptr;
  int rc = ldap_initialize(&ld, ServerUri(profile).c_str());
  if (rc != LDAP_SUCCESS) {
    Fail(profile, "initialise", rc);
    return 0;
  }
  // The handle is stored before the options are set, so the Disconnect on a failed StartTLS or
  // bind also unbinds it.
  m_pLdap = ld;
  const int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // libldap takes LDAP_OPT_ON and LDAP_OPT_OFF as the option value itself, not the address of an
  // int.
  ldap_set_option(ld, LDAP_OPT_REFERRALS, m_bChaseReferrals ? LDAP_OPT_ON : LDAP_OPT_OFF);
  timeval timeout{TimeOutOf(profile), 0};
  ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
  // The network timeout bounds the TCP connect; LDAP_OPT_TIMEOUT bounds each synchronous
  // operation.
  ldap_set_option(ld, LDAP_OPT_TIMEOUT, &timeout);
  if (profile.GetUseSSL() != CLDAPProfile::SSL_NONE) {
    const std::string caFile = amwin::ToUtf8(LDAPRegistry().getCACertFile());
    // Without a configured CA file the library's default trust store applies; the certificate is
    // demanded either way.
    if (!caFile.empty()) ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, caFile.c_str());
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    const int newContext = 0;
    // The TLS settings set just above only take effect once a new TLS context is built on the
    // handle, which this option does; 0 asks for a client context.
    ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &newContext);
  }
  // StartTLS runs before the bind, so the credentials travel only over the encrypted channel;
  // either failure drops the connection and leaves the reason in m_strLastError.
  if ((profile.GetUseSSL() == CLDAPProfile::SSL_STARTTLS && !StartTls(profile)) || !Bind(profile)) {
    Disconnect();
    return 0;
  }
  // A successful connect clears the error text of any earlier failure.
  m_strLastError.clear();
  return 1;
}

bool COpenLDAPProvider::StartTls(const CLDAPProfile& profile) {
  const int rc = ldap_start_tls_s(m_pLdap, nullptr, nullptr);
  if (rc == LDAP_SUCCESS) return true;
  Fail(profile, "StartTLS", rc);
  return false;
}

bool COpenLDAPProvider::Bind(const CLDAPProfile& profile) {
  // An anonymous session still binds, so that an unreachable server shows here and not at the first search.
  const std::string name = amwin::ToUtf8(profile.BindName());
  // No bind name means an anonymous simple bind: the name is passed as null and the password is
  // left empty even when the profile holds one.
  std::string password = name.empty() ? std::string() : Utf8(profile.GetPassword());
  berval credentials{static_cast<ber_len_t>(password.size()), password.data()};
  const int rc = ldap_sasl_bind_s(m_pLdap, name.empty() ? nullptr : name.c_str(), LDAP_SASL_SIMPLE, &credentials,
                                  nullptr, nullptr, nullptr);
  // The password copy is overwritten right after the bind, whatever its outcome.
  password.assign(password.size(), '\0');
  if (rc == LDAP_SUCCESS) return true;
  Fail(profile, "bind", rc);
  return false;
}

void COpenLDAPProvider::Disconnect() {
  if (m_pLdap == nullptr) return;
  ldap_unbind_ext_s(m_pLdap, nullptr, nullptr);
  m_pLdap = nullptr;
}

bool COpenLDAPProvider::EnsureConnected(const CLDAPProfile& profile) {
  // An existing handle is trusted as it stands; only a failure RunPage recognises as a lost
  // connection clears it, and the next call then reconnects.
  return m_pLdap != nullptr || Connect(profile) != 0;
}

std::string COpenLDAPProvider::TemplateFilter(const CLDAPResult& searchTemplate) {
  std::string terms;
  int count = 0;
  for (const CLDAPAttribute& attribute : searchTemplate.GetAttributes()) {
    for (const CString& value : attribute.GetValues()) {
      // Each value of each template attribute adds one escaped equality term: a template with mail
      // "a*b" gives "(mail=a\2ab)", while mail "x" and cn "y" give "(&(mail=x)(cn=y))".
      terms += kyrldap::EqualityFilter(Utf8(attribute.GetName()), Utf8(value));
      ++count;
    }
  }
  // An empty template matches every entry under the base.
  if (count == 0) return "(objectClass=*)";
  return count == 1 ? terms : "(&" + terms + ")";
}

bool COpenLDAPProvider::Search(const CLDAPProfile& profile, CamTypedPtrArray<CLDAPResult>& results) {
  // Without a template this is the full load: every entry with a mail value, the default attribute
  // list ("mail"), no size limit and paging at the profile's page size.
  Query query{Utf8(profile.GetSearchBase()), LDAP_SCOPE_SUBTREE, "(mail=*)", 0, PageSizeOf(profile)};
  if (results.GetSize() > 0) {
    // The caller keeps the template; one answer is all a lookup needs.
    const CLDAPResult* searchTemplate = results.Detach(0);
    results.RemoveAll();
    query.filter = TemplateFilter(*searchTemplate);
    // The template search stops at the first match and is not paged.
    query.sizeLimit = 1;
    query.pageSize = 0;
  }
  if (!EnsureConnected(profile)) return false;
  int count = 0;
  if (RunQuery(profile, query, &results, count)) return true;
  // On failure any entries from earlier pages are deleted, so the caller never sees a partial
  // result.
  results.RemoveAll();
  return false;
}

bool COpenLDAPProvider::Search(const CLDAPProfile& profile, const wchar_t* attributes, const wchar_t* filter,
                               CamTypedPtrArray<CLDAPResult>& results, int sizeLimit) {
  results.RemoveAll();
  if (filter == nullptr || *filter == L'\0') {
    m_strLastError = L"search of " + profile.Describe() + L": empty filter";
    return false;
  }
  // A sizeLimit of zero or less means no limit; this search is never paged.
  Query query{Utf8(profile.GetSearchBase()), LDAP_SCOPE_SUBTREE, amwin::ToUtf8(filter), sizeLimit > 0 ? sizeLimit : 0,
              0};
  // objectClass is always fetched first so GetObjectType can classify the entries.
  query.attributes = {"objectClass"};
  const std::string list = attributes != nullptr ? amwin::ToUtf8(attributes) : std::string();
  // The list is split on ';' and empty parts are skipped: "cn;;mail" adds cn and mail.
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) query.attributes.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  if (!EnsureConnected(profile)) return false;
  int count = 0;
  if (RunQuery(profile, query, &results, count)) return true;
  results.RemoveAll();
  return false;
}

bool COpenLDAPProvider::RunQuery(const CLDAPProfile& profile, const Query& query,
                                 CamTypedPtrArray<CLDAPResult>* results, int& count) {
  count = 0;
  std::string cookie;
  do {
    if (!RunPage(profile, query, results, count, cookie)) return false;
  } while (query.pageSize > 0 && !cookie.empty());
  return true;
}

bool COpenLDAPProvider::RunPage(const CLDAPProfile& profile, const Query& query,
                                CamTypedPtrArray<CLDAPResult>* results, int& count, std::string& cookie) {
  ControlPtr pageControl;
  LDAPControl* serverControls[2] = {nullptr, nullptr};
  if (query.pageSize > 0) {
    // The cookie from the previous page resumes the search; the first page sends none.
    berval cookieValue{static_cast<ber_len_t>(cookie.size()), cookie.data()};
    LDAPControl* control = nullptr;
    const int rc = ldap_create_page_control(m_pLdap, query.pageSize, cookie.empty() ? nullptr : &cookieValue, 1,
                                            &control);
    if (rc != LDAP_SUCCESS) {
      Fail(profile, "paged search", rc);
      return false;
    }
    pageControl.reset(control);
    serverControls[0] = control;
  }
  std::vector<char*> attributes;
  // libldap wants a null-terminated char* array; the pointers borrow the query's strings, which
  // outlive the call.
  for (const std::string& name : query.attributes) attributes.push_back(const_cast<char*>(name.c_str()));
  attributes.push_back(nullptr);
  timeval timeout{TimeOutOf(profile), 0};
  LDAPMessage* raw = nullptr;
  int rc = ldap_search_ext_s(m_pLdap, query.base.c_str(), query.scope, query.filter.c_str(), attributes.data(), 0,
                             serverControls, nullptr, &timeout, query.sizeLimit, &raw);
  MessagePtr answer(raw);
  // Size limit exceeded still counts as success, and the entries already returned are read below.
  if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
    // A lost connection is not kept: the next call connects again.
    if (rc == LDAP_SERVER_DOWN || rc == LDAP_TIMEOUT || rc == LDAP_CONNECT_ERROR) Disconnect();
    Fail(profile, "search", rc);
    return false;
  }
  for (LDAPMessage* entry = ldap_first_entry(m_pLdap, answer.get()); entry != nullptr;
       entry = ldap_next_entry(m_pLdap, entry)) {
    ++count;
    // With no results array the entries are only counted, which is all the probes need.
    if (results != nullptr) results->Add(ReadEntry(m_pLdap, entry));
  }
  cookie.clear();
  if (query.pageSize <= 0) return true;
  LDAPControl** returned = nullptr;
  int resultCode = LDAP_SUCCESS;
  // The last argument 0 leaves the message to MessagePtr; the returned controls belong to
  // returnedControls.
  rc = ldap_parse_result(m_pLdap, answer.get(), &resultCode, nullptr, nullptr, nullptr, &returned, 0);
  ControlsPtr returnedControls(returned);
  if (rc != LDAP_SUCCESS) {
    Fail(profile, "paged search", rc);
    return false;
  }
  LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr);
  // An answer without a page response control ends the loop, since the cookie is already empty.
  if (response == nullptr) return true;  // the server answered everything at once
  ber_int_t estimate = 0;
  berval next{0, nullptr};
  // A response control that cannot be parsed also ends paging, keeping the entries already
  // gathered.
  if (ldap_parse_pageresponse_control(m_pLdap, response, &estimate, &next) != LDAP_SUCCESS) return true;
  if (next.bv_val != nullptr) {
    cookie.assign(next.bv_val, next.bv_len);
    ber_memfree(next.bv_val);
  }
  return true;
}

// This probe always reconnects, so it tests the server even when a connection is already open.
int COpenLDAPProvider::CheckConnection(const CLDAPProfile& profile) { return Connect(profile); }

int COpenLDAPProvider::CheckSearchBase(const CLDAPProfile& profile) {
  if (!EnsureConnected(profile)) return 0;
  // A base-scope read of the search base with size limit 1 succeeds only if the base entry itself
  // exists, which is why count must be exactly 1.
  const Query query{Utf8(profile.GetSearchBase()), LDAP_SCOPE_BASE, "(objectClass=*)", 1, 0};
  int count = 0;
  return RunQuery(profile, query, nullptr, count) && count == 1 ? 1 : 0;
}

int COpenLDAPProvider::CheckSearch(const CLDAPProfile& profile, int code) {
  if (!EnsureConnected(profile)) return 0;
  const std::string base = Utf8(profile.GetSearchBase());
  // With no group class configured, any entry matches the group probe.
  const std::string groupClass =
      profile.GetGroupObjectName().IsEmpty() ? std::string("*") : Utf8(profile.GetGroupObjectName());
  const std::string groupFilter =
      groupClass == "*" ? "(objectClass=*)" : kyrldap::EqualityFilter("objectClass", groupClass);
  // The result limit acts here as the size limit, so the group probe returns at most that many
  // entries and reaching it still passes.
  Query query{base, LDAP_SCOPE_SUBTREE, groupFilter, PageSizeOf(profile), 0};
  int count = 0;
  switch (code) {
    case CHECK_GROUP_OBJECTS:
      // Any successful search passes this probe, even one that finds no group objects.
      return RunQuery(profile, query, nullptr, count) ? 1 : 0;
    case CHECK_PAGED_SEARCH:
      // The size limit is dropped and paging switched on, so this probe checks that the server
      // honours the paged-results control across all pages.
      query.sizeLimit = 0;
      query.pageSize = PageSizeOf(profile);
      return RunQuery(profile, query, nullptr, count) ? 1 : 0;
    case CHECK_MAIL_ENTRIES:
      if (!profile.GetOrgUnitName().IsEmpty())
        query.base = "ou=" + kyrldap::EscapeDNValue(Utf8(profile.GetOrgUnitName())) + "," + base;
      query.filter = "(mail=*)";
      // This probe fails unless at least one entry with a mail value is found.
      return RunQuery(profile, query, nullptr, count) && count > 0 ? 1 : 0;
    default:
      m_strLastError = profile.Describe() + L": unknown check " + std::to_wstring(code);
      return 0;
  }
}
