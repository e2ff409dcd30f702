// The certificate test of the encryption settings.
#include "monitor/core/CertificateCheck.h"

#include "Common/Gui/GuiResources.h"
#include "family/propstore/DataManager.h"
#include "monitor/DataStoreReaders.h"
#include "platform/ui/AfxWin.h"

// Any failure to reach the node (no data manager, no store of that name, or a null node) counts as
// not installed, so the warning shows.
bool IsCertificateInstalled(const DataManager* dataManager) {
  IDataStore* node = nullptr;
  if (dataManager == nullptr || !dataManager->GetDataStore(L"CertificateManagement", node) || node == nullptr) {
    return false;
  }
  int installed = 0;
  // installed starts at 0 and the read is given 0 as its default, so only a stored non-zero value
  // passes the test.
  ReadDataStoreInt(node, L"CertificateInstalled", installed, 0);
  return installed != 0;
}

void WarnUnlessCertificateInstalled(const DataManager* dataManager) {
  if (!IsCertificateInstalled(dataManager)) {
    AfxMessageBox(LoadResString(61590), MB_ICONEXCLAMATION);
  }
}
