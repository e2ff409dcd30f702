// The connection pool of one directory profile; see amLDAPConnectionPool.h.
#include "receiveservice/directory/amLDAPConnectionPool.h"

#include <memory>

#include "receiveservice/directory/amLDAPConnection.h"

amLDAPConnectionPool::amLDAPConnectionPool(const CLDAPProfile& profile) : m_Profile(profile) {}

amLDAPConnectionPool::~amLDAPConnectionPool() { DeleteIdle(); }

// Idle connections are handed out oldest first. The lock is dropped before NewConnection, so a
// slow connect does not block Release or other Acquire calls.
amLDAPConnection* amLDAPConnectionPool::Acquire() {
  {
    std::lock_guard lock(m_Mutex);
    if (!m_Idle.empty()) {
      amLDAPConnection* connection = m_Idle.front();
      m_Idle.pop_front();
      return connection;
    }
  }
  return NewConnection();
}

void amLDAPConnectionPool::Release(amLDAPConnection* connection) {
  std::lock_guard lock(m_Mutex);
  // The connection is not checked against the current profile or against connections already
  // queued.
  m_Idle.push_back(connection);
}

amLDAPConnection* amLDAPConnectionPool::NewConnection() {
  // The profile is copied under the lock, and the connection is built from that copy.
  CLDAPProfile profile = GetProfile();
  // Connecting may take the whole time-out: not under the pool's lock.
  auto connection = std::make_unique<amLDAPConnection>(profile, this);
  connection->Connect();
  // Ownership passes to the caller only after a successful connect. If Connect throws, the
  // unique_ptr deletes the connection.
  return connection.release();
}

void amLDAPConnectionPool::Reset(const CLDAPProfile& profile) {
  // Only idle connections are deleted. Connections out on loan keep their old profile and come
  // back through Release.
  DeleteIdle();
  std::lock_guard lock(m_Mutex);
  m_Profile = profile;
}

CLDAPProfile amLDAPConnectionPool::GetProfile() const {
  std::lock_guard lock(m_Mutex);
  return m_Profile;
}

size_t amLDAPConnectionPool::IdleCount() const {
  std::lock_guard lock(m_Mutex);
  return m_Idle.size();
}

void amLDAPConnectionPool::DeleteIdle() {
  std::list<amLDAPConnection*> idle;
  {
    std::lock_guard lock(m_Mutex);
    // The list is swapped out under the lock and deleted outside it, so the disconnects do not
    // hold the lock.
    idle.swap(m_Idle);
  }
  for (amLDAPConnection* connection : idle) delete connection;
}
