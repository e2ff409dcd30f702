// Log objects from a service's configuration nodes.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogThread.h"
#include "family/propstore/IDataStore.h"
#include "family/qel_system/CNTService.h"
#include "platform/win/Utf8.h"

namespace {

// The fallback is returned when the key is missing, its data is null, or GetInt reports no value;
// a null POSITION asks for the first value.
int ReadInt(const IDataStore& node, LPCWSTR key, int fallback) {
  IDataStoreData* value = nullptr;
  int result = fallback;
  POSITION pos = nullptr;
  if (node.GetData(key, value) && value != nullptr && value->GetInt(pos, result) > 0) return result;
  return fallback;
}

CString ReadString(const IDataStore& node, LPCWSTR key) {
  IDataStoreData* value = nullptr;
  CString result;
  POSITION pos = nullptr;
  if (node.GetData(key, value) && value != nullptr && value->GetString(pos, result) > 0) return result;
  return CString();
}

}  // namespace

// The folder check only warns: the log object is added whether or not the folder can be written,
// and errno is the one that access set.
BOOL CLogThread::CreateLogObjects(IDataStore* node, const CString& serviceName, CNTService* service) {
  if (node == nullptr) return FALSE;
  const CLogInfo info(ReadInt(*node, L"LogMask", 0), ReadInt(*node, L"Enable", 0), ReadString(*node, L"LogName"));
  if (service != nullptr && ::access(m_folder.c_str(), W_OK) != 0) {
    const std::string text = "The log folder " + m_folder + " cannot be written: " + std::strerror(errno);
    service->AddToMessageLog(amwin::FromUtf8(text).c_str(), EVENTLOG_WARNING_TYPE);
  }
  AddLogObject(info, serviceName);
  return TRUE;
}
