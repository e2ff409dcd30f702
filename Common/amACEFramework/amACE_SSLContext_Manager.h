// Keeps the process's current TLS context, built from the installed certificate chain and key, and lends it
// to TLS streams by reference count. Replacing the context (a reload) never disturbs a session that already
// holds the old one: each context lives until the manager and every stream have let go of it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Common/amACEFramework/amSSLContext.h"

struct amSSLContextHolder {
  amSSLContext* m_pContext;
  int32_t m_nRefCount;
};

class amACE_SSLContext_Manager {
 public:
  // The one manager of the process.
  static amACE_SSLContext_Manager& Instance();

  amACE_SSLContext_Manager();
  // A new context from the chain and the DER key; on success it becomes current and the manager lets go of
  // the previous one. chainLoaded and keyLoaded tell what failed (keyLoaded is also false for a key that
  // does not match the certificate). On failure the previous context stays current.
  virtual bool SetUpContext(const amCertificateChain& chain, const unsigned char* keyBytes, uint32_t keyLength,
                            bool& chainLoaded, bool& keyLoaded);
  // The chain and the DER key into `context` (which may be made with any method); the flags as for SetUpContext.
  static bool LoadCredentials(amSSLContext& context, const amCertificateChain& chain, const unsigned char* keyBytes,
                              uint32_t keyLength, bool& chainLoaded, bool& keyLoaded);
  // Makes a completely built context current in one step: a handshake starting meanwhile gets either the
  // previous context or this one, never one half loaded. Sessions holding the previous one keep it.
  virtual void Publish(std::unique_ptr<amSSLContext> context);
  // The current holder with one more reference, or null when there is none.
  virtual amSSLContextHolder* AcquireContext();
  // One reference less (the context goes with the last); the caller's pointer becomes null.
  virtual void ReleaseContext(amSSLContextHolder*& holder);
  // Lets go of the manager's own reference to the current context.
  virtual void Clear();
  virtual ~amACE_SSLContext_Manager();
  virtual void InitHolder(amSSLContextHolder& holder);

  amACE_SSLContext_Manager(const amACE_SSLContext_Manager&) = delete;
  amACE_SSLContext_Manager& operator=(const amACE_SSLContext_Manager&) = delete;

 private:
  // Needs m_Lock.
  void DropReference(amSSLContextHolder* holder);

  std::mutex m_Lock;
  amSSLContextHolder* m_pCurrent;
};
