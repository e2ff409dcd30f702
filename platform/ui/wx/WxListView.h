// The report list widget of a list control (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <memory>

namespace amui::wxui {

// A virtual wx list over the layer's list model of the record `h`: the Sync calls bring the widget to the model
// after it changed; the user's selections, checks and clicks go back to the layer as its input. wx owns the
// widget through its parent; the widget owns the wx copy of the small image list.
class ListView : public wxListCtrl {
 public:
  ListView(wxWindow* parent, HWND h);
  // Check boxes before the rows with LVS_EX_CHECKBOXES.
  void SyncStyle();
  void Sync();
  // The small image list as wx bitmaps, rebuilt whenever the list is set.
  void SyncImages();
  void SyncSelection();

 protected:
  int OnGetItemImage(long item) const override;
  bool OnGetItemIsChecked(long item) const override;
  wxString OnGetItemText(long item, long column) const override;

 private:
  void UserCheck(long item, bool check);
  // The child window the rows are drawn, and clicked, in.
  wxWindow* RowsWindow();
  // wx's hit test does not tell the box from the text: the box, with its margin on either side, leads the first
  // column.
  bool OnCheckBox(const wxPoint& at);
  void RowClicked(const wxPoint& at);
  void UserSelection(UINT notify);
  static wxBitmap ToBitmap(const PixelImage& pixels);
  HWND m_h;
  bool m_syncing = false;
  std::unique_ptr<wxImageList> m_images;
};

}  // namespace amui::wxui
