// The IPv4 address control without a display: filled-field counts, how far the typed fields reach, blank and
// clamped fields, and the text
// a set address shows.
#include <gtest/gtest.h>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CIPAddressCtrl.h"
#include "platform/ui/WindowClasses.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

class Owner : public CWnd {
 public:
  Owner() { CreateEx(0, L"TestOwner", L"", WS_POPUP, RECT{0, 0, 300, 100}, nullptr, 0); }
  int changes = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) ++changes;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

TEST(IPAddressCtrl, FieldsAndCounts) {
  Owner owner;
  CIPAddressCtrl ip;
  ASSERT_TRUE(ip.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 120, 20}, &owner, 1040));
  EXPECT_TRUE(ip.IsBlank());
  // `typed`: the leading fields up to the last filled one, blank ones between them included.
  struct Case {
    const wchar_t* text;
    int filled;
    int typed;
    DWORD address;
  };
  const Case cases[] = {
      {L"10.20.0.0", 4, 4, MAKEIPADDRESS(10, 20, 0, 0)}, {L"10.20..", 2, 2, MAKEIPADDRESS(10, 20, 0, 0)},
      {L"...7", 1, 4, MAKEIPADDRESS(0, 0, 0, 7)},        {L"300.1.2.3", 4, 4, MAKEIPADDRESS(255, 1, 2, 3)},
      {L"", 0, 0, 0},                                    {L"1.2.3.4.5", 4, 4, MAKEIPADDRESS(1, 2, 3, 4)},
      {L"10...5", 2, 4, MAKEIPADDRESS(10, 0, 0, 5)},     {L"10..30.", 2, 3, MAKEIPADDRESS(10, 0, 30, 0)},
  };
  for (const Case& c : cases) {
    amui::InputText(ip.m_hWnd, c.text);
    DWORD address = 0xFFFFFFFF;
    EXPECT_EQ(ip.GetAddress(address), c.filled) << CStringA(c.text).GetString();
    EXPECT_EQ(address, c.address) << CStringA(c.text).GetString();
    EXPECT_EQ(ip.GetTypedFieldCount(), c.typed) << CStringA(c.text).GetString();
    EXPECT_EQ(ip.IsBlank(), c.filled == 0);
  }
  EXPECT_EQ(owner.changes, 8);
  ip.SetAddress(192, 168, 7, 0);
  CString text;
  ip.GetWindowText(text);
  EXPECT_EQ(text, CString(L"192.168.7.0"));
  BYTE a = 0, b = 0, c = 0, d = 9;
  EXPECT_EQ(ip.GetAddress(a, b, c, d), 4);
  EXPECT_EQ(a, 192);
  EXPECT_EQ(d, 0);
  ip.ClearAddress();
  EXPECT_TRUE(ip.IsBlank());
}

}  // namespace AM_UNITY_ID
}  // namespace
