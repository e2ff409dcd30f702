// Dropping text onto a window, in the class library's names. A COleDropTarget registered on a window hears the
// display's drag events over it: enter, over (after the scroll check), leave and drop, each with the dragged
// data as a COleDataObject. Text is the one format (CF_TEXT, CF_UNICODETEXT). The target object belongs to
// whoever made it; the window only points at it while it is registered, and the object revokes itself when it
// goes.
#pragma once

#include <string>

#include "platform/ui/CWnd.h"

using DROPEFFECT = DWORD;
#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

using CLIPFORMAT = unsigned short;

class COleDataObject {
 public:
  COleDataObject() = default;
  // A drag that offers text: the display tells what it offers at once, and hands the text over at the drop.
  void OfferText() { m_offersText = true; }
  void SetText(std::wstring text);
  // The clipboard's text, when it holds some.
  BOOL AttachClipboard();
  BOOL IsDataAvailable(CLIPFORMAT format) const;
  // The text, once the data holds it (FALSE before the drop).
  BOOL GetText(CString& text) const;

 private:
  bool m_offersText = false;
  bool m_hasText = false;
  std::wstring m_text;
};

class COleDropTarget : public CCmdTarget {
 public:
  DECLARE_DYNAMIC(COleDropTarget)
  COleDropTarget() = default;
  ~COleDropTarget() override;
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;

  // FALSE when the window is missing or already has a target (this one included).
  BOOL Register(CWnd* window);
  virtual void Revoke();

  // Points are the window's client coordinates; keyState holds MK_CONTROL, MK_SHIFT and the buttons. The base
  // accepts nothing.
  virtual DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point);
  virtual void OnDragLeave(CWnd* window);
  virtual BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point);
  // Asked before each OnDragOver: an answer with DROPEFFECT_SCROLL stands instead of OnDragOver's.
  virtual DROPEFFECT OnDragScroll(CWnd* window, DWORD keyState, CPoint point);

 protected:
  HWND m_hWnd = nullptr;
};

namespace amui {
// The display's drag events for a window (the window system; tests through uitest). A window without a target
// accepts nothing. Drop ends the drag as leave does.
DROPEFFECT DragEnter(HWND window, COleDataObject& data, DWORD keyState, POINT point);
DROPEFFECT DragOver(HWND window, COleDataObject& data, DWORD keyState, POINT point);
void DragLeave(HWND window);
BOOL Drop(HWND window, COleDataObject& data, DROPEFFECT effect, POINT point);
}  // namespace amui
