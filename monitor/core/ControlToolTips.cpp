// Tool tips from the string table by control id.
#include "monitor/core/ControlToolTips.h"

#include "Common/Gui/GuiResources.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WinUser.h"

BOOL AnswerControlToolTip(NMHDR* header) {
  auto* info = reinterpret_cast<TOOLTIPTEXT*>(header);
  // With TTF_IDISHWND, idFrom carries the control's window handle, so the id is asked of that
  // window. Otherwise idFrom is the id itself.
  const UINT id = (info->uFlags & TTF_IDISHWND) != 0
                      ? static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)))
                      : static_cast<UINT>(header->idFrom);
  // The tip starts as empty text, so a control without a string shows nothing. With a string, the
  // id is passed as a resource for the settings library to load.
  info->szText[0] = L'\0';
  info->lpszText = info->szText;
  if (id != 0 && !LoadResString(id).IsEmpty()) {
    info->lpszText = MAKEINTRESOURCEW(id);
    info->hinst = amGuiResources();
  }
  return TRUE;
}
