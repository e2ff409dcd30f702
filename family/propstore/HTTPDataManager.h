// The client for admin requests to a running service: sends a request record over a local pipe and reads
// the answer record.
//
// Where the requests go: the server name and port select a pipe of this machine.
//   - A server name in the pipe form "\\.\pipe\Name" (or "\\<this host>\pipe\Name") names the pipe itself;
//     the port is not used. This is how a service's own pipe ("ReceiveServicePipe-...") is reached.
//   - Any other server name must be this machine ("", ".", "localhost", a 127.x.x.x address, "::1", or the
//     host name, with or without its domain); the port P then selects the pipe "AdminServer-P", where the
//     local administration server listens.
//   - Other machines are not reached: Init fails with ERROR_HOST_UNREACHABLE.
// User name and password are kept for the callers but not sent: a local pipe admits only root and the
// serving user (see amServerNamedPipe.h), which is the check that stands in for them. The client in turn sends
// only to a server it trusts with the pipe (PipeTrust.h): root for the administration server.
#pragma once

#include "family/propstore/PipeAddress.h"
#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CWnd;
class IDataStore;

class HTTPDataManager {
 public:
  static constexpr const wchar_t* kAdminServerPipePrefix = ampipe::kAdminServerPipePrefix;
  static constexpr DWORD kDefaultTimeoutMs = 30000;

  HTTPDataManager(LPCTSTR lpszServer, UINT nPort, LPCTSTR lpszUserName, LPCTSTR lpszPassword);
  ~HTTPDataManager();
  HTTPDataManager(const HTTPDataManager&) = delete;
  HTTPDataManager& operator=(const HTTPDataManager&) = delete;

  // The window that owns any prompt of this client; may be null. Not owned.
  void RegisterParentWindow(CWnd* pParentWnd) { m_pParentWnd = pParentWnd; }
  CWnd* GetParentWindow() const { return m_pParentWnd; }

  // Works out the pipe from the server name and port; with a nonzero nCheckServer the pipe must also be
  // there now (ERROR_FILE_NOT_FOUND otherwise). Nonzero on success; the outcome is kept for GetInitStatus.
  BOOL Init(int nCheckServer);
  // Nonzero after a successful Init.
  int GetInitStatus() const { return m_nInitStatus; }

  // Sends request and replaces response's content with the answer. dwForm is the answer size the caller
  // expects (it only reserves memory); dwTimeoutMs limits the whole exchange, 0 meaning kDefaultTimeoutMs.
  // Nonzero on success. Zero with the last error set when Init has not succeeded (ERROR_NOT_READY), on a
  // pipe failure, when the answer is not a readable record (ERROR_INVALID_DATA), when the service sent no
  // reply (an empty answer: ERROR_NO_DATA), and when the answer is the pipe's error record (the last error
  // is then its "PipeError", and response holds the record).
  BOOL TransferDataStore(IDataStore& request, IDataStore& response, DWORD dwForm, DWORD dwTimeoutMs);

  // The pipe that Init chose; empty before.
  const CString& GetPipeName() const { return m_strPipeName; }
  const CString& GetServerName() const { return m_strServer; }
  UINT GetPort() const { return m_nPort; }
  const CString& GetUserName() const { return m_strUserName; }
  const CString& GetPassword() const { return m_strPassword; }

 private:
  CString m_strServer;
  UINT m_nPort;
  CString m_strUserName;
  CString m_strPassword;
  CWnd* m_pParentWnd = nullptr;
  CString m_strPipeName;
  int m_nInitStatus = 0;
};
