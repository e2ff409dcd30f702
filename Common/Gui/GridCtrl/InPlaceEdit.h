// CInPlaceEdit: the short-lived edit box laid over a grid cell. It reports its final text and the key that
// ended it to its owner (or parent) exactly once, as a WM_NOTIFY GVN_ENDLABELEDIT with a GV_DISPINFO, then closes
// and deletes itself.
#pragma once

#include "Common/Gui/GridCtrl/GridTypes.h"
#include "platform/ui/CEdit.h"

struct GV_DISPINFO {
  NMHDR hdr;
  GV_ITEM item;
};

// Sends an editor's end record (text and the key that ended it) to the editor's owner, or its parent.
void SendEndEditRecord(CWnd* editor, int row, int col, const CString& text, UINT lastKey);

// What the key that started an edit does to the editor's text: the caret at the end (a click, Return), the last
// character gone (Backspace), all selected (navigation keys, Tab and Space), or a typed character replacing the
// text; `tabAndSpaceTyped` counts Tab and Space as typed characters.
void ApplyFirstKey(CEdit* edit, const CString& text, UINT firstKey, bool tabAndSpaceTyped);

class CInPlaceEdit : public CEdit {
 public:
  // Creates the editor and gives it the focus; null (and nothing sent) when its window cannot be made.
  static CInPlaceEdit* Start(CWnd* parent, const RECT& rect, DWORD style, UINT id, int row, int col,
                             const CString& text, UINT firstKey);

 protected:
  CInPlaceEdit(int row, int col, const CString& text, UINT firstKey);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  // Alt with a letter stays here rather than press a button of the page.
  void OnSysChar(UINT, UINT, UINT) {}
  void OnTextChanged();
  void OnKillFocus(CWnd* next);
  void OnClose();
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  void PostNcDestroy() override { delete this; }
  void EndEdit();
  DECLARE_MESSAGE_MAP()

 private:
  int row_, col_;
  CString initial_;
  UINT lastKey_ = 0;
  bool exitOnArrows_;
  bool ended_ = false;
  bool started_ = false;  // made and given its first key: text changes from here on are the user's
};
