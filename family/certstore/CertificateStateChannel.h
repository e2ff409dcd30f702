// The hand-over of the certificate-management state from the certificate manager to the console page:
// the "CertificateManagement" store serialised into a named shared mapping of 102400 bytes from offset 0,
// then the named state event posted. The page reads the mapping only after the event, and resets it first.
// While the manager runs, the page posts the attention event when it is clicked or focused.
#pragma once

#include <cstddef>
#include <string>

class CCertificateManagementData;
class DataStore;

namespace certstore {

constexpr const wchar_t* kStateEventName = L"KYR-CM-1D37FF8A-EDD5-408a-BCBC-25FF8C970A93";
constexpr const wchar_t* kAttentionEventName = L"KYR-CM-B0C778B9-7A70-45d9-9DA0-6E9771D69F3D";
constexpr const wchar_t* kStateMappingName = L"KYR-MMF-C3CF0F93-6D1F-4756-BF7E-72E679F52FAB";
constexpr unsigned kStateMappingSize = 102400;

// Writes the state into the mapping (the rest of it zeroed) and posts the state event; false with `error`
// set when the state does not fit or the mapping or event cannot be made.
bool PublishCertificateState(const CCertificateManagementData& state, std::string& error);
// The store serialised at the start of `bytes` (the mapping's view), read from those `size` bytes only;
// false (`node` unchanged) when they hold no store that loads and reads as a certificate state.
bool LoadCertificateStateNode(const unsigned char* bytes, size_t size, DataStore& node);
// The state in the mapping; false (state unchanged) when the mapping is missing or does not hold a store
// that loads within its size.
bool ReadPublishedCertificateState(CCertificateManagementData& state, std::string& error);

}  // namespace certstore
