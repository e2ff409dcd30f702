// The process's current TLS context and its leases.
#include "Common/amACEFramework/amACE_SSLContext_Manager.h"

#include <exception>
#include <memory>

#include "family/qelplatform/Tracer.h"

amACE_SSLContext_Manager& amACE_SSLContext_Manager::Instance() {
  static amACE_SSLContext_Manager manager;
  return manager;
}

amACE_SSLContext_Manager::amACE_SSLContext_Manager() : m_pCurrent(nullptr) {}

// Drops only the manager's own reference; holders still leased to streams stay alive until their
// last ReleaseContext.
amACE_SSLContext_Manager::~amACE_SSLContext_Manager() { Clear(); }

void amACE_SSLContext_Manager::InitHolder(amSSLContextHolder& holder) {
  holder.m_pContext = nullptr;
  holder.m_nRefCount = 0;
}

bool amACE_SSLContext_Manager::LoadCredentials(amSSLContext& context, const amCertificateChain& chain,
                                               const unsigned char* keyBytes, uint32_t keyLength, bool& chainLoaded,
                                               bool& keyLoaded) {
  // Each part is judged on its own: a return of 0 from the context means loaded, so a bad chain
  // still lets the key be tried.
  chainLoaded = context.certificate_chain(chain) == 0;
  keyLoaded = keyBytes != nullptr && keyLength != 0 &&
              context.private_key_asn1(keyBytes, static_cast<long>(keyLength)) == 0;
  // The key is checked against the certificate only when both loaded. A well-formed key for
  // another certificate ends with chainLoaded true and keyLoaded false.
  if (keyLoaded && chainLoaded && context.verify_private_key() != 0) keyLoaded = false;
  return chainLoaded && keyLoaded;
}

bool amACE_SSLContext_Manager::SetUpContext(const amCertificateChain& chain, const unsigned char* keyBytes,
                                            uint32_t keyLength, bool& chainLoaded, bool& keyLoaded) {
  keyLoaded = false;
  // chainLoaded starts true, so a call with no key reports only the key as missing.
  chainLoaded = true;
  if (keyBytes == nullptr || keyLength == 0) {
    Tracer::Assert("0", __FILE__, __LINE__);
    return false;
  }
  try {
    auto context = std::make_unique<amSSLContext>();
    if (LoadCredentials(*context, chain, keyBytes, keyLength, chainLoaded, keyLoaded)) {
      Publish(std::move(context));
      return true;
    }
  } catch (const std::exception& error) {
    Tracer::TraceError("ERROR: TLS context set-up failed: %s", error.what());
  }
  Tracer::Assert("0", __FILE__, __LINE__);
  return false;
}

void amACE_SSLContext_Manager::Publish(std::unique_ptr<amSSLContext> context) {
  if (!context) return;
  // The holder is built outside the lock. Its count of 1 is the manager's own reference.
  auto holder = std::make_unique<amSSLContextHolder>();
  InitHolder(*holder);
  holder->m_pContext = context.release();
  holder->m_nRefCount = 1;
  std::lock_guard<std::mutex> guard(m_Lock);
  // The old holder loses only the manager's reference. With two streams still holding it, its
  // count goes from 3 to 2 and it survives.
  DropReference(m_pCurrent);
  m_pCurrent = holder.release();
}

amSSLContextHolder* amACE_SSLContext_Manager::AcquireContext() {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_pCurrent == nullptr) return nullptr;
  // Counted under the lock, so a concurrent Publish cannot free the holder between reading
  // m_pCurrent and taking the reference.
  ++m_pCurrent->m_nRefCount;
  return m_pCurrent;
}

void amACE_SSLContext_Manager::ReleaseContext(amSSLContextHolder*& holder) {
  if (holder != nullptr) {
    std::lock_guard<std::mutex> guard(m_Lock);
    DropReference(holder);
  }
  holder = nullptr;
}

void amACE_SSLContext_Manager::Clear() {
  std::lock_guard<std::mutex> guard(m_Lock);
  DropReference(m_pCurrent);
  m_pCurrent = nullptr;
}

void amACE_SSLContext_Manager::DropReference(amSSLContextHolder* holder) {
  if (holder == nullptr) return;
  // The holder and its context are deleted together, only when the count reaches zero.
  if (--holder->m_nRefCount > 0) return;
  delete holder->m_pContext;
  delete holder;
}
