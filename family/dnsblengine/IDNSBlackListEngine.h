// The DNS blacklist engine's interface, class identifier and verdicts, for the code that creates the
// engine with CoCreateInstance(CLSID_DNSBlackListEngine, nullptr, CLSCTX_INPROC_SERVER,
// IID_IDNSBlackListEngine, ...). The engine is free-threaded: one object may be called from many
// threads at once.
//
// A check asks every zone for the A record "d.c.b.a.<zone>" of address a.b.c.d, all zones at once,
// and waits at most the configured time (see family/amdns/DnsServerSettings.h for the server, port and
// time-out it reads from the registry when it is created and on every Reset).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComInterfaces.h"

// {12D5C156-6806-11D4-BD15-00062989BF4C}
DEFINE_GUID(CLSID_DNSBlackListEngine, 0x12D5C156, 0x6806, 0x11D4, 0xBD, 0x15, 0x00, 0x06, 0x29, 0x89, 0xBF, 0x4C);
// {12D5C155-6806-11D4-BD15-00062989BF4C}
DEFINE_GUID(IID_IDNSBlackListEngine, 0x12D5C155, 0x6806, 0x11D4, 0xBD, 0x15, 0x00, 0x06, 0x29, 0x89, 0xBF, 0x4C);

// Verdicts of CheckAddress.
#define DNSBL_NOT_LISTED 0x60001            // no zone lists the address
#define DNSBL_LISTED 0x60002                // a zone lists it (answer in 127.0.0.0/8); *zone names it
#define DNSBL_ERROR_TIMEOUT 0x60003         // no verdict within the time bound
#define DNSBL_ERROR_SERVER 0x60004          // server failure, refusal, unreachable server, an answer
                                            // outside 127.0.0.0/8

struct IDNSBlackListEngine : public IUnknown {
  // Forgets every zone and re-reads the DNS settings. S_OK.
  virtual HRESULT Reset() = 0;
  // Adds a zone ("bl.example.org", a trailing "." allowed). E_INVALIDARG for a null, empty or
  // malformed zone name (the zone is not added); S_FALSE when it was already there.
  virtual HRESULT AddServer(BSTR zone) = 0;
  // `address` is the IPv4 value a<<24 | b<<16 | c<<8 | d (host order) of a.b.c.d.
  // S_OK with *status one of the verdicts above; with DNSBL_LISTED, *zone is a new BSTR naming the
  // first zone (in the order added) that lists the address, otherwise null. A listing by any zone
  // wins over errors of the others; an error of any zone wins over "not listed" of the others.
  // E_POINTER for null out pointers.
  virtual HRESULT CheckAddress(ULONG address, BSTR* zone, LONG* status) = 0;

 protected:
  ~IDNSBlackListEngine() = default;
};
