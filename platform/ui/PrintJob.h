// Print jobs: the print dialog (all pages; no page numbers, selection or print-to-file), then the document's
// pages drawn on the printer's DC by a client of the job. The window system runs it; a test answers the dialog
// with a hook that names a PDF file (A4 pages) to print into instead.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/UiTypes.h"

class CDC;

namespace amui {

class PrintClient {
 public:
  virtual ~PrintClient() = default;
  // Lays the document out on pages of that size (device units); the number of pages, 0 for nothing to print.
  virtual int BeginPrinting(CDC* dc, const RECT& page) = 0;
  // Draws one page (from 1); false stops the job.
  virtual bool PrintPage(CDC* dc, int page) = 0;
  virtual void EndPrinting() = 0;
};

// Answers the print dialog: a PDF file to print into, or empty for Cancel. Installing returns the previous hook.
using PrintDialogHook = std::function<std::wstring(const std::wstring& document)>;
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook);

// Runs the job for `owner`'s dialog under the document name; true when every page was printed.
bool RunPrintJob(HWND owner, const std::wstring& document, PrintClient& client);

}  // namespace amui
