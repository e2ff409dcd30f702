// The scheme base of the directory recipient cache; see amMailAddressCache.h.
#include "receiveservice/directory/amMailAddressCache.h"

#include <cctype>
#include <cstring>

#include "family/qelplatform/Tracer.h"

amMailAddressCache::~amMailAddressCache() = default;

void amMailAddressCache::DumpValid(const amAddressSet& addresses) {
  for (const std::string& address : addresses) {
    Tracer::TraceDump("Valid Email Address %s : Found in DHA cache\n", address.c_str());
  }
}

void amMailAddressCache::DumpInvalid(const amAddressSet& addresses) {
  for (const std::string& address : addresses) {
    Tracer::TraceLocation("Non-Valid Email Address %s : Found in DHA cache\n", address.c_str());
  }
}

std::string amMailAddressCache::MakeKey(const char* path) {
  // A null or empty path gives an empty key, and so does a path of just "<".
  if (path == nullptr || *path == '\0') return std::string();
  // The first character is dropped whatever it is, and text without ">" is kept to its end.
  std::string key(path + 1);
  const size_t close = key.find('>');
  if (close != std::string::npos) key.erase(close);
  for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return key;
}
