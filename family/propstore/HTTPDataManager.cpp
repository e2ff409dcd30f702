// The admin-request client; see HTTPDataManager.h.
#include "family/propstore/HTTPDataManager.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "family/propstore/DataStore.h"
#include "family/propstore/amClientNamedPipe.h"
#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "platform/win/NameChars.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// Host names as a user types them: letter case beyond ASCII folds too, whatever the locale.
std::wstring Lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& ch : out) ch = namechars::ToLower(ch);
  return out;
}

// Returns the text before the first dot, or the whole name when it has none: "db.local" gives
// "db".
std::wstring FirstLabel(const std::wstring& name) { return name.substr(0, name.find(L'.')); }

bool IsLoopbackAddress(const std::wstring& name) {
  std::string text = amwin::ToUtf8(name);
  // A bracketed literal such as "[::1]" is unwrapped first. A name of two characters or fewer is
  // kept as it is.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool IsThisHost(std::wstring_view server) {
  const std::wstring name = Lower(server);
  if (name.empty() || name == L"." || name == L"localhost" || IsLoopbackAddress(name)) return true;
  char buffer[256] = {};
  // The buffer is zeroed and one byte is held back, so the name stays null-terminated even when
  // gethostname truncates it.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return false;
  const std::wstring host = Lower(amwin::FromUtf8(buffer));
  if (host.empty()) return false;
  // "gw1" matches "gw1.example.com" and the other way round, but "gw1.a.com" never matches "gw1.b.com".
  return name == host || (name.find(L'.') == std::wstring::npos && name == FirstLabel(host)) ||
         (host.find(L'.') == std::wstring::npos && FirstLabel(name) == host);
}

bool IsSeparator(wchar_t ch) { return ch == L'\\' || ch == L'/'; }

// "\\host\pipe\Name": true with host and name split out.
bool SplitPipePath(std::wstring_view path, std::wstring& host, std::wstring& name) {
  // For "\\.\pipe\Name" the host ends at index 3, giving host "." and rest "pipe\Name". The rest
  // needs at least six characters so the name after "pipe\" is not empty. Either slash counts as a
  // separator, and "pipe" matches in any ASCII case.
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  const size_t hostEnd = path.find_first_of(L"\\/", 2);
  if (hostEnd == std::wstring_view::npos) return false;
  std::wstring_view rest = path.substr(hostEnd + 1);
  if (rest.size() < 6 || !namechars::EqualNoCaseAscii(rest.substr(0, 4), L"pipe") || !IsSeparator(rest[4])) {
    return false;
  }
  host = path.substr(2, hostEnd - 2);
  name = rest.substr(5);
  return true;
}

}  // namespace

HTTPDataManager::HTTPDataManager(LPCTSTR lpszServer, UINT nPort, LPCTSTR lpszUserName, LPCTSTR lpszPassword)
    : m_strServer(lpszServer != nullptr ? lpszServer : L""),
      m_nPort(nPort),
      m_strUserName(lpszUserName != nullptr ? lpszUserName : L""),
      m_strPassword(lpszPassword != nullptr ? lpszPassword : L"") {}

HTTPDataManager::~HTTPDataManager() = default;

BOOL HTTPDataManager::Init(int nCheckServer) {
  // Status and pipe name are cleared first, so any failed Init, even after an earlier success,
  // leaves GetInitStatus at 0 and the pipe name empty.
  m_nInitStatus = 0;
  m_strPipeName.Empty();
  std::wstring host;
  std::wstring pipe;
  // A full pipe path names the pipe directly and ignores the port. Otherwise the port must be 1 to
  // 65535 and is appended to the prefix, so port 8080 gives the prefix followed by "8080".
  if (!SplitPipePath(m_strServer.GetStdString(), host, pipe)) {
    if (m_nPort == 0 || m_nPort > 65535) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    host = m_strServer.GetStdString();
    pipe = kAdminServerPipePrefix + std::to_wstring(m_nPort);
  }
  // Both forms reach this check: the host part of a pipe path must be this machine just like a
  // plain server name.
  if (!IsThisHost(host)) {
    SetLastError(ERROR_HOST_UNREACHABLE);
    return FALSE;
  }
  amClientNamedPipe client(pipe.c_str());
  if (client.GetSocketPath().empty()) return FALSE;  // the name is not usable; last error says why
  if (nCheckServer != 0 && !client.Exists()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  m_strPipeName = pipe.c_str();
  m_nInitStatus = 1;
  return TRUE;
}

BOOL HTTPDataManager::TransferDataStore(IDataStore& request, IDataStore& response, DWORD dwForm,
                                        DWORD dwTimeoutMs) {
  if (m_nInitStatus == 0) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  DataStore copy;
  // SerializeToBytes belongs to DataStore, so a request of another kind is first copied into one.
  // A value that cannot be cloned ends with ERROR_INVALID_DATA.
  const DataStore* pRequest = dynamic_cast<const DataStore*>(&request);
  if (pRequest == nullptr) {
    if (!copy.Copy(request)) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    pRequest = &copy;
  }
  std::vector<BYTE> bytes;
  if (!pRequest->SerializeToBytes(bytes)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  amClientNamedPipe client(m_strPipeName);
  std::string answerBytes;
  if (!client.Transact(std::string(bytes.begin(), bytes.end()), answerBytes, dwForm,
                       dwTimeoutMs != 0 ? dwTimeoutMs : kDefaultTimeoutMs)) {
    return FALSE;
  }
  DataStore answer;
  // The answer is read completely before response is touched, so an unreadable answer leaves
  // response's content as it was.
  if (!answer.SerializeFromBytes(answerBytes.data(), answerBytes.size())) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  response.Reset();
  if (!answer.TransferAllData(response)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (response.GetCount() == 0) {
    SetLastError(ERROR_NO_DATA);
    return FALSE;
  }
  // An integer under the error key marks the pipe's error record. Its value becomes the last
  // error, with ERROR_GEN_FAILURE used unless GetInt writes one, and the record stays in response.
  if (response.GetDataType(amDataStorePipeLogicFactory::kErrorKey) == IDataStoreData::dtInteger) {
    IDataStoreData* pValue = nullptr;
    POSITION pos = nullptr;
    int error = static_cast<int>(ERROR_GEN_FAILURE);
    if (response.GetData(amDataStorePipeLogicFactory::kErrorKey, pValue)) pValue->GetInt(pos, error);
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
  }
  return TRUE;
}
