// The server section shared by the services and libraries of one machine: message model limits and
// switches, subject charsets worth reporting, directory cache time-out and the administration web port.
#pragma once

#include <cstdint>
#include <vector>

#include "family/qelplatform/BoolRegistryBinding.h"
#include "family/qelregistry/LDAPRegistry.h"
#include "family/qelregistry/RegistryBase.h"

class ServerRegistry : public RegistryBase {
 public:
  ServerRegistry();

  // "MimeLetterMaxDepth": deepest nesting of decomposed messages and archives; default 10.
  int32_t getMimeLetterMaxDepth() const;
  // "DecompressionEnabled"; default true.
  bool isDecompressionEnabled() const;
  // "MaxFilesToDecompress": entries an archive may hold and still be unpacked; default 1000.
  int32_t getMaxFilesToDecompress() const;
  // "MaxBytesToDecompress": bytes all archives of one message may write in all; default 512,000,000.
  uint32_t getMaxBytesToDecompress() const;
  // "DecompressCpuSeconds": CPU time the decomposition of one message may take; default 30.
  uint32_t getDecompressCpuSeconds() const;
  // "DoNotMarkAsProcessed"; default false.
  bool isDoNotMarkAsProcessedEnabled() const;
  // "BidiDecodingDisabled"; default false.
  bool isBidiDecodingDisabled() const;
  // One switch per value of the subkey EncodingViews, named by a character set ("koi8-r"=dword:1);
  // default none.
  std::vector<BoolRegistryBinding> getEncodingViewsArray() const;
  // "LDAPCacheTimeout": minutes between directory cache refreshes; default 60.
  int32_t getLDAPCacheTimeout() const;
  // "WebPort": the local administration server's port; default 8080.
  int32_t getWebPort() const;
  // The console's administration tools on this server, for the configuration report: "MessageAdminPath",
  // "RulesAdminPath", "QueueViewPath", "SchedulerAdminPath"; default empty (not installed).
  std::wstring getMessageAdminPath() const;
  std::wstring getRulesAdminPath() const;
  std::wstring getQueueViewPath() const;
  std::wstring getSchedulerAdminPath() const;

  LDAPRegistry getLDAPRegistry() const;
};

// The switch of that name (without regard to case), or null.
const BoolRegistryBinding* FindRegistryBinding(const std::vector<BoolRegistryBinding>& bindings,
                                               const std::wstring& name);
