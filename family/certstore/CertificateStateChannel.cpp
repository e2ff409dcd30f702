// The certificate-management state between the certificate manager and the console page.
#include "family/certstore/CertificateStateChannel.h"

#include <cstring>
#include <exception>
#include <vector>

#include "family/certstore/CCertificateManagementData.h"
#include "family/propstore/ByteBufferFile.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/amSharedEvent.h"
#include "family/qel_system/CMemoryMappedFile.h"
#include "platform/afx/CArchive.h"

namespace certstore {

bool PublishCertificateState(const CCertificateManagementData& state, std::string& error) {
  DataStore node;
  std::vector<BYTE> bytes;
  // The state is saved into a fresh store of its own and serialised whole; a failed save or
  // serialisation stops before the mapping is touched.
  if (!state.SaveConfigData(&node) || !node.SerializeToBytes(bytes)) {
    error = "cannot serialise the certificate state";
    return false;
  }
  if (bytes.size() > kStateMappingSize) {
    error = "the certificate state does not fit the shared mapping";
    return false;
  }
  CMemoryMappedFile mapping;
  // The length check keeps the copy and the zeroing below within the view's kStateMappingSize
  // bytes.
  if (!mapping.CreateNamed(kStateMappingName, kStateMappingSize) || mapping.GetLength() < kStateMappingSize) {
    error = "cannot open the shared mapping of the certificate state";
    return false;
  }
  std::memcpy(mapping.GetData(), bytes.data(), bytes.size());
  // Zeroing the tail means a shorter state leaves no bytes of an earlier, longer one after it.
  std::memset(mapping.GetData() + bytes.size(), 0, kStateMappingSize - bytes.size());
  amSharedEvent posted(kStateEventName);
  // The event is posted only after the view is flushed; a failed flush posts nothing.
  if (!mapping.Flush() || !posted.PostEvent()) {
    error = "cannot post the certificate state event";
    return false;
  }
  return true;
}

bool LoadCertificateStateNode(const unsigned char* bytes, size_t size, DataStore& node) {
  // The bytes load into a local store so that `node` stays unchanged on any failure; archive
  // exceptions and standard exceptions both count as not loading.
  DataStore loaded;
  try {
    // Only the given bytes: whatever lies beyond the store is never read.
    ByteBufferFile file(bytes, size);
    CArchive archive(&file, CArchive::load, 4096);
    loaded.Serialize(archive);
    archive.Close();
  } catch (const CException&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
  CCertificateManagementData state;
  // The store must also read as a certificate state, so values of the wrong type reject the bytes.
  if (!state.LoadConfigData(&loaded)) return false;
  return node.Copy(loaded) != FALSE;
}

bool ReadPublishedCertificateState(CCertificateManagementData& state, std::string& error) {
  CMemoryMappedFile mapping;
  if (!mapping.CreateNamed(kStateMappingName, kStateMappingSize) || mapping.GetLength() < kStateMappingSize) {
    error = "cannot open the shared mapping of the certificate state";
    return false;
  }
  DataStore node;
  if (!LoadCertificateStateNode(mapping.GetData(), kStateMappingSize, node)) {
    error = "the shared mapping does not hold a certificate state";
    return false;
  }
  CCertificateManagementData loaded;
  // Its result is not checked because LoadCertificateStateNode has already made this same load
  // succeed.
  loaded.LoadConfigData(&node);
  state = loaded;
  return true;
}

}  // namespace certstore
