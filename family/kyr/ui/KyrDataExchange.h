// Dialog data-exchange checks of the settings pages (after DDX_Text of the same field). Each check runs
// only when the dialog saves and validates; a refusal shows the caller's string `messageId` from the
// resource module with the exclamation icon, puts the focus on the field and fails the exchange.
#pragma once

#include "platform/afx/CString.h"
#include "platform/ui/CWnd.h"

// An absolute path of an existing folder (IsValidFolderPath).
void DDV_ValidatePath(CDataExchange* dx, const CString& path, UINT messageId);
// A domain name (IsValidDomain).
void DDV_ValidDomain(CDataExchange* dx, const CString& domain, UINT messageId);
// An e-mail address (ValidateEmailAddress).
void DDV_EmailAddress(CDataExchange* dx, const CString& address, UINT messageId);
