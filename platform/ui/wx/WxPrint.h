// The wx side of print jobs (PrintJob.h), for the window system.
#pragma once

#include <string>

#include "platform/ui/PrintJob.h"

class wxWindow;

namespace amui {
// The print dialog for `parent` and its printer, or with `toFile` no dialog and A4 pages into that PDF file.
bool RunWxPrintJob(wxWindow* parent, const std::wstring& document, PrintClient& client, const std::wstring& toFile);
}  // namespace amui
