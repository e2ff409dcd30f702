// SPF checks over libspf2; see SPFChecker.h.
#include "family/amsenderauth/SPFChecker.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

extern "C" {
#include <spf2/spf.h>
#include <spf2/spf_dns.h>
#include <spf2/spf_dns_cache.h>
#include <spf2/spf_dns_zone.h>
}

#include "family/amsenderauth/SPFResolverLayer.h"
#include "family/qelplatform/Tracer.h"

namespace {

constexpr int kCacheBits = 10;  // 1024 cached answers

// libspf2 gives "invalid" where RFC 7208 asks for an error result: a DNS failure is a temperror, a record
// that does not compile a permerror.
SPFSettings::Result ResultOf(SPF_result_t result, SPF_errcode_t error) {
  switch (result) {
    case SPF_RESULT_INVALID:
      return error == SPF_E_DNS_ERROR ? SPFSettings::RESULT_TEMPERROR : SPFSettings::RESULT_PERMERROR;
    case SPF_RESULT_PASS: return SPFSettings::RESULT_PASS;
    case SPF_RESULT_FAIL: return SPFSettings::RESULT_FAIL;
    case SPF_RESULT_SOFTFAIL: return SPFSettings::RESULT_SOFTFAIL;
    case SPF_RESULT_NEUTRAL: return SPFSettings::RESULT_NEUTRAL;
    case SPF_RESULT_TEMPERROR: return SPFSettings::RESULT_TEMPERROR;
    case SPF_RESULT_PERMERROR: return SPFSettings::RESULT_PERMERROR;
    default: return SPFSettings::RESULT_NONE;
  }
}

bool ZoneType(const std::string& type, ns_type& out) {
  struct Name {
    const char* text;
    ns_type type;
  };
  static const Name names[] = {{"A", ns_t_a},     {"AAAA", ns_t_aaaa}, {"MX", ns_t_mx},
                               {"PTR", ns_t_ptr}, {"TXT", ns_t_txt},   {"SPF", static_cast<ns_type>(99)}};
  for (const Name& name : names) {
    if (type == name.text) {
      out = name.type;
      return true;
    }
  }
  return false;
}

std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

struct SPFChecker::Engine {
  SPF_dns_server_t* dns = nullptr;  // the top layer (the cache); freeing it frees the layers below
  SPF_server_t* server = nullptr;
  std::string receivingHost;

  ~Engine() {
    if (server != nullptr) SPF_server_free(server);
    if (dns != nullptr) SPF_dns_free(dns);
  }

  void Finish(SPF_dns_server_t* bottom, const std::string& host) {
    receivingHost = host;
    if (bottom == nullptr) return;
    dns = SPF_dns_cache_new(bottom, "amsenderauth-cache", 0, kCacheBits);
    if (dns == nullptr) {
      SPF_dns_free(bottom);
      return;
    }
    server = SPF_server_new_dns(dns, 0);
    if (server != nullptr && !host.empty()) SPF_server_set_rec_dom(server, host.c_str());
  }
};

SPFChecker::SPFChecker(const amdns::DnsServerSettings& dns, const std::string& receivingHost)
    : m_Dns(dns), m_pEngine(std::make_unique<Engine>()) {
  m_pEngine->Finish(amsenderauth::NewResolverLayer(dns), receivingHost);
}

SPFChecker::SPFChecker(const std::vector<SPFZoneRecord>& zone, const std::string& receivingHost)
    : m_pEngine(std::make_unique<Engine>()) {
  SPF_dns_server_t* layer = SPF_dns_zone_new(nullptr, "amsenderauth-zone", 0);
  if (layer != nullptr) {
    for (const SPFZoneRecord& record : zone) {
      ns_type type = ns_t_txt;
      if (!ZoneType(record.type, type)) continue;
      if (record.data == "TIMEOUT") {
        SPF_dns_zone_add_str(layer, record.domain.c_str(), type, TRY_AGAIN, "");
      } else if (record.data == "NXDOMAIN") {
        SPF_dns_zone_add_str(layer, record.domain.c_str(), type, HOST_NOT_FOUND, "");
      } else {
        SPF_dns_zone_add_str(layer, record.domain.c_str(), type, NETDB_SUCCESS, record.data.c_str());
      }
    }
  }
  m_pEngine->Finish(layer, receivingHost);
}

SPFChecker::~SPFChecker() = default;

bool SPFChecker::IsReady() const { return m_pEngine->server != nullptr; }

SPFCheckOutcome SPFChecker::Check(const std::string& ip, const std::string& helo, const std::string& sender) const {
  return Run(ip, helo, sender, false);
}

SPFCheckOutcome SPFChecker::CheckHelo(const std::string& ip, const std::string& helo) const {
  return Run(ip, helo, std::string(), true);
}

SPFCheckOutcome SPFChecker::Run(const std::string& ip, const std::string& helo, const std::string& sender,
                                bool heloOnly) const {
  SPFCheckOutcome outcome;
  outcome.result = SPFSettings::RESULT_TEMPERROR;
  if (!IsReady()) {
    outcome.comment = "sender authentication is not available";
    return outcome;
  }
  SPF_request_t* request = SPF_request_new(m_pEngine->server);
  if (request == nullptr) return outcome;
  const bool v6 = ip.find(':') != std::string::npos;
  const SPF_errcode_t ipError =
      v6 ? SPF_request_set_ipv6_str(request, ip.c_str()) : SPF_request_set_ipv4_str(request, ip.c_str());
  if (ipError != SPF_E_SUCCESS) {
    SPF_request_free(request);
    outcome.result = SPFSettings::RESULT_NONE;
    outcome.comment = "no IP address to check";
    return outcome;
  }
  if (!helo.empty()) SPF_request_set_helo_dom(request, helo.c_str());
  if (!heloOnly && !sender.empty()) SPF_request_set_env_from(request, sender.c_str());
  SPF_response_t* response = nullptr;
  const SPF_errcode_t error = SPF_request_query_mailfrom(request, &response);
  if (response != nullptr) {
    outcome.result = ResultOf(SPF_response_result(response), error);
    outcome.receivedSPF = Text(SPF_response_get_received_spf(response));
    outcome.comment = Text(SPF_response_get_smtp_comment(response));
    if (outcome.comment.empty()) outcome.comment = Text(SPF_response_get_header_comment(response));
    if (SPF_response_result(response) == SPF_RESULT_INVALID) {
      // libspf2 writes no line for the results it leaves invalid: the line of RFC 7208 section 9.1.
      outcome.comment = SPF_strerror(error);
      outcome.receivedSPF = std::string("Received-SPF: ") + SPFSettings::ResultName(outcome.result) + " (" +
                            m_pEngine->receivingHost + ": " + outcome.comment + ") client-ip=" + ip +
                            "; envelope-from=" + sender + "; helo=" + helo + ";";
    }
    if (outcome.result == SPFSettings::RESULT_FAIL) outcome.explanation = Text(SPF_response_get_explanation(response));
    SPF_response_free(response);
  }
  SPF_request_free(request);
  return outcome;
}
