// Message boxes and file dialogs on the display: wx's message dialog and file dialog, with the request's
// buttons, icon, filters and folder.
#include "platform/ui/wx/WxStandardDialogs.h"

#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxPeer.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace amui::wxui {

// Maps the request's MB_ button and icon bits onto wx styles; any other button set, MB_OK among
// them, shows OK alone.
int DisplayBox(const MessageBoxRequest& request) {
  long style = wxCENTRE;
  switch (request.type & MB_TYPEMASK) {
    case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
    case MB_YESNO: style |= wxYES_NO; break;
    case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
    default: style |= wxOK; break;
  }
  switch (request.type & MB_ICONMASK) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONEXCLAMATION: style |= wxICON_EXCLAMATION; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    // Any other icon bits show no icon.
    default: break;
  }
  // The owner's widget is the parent only when the owner is live and has a peer; otherwise the box
  // has no parent.
  wxWindow* parent = IsLiveWindow(request.owner) && request.owner->peer != nullptr
                         ? static_cast<WxPeer*>(request.owner->peer)->Window()
                         : nullptr;
  wxMessageDialog box(parent, request.text, request.caption, style);
  // Every result other than yes, no or cancel is reported as IDOK.
  switch (box.ShowModal()) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

FileDialogAnswer DisplayFile(const FileDialogRequest& request) {
  wxString wildcard;
  // Filters join into wx's "description|pattern" pairs, e.g. {("Text","*.txt"),("All","*.*")}
  // gives "Text|*.txt|All|*.*".
  for (const auto& [description, patterns] : request.filters) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += wxString(description) + "|" + wxString(patterns);
  }
  wxWindow* parent = IsLiveWindow(request.owner) && request.owner->peer != nullptr
                         ? static_cast<WxPeer*>(request.owner->peer)->Window()
                         : nullptr;
  wxString title = request.title.empty() ? wxString(request.open ? "Open" : "Save As") : wxString(request.title);
  wxFileDialog dialog(parent, title, request.folder, request.fileName,
                      wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard,
                      request.open ? wxFD_OPEN : wxFD_SAVE);
  // The request's filter index is 1-based, wx's is 0-based: 2 selects wx index 1; 0 or a number
  // past the last filter keeps the dialog's default.
  if (request.filterIndex > 0 && static_cast<size_t>(request.filterIndex) <= request.filters.size()) {
    dialog.SetFilterIndex(request.filterIndex - 1);
  }
  // A cancelled dialog returns the answer as constructed, with ok unset.
  FileDialogAnswer answer;
  if (dialog.ShowModal() == wxID_OK) {
    answer.ok = true;
    answer.path = dialog.GetPath().ToStdWstring();
    // Converted back to 1-based, so wx index 0 reports filter 1.
    answer.filterIndex = dialog.GetFilterIndex() + 1;
  }
  return answer;
}

}  // namespace amui::wxui
