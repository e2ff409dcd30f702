// CComboEdit: the edit part of an editable in-place drop-down list (CInPlaceList). It takes every key itself, so
// the dialog takes neither Tab, Return nor Escape, keeps Alt with a letter from the page's buttons, and ends the
// list's edit when the focus leaves for a window other than the list.
#pragma once

#include "platform/ui/CEdit.h"

class CInPlaceList;

class CComboEdit : public CEdit {
 public:
  explicit CComboEdit(CInPlaceList* list) : list_(list) {}
  // The list is gone: nothing more to tell it.
  void Detach() { list_ = nullptr; }

 protected:
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  void OnSysChar(UINT, UINT, UINT) {}
  void OnKillFocus(CWnd* next);
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()

 private:
  CInPlaceList* list_;
};
