// The resolver layer under libspf2's cache; see SPFResolverLayer.h.
#include "family/amsenderauth/SPFResolverLayer.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <spf2/spf.h>
#include <spf2/spf_dns.h>
#include <spf2/spf_dns_rr.h>
}

#include "family/qelplatform/Tracer.h"

namespace amsenderauth {

namespace {

// The layer's own state, reached through layer->hook and deleted in Destroy.
struct Hook {
  amdns::DnsServerSettings settings;
  sockaddr_in server{};
  bool useServer = false;
};

// Copies one answer's data into slot index of the record set; false when it is not of the asked type.
bool StoreAnswer(SPF_dns_rr_t* spfrr, int index, ns_type type, const ns_msg& message, const ns_rr& answer) {
  const unsigned char* data = ns_rr_rdata(answer);
  const size_t length = ns_rr_rdlen(answer);
  switch (type) {
    case ns_t_a:
      // An A record must be exactly 4 bytes long; otherwise nothing is stored and the slot stays
      // free.
      if (length != 4 || SPF_dns_rr_buf_realloc(spfrr, index, sizeof(in_addr)) != SPF_E_SUCCESS) return false;
      std::memcpy(&spfrr->rr[index]->a, data, 4);
      return true;
    case ns_t_aaaa:
      if (length != 16 || SPF_dns_rr_buf_realloc(spfrr, index, sizeof(in6_addr)) != SPF_E_SUCCESS) return false;
      std::memcpy(&spfrr->rr[index]->aaaa, data, 16);
      return true;
    case ns_t_txt:
    case static_cast<ns_type>(99): {
      // The character-strings of one record, joined.
      if (SPF_dns_rr_buf_realloc(spfrr, index, length + 1) != SPF_E_SUCCESS) return false;
      char* out = spfrr->rr[index]->txt;
      size_t used = 0;
      for (size_t at = 0; at < length;) {
        // A length byte larger than what remains is clamped to the rest of the data, so the copy
        // stays within `length`.
        const size_t piece = std::min<size_t>(data[at], length - at - 1);
        std::memcpy(out + used, data + at + 1, piece);
        used += piece;
        at += piece + 1;
      }
      out[used] = '\0';
      return true;
    }
    case ns_t_mx:
    case ns_t_ptr: {
      char name[NS_MAXDNAME];
      // MX data starts with a 2-byte preference that is skipped; dn_expand reads the whole message
      // to follow compression pointers.
      const unsigned char* start = type == ns_t_mx ? data + 2 : data;
      if (type == ns_t_mx && length < 2) return false;
      if (dn_expand(ns_msg_base(message), ns_msg_end(message), start, name, sizeof name) < 0) return false;
      if (SPF_dns_rr_buf_realloc(spfrr, index, std::strlen(name) + 1) != SPF_E_SUCCESS) return false;
      std::strcpy(type == ns_t_mx ? spfrr->rr[index]->mx : spfrr->rr[index]->ptr, name);
      return true;
    }
    default:
      return false;
  }
}

SPF_dns_rr_t* ParseAnswer(SPF_dns_server_t* layer, const char* domain, ns_type type, const unsigned char* buffer,
                          int length) {
  ns_msg message;
  // A reply that cannot be parsed becomes a TRY_AGAIN result with no records.
  if (ns_initparse(buffer, length, &message) < 0) return SPF_dns_rr_new_init(layer, domain, type, 0, TRY_AGAIN);
  SPF_dns_rr_t* spfrr = SPF_dns_rr_new_init(layer, domain, type, 0, NETDB_SUCCESS);
  if (spfrr == nullptr) return nullptr;
  int stored = 0;
  long ttl = -1;
  for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
    ns_rr answer;
    if (ns_parserr(&message, ns_s_an, i, &answer) < 0) break;
    if (ns_rr_type(answer) != type) continue;  // CNAMEs on the way
    // An answer that fails to store uses no slot, so the stored records stay packed from index 0.
    if (!StoreAnswer(spfrr, stored, type, message, answer)) continue;
    ++stored;
    // The TTL is the least among the stored records: 300 and 60 give 60, and with none stored it
    // becomes 0.
    ttl = ttl < 0 ? ns_rr_ttl(answer) : std::min<long>(ttl, ns_rr_ttl(answer));
  }
  spfrr->num_rr = stored;
  spfrr->ttl = ttl < 0 ? 0 : ttl;
  if (stored == 0) spfrr->herrno = NO_DATA;
  return spfrr;
}

SPF_dns_rr_t* Lookup(SPF_dns_server_t* layer, const char* domain, ns_type type, int /*shouldCache*/) {
  const Hook* hook = static_cast<const Hook*>(layer->hook);
  // Each lookup gets its own zeroed resolver state, so the server override changes nothing outside
  // this call.
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) return SPF_dns_rr_new_init(layer, domain, type, 0, TRY_AGAIN);
  if (hook->useServer) {
    state.nsaddr_list[0] = hook->server;
    state.nscount = 1;
  }
  // The resolver waits in whole seconds: the millisecond timeout is rounded up, with a floor of 1,
  // so 2500 gives 3.
  state.retrans = std::max<int>(1, static_cast<int>((hook->settings.timeoutMs + 999) / 1000));
  state.retry = 1;
  std::vector<unsigned char> buffer(65536);
  const int length = res_nquery(&state, domain, ns_c_in, type, buffer.data(), static_cast<int>(buffer.size()));
  // The error is read before res_nclose releases the state.
  const int herrno = state.res_h_errno;
  res_nclose(&state);
  if (length < 0) {
    // HOST_NOT_FOUND becomes nxdomain, NO_DATA stays, and every other failure becomes TRY_AGAIN.
    if (herrno == HOST_NOT_FOUND) return SPF_dns_rr_new_nxdomain(layer, domain);
    return SPF_dns_rr_new_init(layer, domain, type, 0, herrno == NO_DATA ? NO_DATA : TRY_AGAIN);
  }
  return ParseAnswer(layer, domain, type, buffer.data(), length);
}

void Destroy(SPF_dns_server_t* layer) {
  delete static_cast<Hook*>(layer->hook);
  // The layer came from calloc and is released with free; the hook came from new.
  std::free(layer);
}

}  // namespace

SPF_dns_server_struct* NewResolverLayer(const amdns::DnsServerSettings& settings) {
  auto hook = new Hook{settings};
  // A server that is not IPv4 is only traced: useServer stays false and lookups use the resolver's
  // own configuration.
  if (!settings.server.empty()) {
    hook->server.sin_family = AF_INET;
    hook->server.sin_port = htons(settings.port);
    if (inet_pton(AF_INET, settings.server.c_str(), &hook->server.sin_addr) == 1) {
      hook->useServer = true;
    } else {
      Tracer::TraceError("SPF: DNS server %s is not an IPv4 address; the system resolver is asked\n",
                         settings.server.c_str());
    }
  }
  // calloc leaves every member not set below as zero bytes.
  auto* layer = static_cast<SPF_dns_server_t*>(std::calloc(1, sizeof(SPF_dns_server_t)));
  if (layer == nullptr) {
    delete hook;
    return nullptr;
  }
  layer->destroy = Destroy;
  layer->lookup = Lookup;
  layer->name = "amsenderauth-resolver";
  layer->hook = hook;
  return layer;
}

}  // namespace amsenderauth
