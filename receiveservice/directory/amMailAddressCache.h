// The directory recipient cache's scheme interface: how an address is looked up, reloaded, flushed and
// dumped. Two schemes derive from it: amLDAPCacheOnQueryScheme (asks the directory per unknown address) and
// amLDAPCacheAllScheme (holds every address of the directory). Keys are lower-cased addresses without
// brackets, built from the RCPT path by MakeKey.
#pragma once

#include <set>
#include <string>

using amAddressSet = std::set<std::string>;

class amMailAddressCache {
 public:
  enum { TYPE_ON_QUERY = 0, TYPE_ALL = 1 };

  virtual ~amMailAddressCache();
  // True when the address of the path (written with its opening "<") is valid.
  virtual bool Lookup(const char* path) = 0;
  // Takes the set (the all scheme keeps it; a null set changes nothing there); true on success.
  virtual bool Reload(amAddressSet* addresses) = 0;
  virtual int GetType() = 0;
  virtual bool Flush() = 0;
  virtual void Dump() = 0;
  // One trace line per address.
  virtual void DumpValid(const amAddressSet& addresses);
  virtual void DumpInvalid(const amAddressSet& addresses);

  // The key of a path: its first character dropped, cut at the first ">", lower-cased.
  static std::string MakeKey(const char* path);
};
