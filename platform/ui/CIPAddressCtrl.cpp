// The IPv4 address control over its window text.
#include "platform/ui/CIPAddressCtrl.h"

#include <cwctype>
#include <string>

#include "platform/ui/WindowClasses.h"

// The address lives only in the window text. The class procedure registered for "SysIPAddress32"
// answers the IPM_ messages by rewriting that text or parsing it with ReadFields, and the
// CIPAddressCtrl methods just send those messages. The one exception is GetTypedFieldCount, which
// reads the window text itself and parses it with the same helper. Every change to the text is
// reported to the display peer through NotifyPeer.
IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)

namespace amui {
namespace {

// The four fields of the text; a field without digits is blank. Returns the number of filled fields;
// `reach` becomes the number of fields up to the last filled one.
int ReadFields(const std::wstring& text, DWORD& address, int* reach = nullptr) {
  int filled = 0;
  address = 0;
  if (reach != nullptr) *reach = 0;
  size_t pos = 0;
  // Fields are split at dots, and at most four are read, so anything after a fourth dot is
  // ignored. Non-digits inside a field are skipped, so "1a2" reads as 12. Example: "10..3" gives
  // fields 10, blank and 3, so filled is 2, reach is 3 and the address is 0x0A000300.
  for (int field = 0; field < 4; ++field) {
    size_t dot = text.find(L'.', pos);
    std::wstring part = text.substr(pos, dot == std::wstring::npos ? std::wstring::npos : dot - pos);
    unsigned value = 0;
    bool digits = false;
    for (wchar_t ch : part) {
      if (!iswdigit(ch)) continue;
      digits = true;
      value = value * 10 + static_cast<unsigned>(ch - L'0');
      // The value is clamped at each digit, so it never grows past 255 before the next multiply;
      // "300" goes 3, 30, 300 and is clamped to 255.
      if (value > 255) value = 255;
    }
    if (digits) {
      ++filled;
      if (reach != nullptr) *reach = field + 1;
      // Field 0 lands in the top byte, matching FIRST_IPADDRESS.
      address |= value << (8 * (3 - field));
    }
    // With fewer than three dots the loop ends early; the missing fields stay 0 and are not
    // counted as filled.
    if (dot == std::wstring::npos) break;
    pos = dot + 1;
  }
  return filled;
}

LRESULT IPAddressProc(HWND h, UINT message, WPARAM, LPARAM lParam, bool& handled) {
  handled = true;
  switch (message) {
    case IPM_CLEARADDRESS:
      h->text.clear();
      NotifyPeer(h, Change::Text);
      return 0;
    case IPM_SETADDRESS: {
      DWORD a = static_cast<DWORD>(lParam);
      h->text = std::to_wstring(FIRST_IPADDRESS(a)) + L"." + std::to_wstring(SECOND_IPADDRESS(a)) + L"." +
                std::to_wstring(THIRD_IPADDRESS(a)) + L"." + std::to_wstring(FOURTH_IPADDRESS(a));
      NotifyPeer(h, Change::Text);
      return 1;
    }
    case IPM_GETADDRESS: {
      DWORD address = 0;
      int filled = ReadFields(h->text, address);
      // A null lParam still returns the filled count without writing an address.
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = address;
      return filled;
    }
    case IPM_ISBLANK: {
      DWORD address = 0;
      // Blank means no field holds a digit, so "..." is blank.
      return ReadFields(h->text, address) == 0;
    }
    // Range and focus requests are accepted and do nothing.
    case IPM_SETRANGE:
    case IPM_SETFOCUS:
      return 1;
    default:
      handled = false;
      return 0;
  }
}

// This static object registers the procedure during static initialisation, before any Create can
// name the class.
struct Registration {
  Registration() { RegisterClassProcedure(L"SysIPAddress32", IPAddressProc); }
} registration;

}  // namespace
}  // namespace amui

BOOL CIPAddressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysIPAddress32", L"", style, rect, parent, id);
}
BOOL CIPAddressCtrl::IsBlank() const { return SendMessage(IPM_ISBLANK) != 0; }
void CIPAddressCtrl::ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
int CIPAddressCtrl::GetAddress(DWORD& address) const {
  return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
}
int CIPAddressCtrl::GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const {
  DWORD address = 0;
  // Blank fields come back as 0 bytes, so the return value is the only way to tell a blank field
  // from a typed 0.
  int filled = GetAddress(address);
  field0 = static_cast<BYTE>(FIRST_IPADDRESS(address));
  field1 = static_cast<BYTE>(SECOND_IPADDRESS(address));
  field2 = static_cast<BYTE>(THIRD_IPADDRESS(address));
  field3 = static_cast<BYTE>(FOURTH_IPADDRESS(address));
  return filled;
}
void CIPAddressCtrl::SetAddress(DWORD address) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
void CIPAddressCtrl::SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3) {
  SetAddress(MAKEIPADDRESS(field0, field1, field2, field3));
}
int CIPAddressCtrl::GetTypedFieldCount() const {
  CString text;
  // The text is parsed here rather than sent IPM_GETADDRESS, because that message answers the
  // filled count and not the reach.
  GetWindowText(text);
  DWORD address = 0;
  int reach = 0;
  amui::ReadFields(text.GetStdString(), address, &reach);
  return reach;
}
