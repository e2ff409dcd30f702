// Reading numbers from a page's edits.
#include "monitor/core/PageProtocol.h"

#include "platform/ui/CWnd.h"

int ReadPageInt(const CWnd& page, int id) { return static_cast<int>(page.GetDlgItemInt(id, nullptr, TRUE)); }
