// Data-exchange checks over the kyr validators; see KyrDataExchange.h.
#include "family/kyr/ui/KyrDataExchange.h"

#include "family/kyr/AddressValidation.h"
#include "family/kyr/FolderChecks.h"
#include "platform/ui/AfxWin.h"

namespace {

// The early return makes the check do nothing while data goes to the controls, so invalid member
// values reach them without a box. On a refusal the box is shown first and only then does Fail end
// the exchange, using the control the preceding DDX_Text prepared for the focus.
void Check(CDataExchange* dx, bool valid, UINT messageId) {
  if (!dx->m_bSaveAndValidate || valid) return;
  AfxMessageBox(messageId, MB_ICONEXCLAMATION);
  dx->Fail();
}

}  // namespace

// IsValidFolderPath fills isUNC as a second result, which this check does not use.
void DDV_ValidatePath(CDataExchange* dx, const CString& path, UINT messageId) {
  bool isUNC = false;
  Check(dx, IsValidFolderPath(path.GetString(), isUNC), messageId);
}

void DDV_ValidDomain(CDataExchange* dx, const CString& domain, UINT messageId) {
  Check(dx, IsValidDomain(domain.GetString()), messageId);
}

// ValidateEmailAddress gives a nonzero value for an accepted address, hence the comparison with 0.
void DDV_EmailAddress(CDataExchange* dx, const CString& address, UINT messageId) {
  Check(dx, ValidateEmailAddress(address.GetString()) != 0, messageId);
}
