// SPF's DNS cache: answers of the source below kept for their DNS lifetimes (failures are not kept), at most
// a fixed number of them. Shared by every check of one evaluator; its own lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "family/amsenderauth/SPFDnsSource.h"

class SPFDnsCache : public SPFDnsSource {
 public:
  explicit SPFDnsCache(std::unique_ptr<SPFDnsSource> source, size_t capacity = 1024);
  SPFDnsAnswer Lookup(const std::string& name, Type type, Clock::time_point deadline) const override;

 private:
  struct Entry {
    SPFDnsAnswer answer;
    Clock::time_point expires;
  };
  using Key = std::pair<std::string, int>;

  bool Cached(const Key& key, SPFDnsAnswer& answer) const;
  void Keep(const Key& key, const SPFDnsAnswer& answer) const;

  const std::unique_ptr<SPFDnsSource> m_pSource;
  const size_t m_Capacity;
  mutable std::mutex m_Mutex;
  mutable std::map<Key, Entry> m_Entries;
};
