// The bitmap button without a display: setter results and colours, template styles, the check state, the URL
// limit, what a check-box click leaves alone, image placement, the image copies and masks, and a headless paint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Gui/CButtonST.h"
#include "family/qelplatform/Tracer.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/WindowClasses.h"
#include "platform/resources/ResourceApi.h"

namespace {

// Records the ids of WM_COMMAND messages that have lParam 0, which are menu commands. Child-button
// notifications carry the child's handle in lParam, so they are left out.
class Page : public CWnd {
 public:
  Page() { CreateEx(0, L"QueuePage", L"", WS_POPUP, RECT{0, 0, 400, 200}, nullptr, 0); }
  std::vector<UINT> commands;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && lParam == 0) commands.push_back(LOWORD(wParam));  // menu commands only
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Members are built in declaration order, so the page exists before st.Create uses it as parent.
// They are destroyed in reverse order, so the button goes before its page. Each test makes a fresh
// pair, and the button always has id 1050.
struct Button {
  Page page;
  CButtonST st;
  explicit Button(DWORD type, LPCTSTR caption = L"Run", RECT rect = RECT{10, 10, 110, 50}) {
    st.Create(caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | type, rect, &page, 1050);
  }
};

// The tests' own bundle: menu 130 (Release 1301, Delete 1302) and no cursors.
HMODULE FixtureBundle() {
  // Needs AM_SOURCE_DIR in the environment to find the fixtures folder.
  return amres::LoadBundle(L"ButtonST_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) + "/Common/Gui/tests/fixtures");
}

// Pixels as bitmaps keep them: 0xAARRGGBB.
uint32_t Px(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// Detach hands the handle out, so the local CBitmap no longer owns the bitmap that the caller
// passes on to SetBitmaps.
HBITMAP MakeBitmap(int width, int height, const std::vector<uint32_t>& pixels) {
  CBitmap bitmap;
  bitmap.CreateBitmap(width, height, 1, 32, pixels.data());
  return static_cast<HBITMAP>(bitmap.Detach());
}

// SetColor with index 6, one past the six colours, returns 3 and changes none of them. SetAlign
// with 4 returns 4 and keeps alignment 0, while 3 is accepted.
TEST(ButtonST, ColourAndAlignmentSettersCheckTheirArguments) {
  Button b(BS_PUSHBUTTON);
  COLORREF before[6];
  // Snapshot taken before the out-of-range SetColor, so each colour can be compared afterwards.
  for (BYTE i = 0; i < 6; ++i) b.st.GetColor(i, &before[i]);
  EXPECT_EQ(b.st.SetColor(6, RGB(1, 2, 3)), 3u);
  for (BYTE i = 0; i < 6; ++i) {
    COLORREF now = 0;
    EXPECT_EQ(b.st.GetColor(i, &now), 0u);
    EXPECT_EQ(now, before[i]) << int(i);
  }
  EXPECT_EQ(before[0], GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(before[5], GetSysColor(COLOR_BTNTEXT));
  COLORREF unused = 0;
  EXPECT_EQ(b.st.GetColor(6, &unused), 3u);
  EXPECT_EQ(b.st.SetAlign(4), 4u);
  EXPECT_EQ(b.st.GetAlign(), 0);
  EXPECT_EQ(b.st.SetAlign(3), 0u);
  EXPECT_EQ(b.st.GetAlign(), 3);
}

// All three channels move by one common step, capped by the channel that hits a bound first. For
// example, (250,10,10) with +40 lets red rise only 5, which gives (255,15,15). Likewise
// (100,120,140) with +255 is capped by blue at 115. Offsets of ±256 return 5 and index 6 returns
// 3, and neither changes the colour.
TEST(ButtonST, OffsetColorMovesAllChannelsByOneStep) {
  struct Case {
    BYTE index;
    COLORREF start;
    int offset;
    DWORD result;
    COLORREF end;
  } cases[] = {
      {0, RGB(250, 10, 10), 40, 0, RGB(255, 15, 15)},     // the step stops where red reaches 255
      {2, RGB(10, 100, 100), -40, 0, RGB(0, 90, 90)},    // and where red reaches 0
      {4, RGB(100, 120, 140), 255, 0, RGB(215, 235, 255)},
      {5, RGB(100, 120, 140), -255, 0, RGB(0, 20, 40)},
      {1, RGB(30, 40, 50), 0, 0, RGB(30, 40, 50)},
      {3, RGB(30, 40, 50), 256, 5, RGB(30, 40, 50)},
      {3, RGB(30, 40, 50), -256, 5, RGB(30, 40, 50)},
      {6, RGB(30, 40, 50), 10, 3, RGB(30, 40, 50)},
  };
  for (const Case& c : cases) {
    Button b(BS_PUSHBUTTON);
    // Index 6 cannot be set or read, so colour 3 is used to show that OffsetColor(6, ...) left the
    // colours alone.
    BYTE index = c.index < 6 ? c.index : 3;
    b.st.SetColor(index, c.start);
    // The offset goes through short, so ±256 reaches the method unchanged and is rejected there.
    EXPECT_EQ(b.st.OffsetColor(c.index, static_cast<short>(c.offset)), c.result) << c.offset;
    COLORREF now = 0;
    b.st.GetColor(index, &now);
    EXPECT_EQ(now, c.end) << int(c.index) << " " << c.offset;
  }
}

// Whatever type is asked for, the created button is owner-drawn. Only the three check-box types
// switch on check-box mode, and only BS_DEFPUSHBUTTON makes the button default. The default state
// shows both through GetDefault and through the WM_GETDLGCODE flags.
TEST(ButtonST, TemplateStyleDecidesDefaultAndCheckBoxMode) {
  struct Case {
    DWORD type;
    bool checkBox;
    bool isDefault;
  } cases[] = {
      {BS_PUSHBUTTON, false, false},
      {BS_DEFPUSHBUTTON, false, true},
      {BS_CHECKBOX, true, false},
      {BS_AUTOCHECKBOX, true, false},
      {BS_AUTO3STATE, true, false},
      {BS_RADIOBUTTON, false, false},
  };
  for (const Case& c : cases) {
    Button b(c.type);
    // 0x1F masks the button-type bits of the style.
    EXPECT_EQ(b.st.GetStyle() & 0x1Fu, static_cast<DWORD>(BS_OWNERDRAW)) << c.type;
    EXPECT_EQ(b.st.IsCheckBox() != FALSE, c.checkBox) << c.type;
    EXPECT_EQ(b.st.GetDefault() != FALSE, c.isDefault) << c.type;
    auto code = static_cast<UINT>(b.st.SendMessage(WM_GETDLGCODE));
    EXPECT_EQ((code & DLGC_DEFPUSHBUTTON) != 0, c.isDefault) << c.type;
    EXPECT_EQ((code & DLGC_UNDEFPUSHBUTTON) != 0, !c.isDefault) << c.type;
  }
  // BM_SETSTYLE keeps the button owner-drawn; push-button types move the default flag, others leave it.
  Button b(BS_PUSHBUTTON);
  // A push-button type given to BM_SETSTYLE sets the default flag, keeps the extra BS_MULTILINE
  // bit, and leaves the type owner-drawn.
  b.st.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON | BS_MULTILINE, TRUE);
  EXPECT_TRUE(b.st.GetDefault());
  EXPECT_EQ(b.st.GetStyle() & 0x1Fu, static_cast<DWORD>(BS_OWNERDRAW));
  EXPECT_NE(b.st.GetStyle() & BS_MULTILINE, 0u);
  // BS_CHECKBOX is not a push-button type, so the default flag set above survives.
  b.st.SendMessage(BM_SETSTYLE, BS_CHECKBOX, TRUE);
  EXPECT_TRUE(b.st.GetDefault());
  // Plain BS_PUSHBUTTON clears the default flag again.
  b.st.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_FALSE(b.st.GetDefault());
  EXPECT_EQ(b.st.GetStyle() & 0x1Fu, static_cast<DWORD>(BS_OWNERDRAW));
}

// Through BM_SETCHECK, checked and indeterminate both read back as 1, while 7 reads back as 0.
// SetCheck(5) reads back as 1. Every BM_SETCHECK returns 0.
TEST(ButtonST, CheckStateByMessagesAndSetter) {
  Button box(BS_AUTOCHECKBOX);
  struct Case {
    WPARAM sent;
    int state;
  } cases[] = {{BST_CHECKED, 1}, {BST_UNCHECKED, 0}, {BST_INDETERMINATE, 1}, {7, 0}, {BST_CHECKED, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(box.st.SendMessage(BM_SETCHECK, c.sent), 0);
    EXPECT_EQ(box.st.SendMessage(BM_GETCHECK), c.state) << c.sent;
    EXPECT_EQ(box.st.GetCheck(), c.state);
  }
  box.st.SetCheck(5);
  EXPECT_EQ(box.st.GetCheck(), 1);
  box.st.SetCheck(0);
  EXPECT_EQ(box.st.GetCheck(), 0);
  // A push button keeps no check state.
  Button push(BS_PUSHBUTTON);
  // A push button ignores both SetCheck and BM_SETCHECK, and BM_GETCHECK stays 0.
  push.st.SetCheck(1);
  EXPECT_EQ(push.st.SendMessage(BM_SETCHECK, BST_CHECKED), 0);
  EXPECT_EQ(push.st.SendMessage(BM_GETCHECK), 0);
}

TEST(ButtonST, UrlKeepsItsFirst259Characters) {
  Button b(BS_PUSHBUTTON);
  std::wstring url = L"http://example.test/";
  while (url.size() < 300) url += L'a' + static_cast<wchar_t>(url.size() % 26);
  // The 20-character prefix is padded with letters to 300 characters. Only the first 259 are kept,
  // and passing null clears the URL.
  b.st.SetURL(url.c_str());
  EXPECT_EQ(std::wstring(b.st.GetURL()), url.substr(0, 259));
  b.st.SetURL(L"http://example.test/x");
  EXPECT_EQ(b.st.GetURL(), CString(L"http://example.test/x"));
  b.st.SetURL(nullptr);
  EXPECT_TRUE(b.st.GetURL().IsEmpty());
}

// The hooks replace the real popup menu and shell open. The menu hook counts calls and answers
// with command 1302. The shell hook records the file and returns 33, which is above 32, the
// ShellExecute success range.
TEST(ButtonST, ClickTogglesACheckBoxAndOpensNoMenuOrUrl) {
  HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(FixtureBundle());
  int menus = 0;
  std::vector<std::wstring> opened;
  auto oldMenu = amui::SetPopupMenuHook([&](const amui::PopupMenuRequest&) {
    ++menus;
    return 1302u;
  });
  auto oldShell = amui::SetShellOpenHook([&](const amui::ShellOpenRequest& r) {
    opened.push_back(r.file);
    return INT_PTR{33};
  });
  {
    Button box(BS_AUTOCHECKBOX);
    ASSERT_EQ(box.st.SetMenu(130, box.page.m_hWnd), 0u);
    box.st.SetURL(L"http://example.test/");
    amui::InputClick(box.st.m_hWnd);
    // Posted messages are delivered first, so a menu command would have reached the page before
    // the checks.
    amui::DeliverPostedMessages();
    // A check box ignores its menu and URL: each click only toggles the check state.
    EXPECT_EQ(box.st.GetCheck(), 1);
    amui::InputClick(box.st.m_hWnd);
    EXPECT_EQ(box.st.GetCheck(), 0);
    EXPECT_EQ(menus, 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(box.page.commands.empty());

    // A push button with a menu drops it and posts the choice to the menu owner; without one it opens the URL.
    Button push(BS_PUSHBUTTON);
    ASSERT_EQ(push.st.SetMenu(130, push.page.m_hWnd), 0u);
    push.st.SetURL(L"http://example.test/");
    // A push button with a menu drops it, and the chosen 1302 is posted to the page. The URL is
    // not opened while a menu is set.
    amui::InputClick(push.st.m_hWnd);
    amui::DeliverPostedMessages();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(push.page.commands, std::vector<UINT>{1302u});
    EXPECT_TRUE(opened.empty());
    // SetMenu(0, nullptr) removes the menu and returns 0. Asking for menu 999, which the bundle
    // lacks, returns 1 and leaves no menu, so the next click opens the URL.
    EXPECT_EQ(push.st.SetMenu(0, nullptr), 0u);
    EXPECT_EQ(push.st.SetMenu(999, push.page.m_hWnd), 1u);
    amui::InputClick(push.st.m_hWnd);
    EXPECT_EQ(opened, std::vector<std::wstring>{L"http://example.test/"});
  }
  // The previous hooks and resource handle are put back so later tests see the originals.
  amui::SetPopupMenuHook(oldMenu);
  amui::SetShellOpenHook(oldShell);
  AfxSetResourceHandle(previous);
}

// PrepareImageRect positions a 16 x 16 image in a 100 x 40 button. Left alignment (0) puts the
// image 3 pixels in at y = (40-16)/2 = 12 and moves the caption's left edge to 19. Without a
// caption the image is centred at x = (100-16)/2 = 42. Pressing shifts the image by one pixel,
// except on a check box. Right alignment (2) puts it at x = 100-3-16 = 81. Alignment 3 puts it at
// (0,0). An oversized 111 x 51 image gives (100-111)/2 = -5.
TEST(ButtonST, ImagePlacementFollowsTheAlignment) {
  Button b(BS_PUSHBUTTON, L"Run", RECT{0, 0, 100, 40});
  Button box(BS_AUTOCHECKBOX, L"Run", RECT{0, 0, 100, 40});
  struct Case {
    BYTE align;
    bool title;
    bool pressed;
    bool checkBox;
    int w, h;
    POINT image;   // the image's top-left corner
    RECT caption;  // the caption rectangle afterwards
  } cases[] = {
      {0, true, false, false, 16, 16, {3, 12}, {19, 0, 100, 40}},
      {0, false, false, false, 16, 16, {42, 12}, {0, 0, 100, 40}},
      {0, true, true, false, 16, 16, {4, 13}, {19, 0, 100, 40}},
      {0, true, true, true, 16, 16, {3, 12}, {19, 0, 100, 40}},  // check boxes do not shift
      {1, true, false, false, 16, 16, {42, 3}, {0, 16, 100, 40}},
      {1, false, false, false, 16, 16, {42, 12}, {0, 0, 100, 40}},
      {2, true, false, false, 16, 16, {81, 12}, {3, 0, 81, 40}},
      {2, false, false, false, 16, 16, {42, 12}, {0, 0, 100, 40}},
      {3, true, false, false, 16, 16, {0, 0}, {0, 0, 100, 40}},
      {0, false, false, false, 111, 51, {-5, -5}, {0, 0, 100, 40}},  // centring truncates toward zero
  };
  for (const Case& c : cases) {
    // The check-box button is used wherever a pressed state must not shift the image.
    CButtonST& st = c.checkBox ? box.st : b.st;
    st.SetAlign(c.align);
    CRect caption(0, 0, 100, 40), image;
    // caption is both input and output: the call narrows it to leave room for the image.
    st.PrepareImageRect(c.title, RECT{0, 0, 100, 40}, caption, c.pressed, c.w, c.h, image);
    EXPECT_EQ(image.left, c.image.x) << int(c.align) << c.title << c.pressed;
    EXPECT_EQ(image.top, c.image.y) << int(c.align) << c.title << c.pressed;
    EXPECT_EQ(caption, CRect(c.caption)) << int(c.align) << c.title << c.pressed;
  }
}

// Magenta is the transparent colour. The mask is white exactly at the magenta pixel and black
// elsewhere. Both the inside bitmap and the derived outside copy show black where the mask is
// white. The darker copy takes three quarters of each channel, truncated: 200,100,50 becomes
// 150,75,37. The grey copy gives each pixel equal channels.
TEST(ButtonST, GreyAndDarkerCopiesAndTheMask) {
  const COLORREF magenta = RGB(255, 0, 255);
  const std::vector<uint32_t> pixels = {Px(200, 100, 50), Px(255, 0, 255), Px(0, 0, 0), Px(10, 20, 30)};
  struct Case {
    INT_PTR out;
    std::vector<uint32_t> copy;
  } cases[] = {
      {CButtonST::BTNST_AUTO_GRAY, {Px(124, 124, 124), Px(255, 0, 255), Px(0, 0, 0), Px(18, 18, 18)}},
      {CButtonST::BTNST_AUTO_DARKER, {Px(150, 75, 37), Px(255, 0, 255), Px(0, 0, 0), Px(7, 15, 22)}},
  };
  for (const Case& c : cases) {
    Button b(BS_PUSHBUTTON);
    // Passing BTNST_AUTO_GRAY or BTNST_AUTO_DARKER as the outside bitmap asks the button to derive
    // it from the inside one.
    ASSERT_EQ(b.st.SetBitmaps(MakeBitmap(2, 2, pixels), magenta, reinterpret_cast<HBITMAP>(c.out), 0), 0u);
    ASSERT_NE(b.st.BitmapOut(), nullptr);
    // The copy keeps the transparent colour's pixels as its mask sees them: transparent, so black now.
    std::vector<uint32_t> expected = c.copy;
    expected[1] = Px(0, 0, 0);
    EXPECT_EQ(b.st.BitmapOut()->image.argb, expected) << c.out;
    EXPECT_EQ(b.st.MaskOut()->image.argb,
              (std::vector<uint32_t>{Px(0, 0, 0), Px(255, 255, 255), Px(0, 0, 0), Px(0, 0, 0)}));
    EXPECT_EQ(b.st.MaskIn()->image.argb, b.st.MaskOut()->image.argb);
    EXPECT_EQ(b.st.BitmapIn()->image.argb,
              (std::vector<uint32_t>{Px(200, 100, 50), Px(0, 0, 0), Px(0, 0, 0), Px(10, 20, 30)}));
  }
  // Icons: the copy is as large as twice the hot spot, black stays black, the alpha (mask) is kept.
  Button b(BS_PUSHBUTTON);
  // The darker icon copy darkens the opaque pixel, keeps the clear pixel clear, and keeps the hot
  // spot.
  auto* icon = new ImageData;
  icon->image = amui::PixelImage{2, 1, {Px(200, 100, 50), 0x00000000u}};
  icon->hotX = 1;
  icon->hotY = 1;
  ASSERT_EQ(b.st.SetIcon(icon, reinterpret_cast<HICON>(CButtonST::BTNST_AUTO_DARKER)), 0u);
  ASSERT_NE(b.st.IconOut(), nullptr);
  EXPECT_EQ(b.st.IconOut()->image.argb, (std::vector<uint32_t>{Px(150, 75, 37), 0x00000000u}));
  EXPECT_EQ(b.st.IconOut()->hotX, 1);
  // An out icon of null leaves it empty; a bitmap whose size cannot be read frees everything.
  auto* plain = new ImageData(*icon);
  EXPECT_EQ(b.st.SetIcon(plain, nullptr), 0u);
  EXPECT_EQ(b.st.IconOut(), nullptr);
  // A brush handle passed as a bitmap has no readable size. SetBitmaps then returns 1 and leaves
  // neither icon nor bitmap.
  CBrush notABitmap(RGB(1, 2, 3));
  EXPECT_EQ(b.st.SetBitmaps(static_cast<HBITMAP>(notABitmap.m_hObject), 0, nullptr, 0), 1u);
  EXPECT_EQ(b.st.IconIn(), nullptr);
  EXPECT_EQ(b.st.BitmapIn(), nullptr);
}

// The bitmap is centred at ((40-4)/2, (30-2)/2) = (18,14). The magenta hole at (19,14) shows
// whichever background is in use: the outside colour when unchecked, the inside colour once
// checked. The image stays unshifted in both states.
TEST(ButtonST, HeadlessPaintShowsBitmapThroughItsMaskAndTheCheckedColour) {
  Button box(BS_AUTOCHECKBOX, L"", RECT{0, 0, 40, 30});
  // Distinct outside and inside colours tell apart which background was painted.
  box.st.SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(0, 0, 200));
  box.st.SetColor(CButtonST::BTNST_COLOR_BK_IN, RGB(0, 200, 0));
  // 4 x 2: red with a magenta hole at (1, 0).
  std::vector<uint32_t> pixels(8, Px(255, 0, 0));
  pixels[1] = Px(255, 0, 255);
  ASSERT_EQ(box.st.SetBitmaps(MakeBitmap(4, 2, pixels), RGB(255, 0, 255), nullptr, 0), 0u);
  // No caption: centred at ((40-4)/2, (30-2)/2) = (18, 14).
  auto shown = amui::PaintHeadless(box.st.m_hWnd);
  EXPECT_EQ(shown->PixelAt(18, 14), RGB(255, 0, 0));
  EXPECT_EQ(shown->PixelAt(19, 14), RGB(0, 0, 200));  // the hole shows the normal background
  EXPECT_EQ(shown->PixelAt(5, 5), RGB(0, 0, 200));
  box.st.SetCheck(1);
  shown = amui::PaintHeadless(box.st.m_hWnd);
  EXPECT_EQ(shown->PixelAt(18, 14), RGB(255, 0, 0));  // a checked box does not shift its image
  EXPECT_EQ(shown->PixelAt(19, 14), RGB(0, 200, 0));
  EXPECT_EQ(shown->PixelAt(5, 5), RGB(0, 200, 0));
}

// The black frame of a raised default or focused button stays outside its border: the corner is black and the
// border's light and dark lines lie one pixel inside it. A flat one and one neither default nor focused have no
// frame.
TEST(ButtonST, DefaultOrFocusedRaisedButtonKeepsItsBlackFrame) {
  struct Case {
    const char* name;
    DWORD type;
    bool flat, focus, framed;
  };
  const Case cases[] = {
      {"raised default", BS_DEFPUSHBUTTON, false, false, true},
      {"raised focused", BS_PUSHBUTTON, false, true, true},
      {"raised plain", BS_PUSHBUTTON, false, false, false},
      {"flat default", BS_DEFPUSHBUTTON, true, false, false},
  };
  // The face colour is set for both the outside and focus states, so the flat case can expect it
  // in the very corner.
  const COLORREF black = RGB(0, 0, 0), face = RGB(10, 20, 30);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Button b(k.type, L"", RECT{0, 0, 60, 30});
    b.st.SetFlat(k.flat ? TRUE : FALSE);
    b.st.SetColor(CButtonST::BTNST_COLOR_BK_OUT, face);
    b.st.SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, face);
    // The focus is set before the paint, so the focused look is drawn.
    if (k.focus) b.st.SetFocus();
    auto shown = amui::PaintHeadless(b.st.m_hWnd);
    // The frame takes the outermost pixel, so the border lines start one pixel further in when
    // framed.
    const int in = k.framed ? 1 : 0;  // where the border starts
    if (k.framed) {
      for (POINT p : {POINT{0, 0}, POINT{59, 0}, POINT{0, 29}, POINT{59, 29}, POINT{30, 0}, POINT{0, 15}})
        EXPECT_EQ(shown->PixelAt(p.x, p.y), black) << p.x << "," << p.y;
    }
    if (k.flat) {
      EXPECT_EQ(shown->PixelAt(0, 0), face);
      continue;
    }
    // Top and left get the highlight colour, bottom and right the dark shadow, and one pixel
    // inside the bottom the button shadow.
    EXPECT_EQ(shown->PixelAt(in + 5, in), ::GetSysColor(COLOR_BTNHILIGHT));
    EXPECT_EQ(shown->PixelAt(in, in + 5), ::GetSysColor(COLOR_BTNHILIGHT));
    EXPECT_EQ(shown->PixelAt(in + 5, 29 - in), ::GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(shown->PixelAt(59 - in, in + 5), ::GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(shown->PixelAt(in + 6, 28 - in), ::GetSysColor(COLOR_BTNSHADOW));
  }
}

// The assertions traced since the trace file was emptied.
int TracedAsserts(const std::string& expression) {
  // Reads the whole trace file, so the count covers only what was traced since the caller removed
  // it.
  std::ifstream in(Tracer::GetInstance().GetFilePath());
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("ASSERT(" + expression + ") false") != std::string::npos) ++n;
  }
  return n;
}

TEST(ButtonST, MisusedCheckMessagesAndOwnerDrawTemplatesAreTracedAndGoOn) {
  // The old trace file is deleted so the counts below start from zero.
  std::filesystem::remove(Tracer::GetInstance().GetFilePath());
  Tracer::GetInstance().SetLevel(0);
  Button box(BS_AUTOCHECKBOX);
  box.st.SendMessage(BM_SETCHECK, BST_CHECKED);
  box.st.SendMessage(BM_GETCHECK);
  EXPECT_EQ(TracedAsserts("m_bIsCheckBox"), 0);
  Button push(BS_PUSHBUTTON);
  push.st.SendMessage(BM_SETCHECK, BST_CHECKED);
  push.st.SendMessage(BM_GETCHECK);
  // Each of the two check messages sent to a push button traces one failed assertion and still
  // returns.
  EXPECT_EQ(TracedAsserts("m_bIsCheckBox"), 2);
  EXPECT_EQ(TracedAsserts("m_nTypeStyle != BS_OWNERDRAW"), 0);
  Button owner(BS_OWNERDRAW);
  // An owner-draw template traces once, and the button stays owner-drawn.
  EXPECT_EQ(TracedAsserts("m_nTypeStyle != BS_OWNERDRAW"), 1);
  EXPECT_EQ(owner.st.GetStyle() & 0x1Fu, static_cast<DWORD>(BS_OWNERDRAW));
}

TEST(ButtonST, SizeBackgroundCursorColoursAndFocusOnDisable) {
  Button b(BS_PUSHBUTTON, L"Run", RECT{10, 10, 110, 50});
  CRect size;
  // SizeToContent with neither icon nor bitmap leaves the 100 x 40 size alone. With a 20 x 10
  // bitmap it resizes the button to 20 x 10 and keeps its position. A later 24 x 24 icon replaces
  // the bitmaps and gives 24 x 24.
  b.st.SizeToContent();  // no image: nothing
  b.st.GetClientRect(&size);
  EXPECT_EQ(size, CRect(0, 0, 100, 40));
  std::vector<uint32_t> pixels(20 * 10, Px(1, 2, 3));
  b.st.SetBitmaps(MakeBitmap(20, 10, pixels), RGB(255, 0, 255), nullptr, 0);
  b.st.SizeToContent();
  b.st.GetClientRect(&size);
  EXPECT_EQ(size, CRect(0, 0, 20, 10));
  EXPECT_EQ(b.st.m_ptImageOrg.x, 0);
  CRect inPage;
  b.st.GetWindowRect(&inPage);
  b.page.ScreenToClient(&inPage);
  EXPECT_EQ(inPage.TopLeft(), CPoint(10, 10));  // not moved
  auto* icon = new ImageData;
  icon->image = amui::PixelImage{24, 24, std::vector<uint32_t>(24 * 24, Px(5, 5, 5))};
  icon->hotX = icon->hotY = 12;
  b.st.SetIcon(icon);
  EXPECT_EQ(b.st.BitmapIn(), nullptr);  // setting an icon frees the bitmaps
  b.st.SizeToContent();
  b.st.GetClientRect(&size);
  EXPECT_EQ(size, CRect(0, 0, 24, 24));

  // The background cache is taken only in transparent mode and from a DC.
  CDC memory;
  memory.CreateCompatibleDC(nullptr);
  // SetBk returns 5 until DrawTransparent is on. It also returns 5 for a null DC, and 0 once a DC
  // is given in transparent mode.
  EXPECT_EQ(b.st.SetBk(&memory), 5u);
  b.st.DrawTransparent();
  EXPECT_EQ(b.st.SetBk(nullptr), 5u);
  EXPECT_EQ(b.st.SetBk(&memory), 0u);

  HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(FixtureBundle());
  // SetBtnCursor(0) returns 0. An id the bundle lacks returns 1.
  EXPECT_EQ(b.st.SetBtnCursor(0), 0u);
  EXPECT_EQ(b.st.SetBtnCursor(999), 1u);  // the bundle has no such cursor
  AfxSetResourceHandle(previous);

  // System colours changing bring the six colours back to theirs.
  for (BYTE i = 0; i < 6; ++i) b.st.SetColor(i, RGB(9, 9, 9));
  // WM_SYSCOLORCHANGE resets all six colours: even indexes to the button face colour, odd ones to
  // the button text colour.
  b.st.SendMessage(WM_SYSCOLORCHANGE);
  for (BYTE i = 0; i < 6; ++i) {
    COLORREF c = 0;
    b.st.GetColor(i, &c);
    EXPECT_EQ(c, GetSysColor(i % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT)) << int(i);
  }

  // Disabling the focused button hands the focus to the next tab stop.
  CButtonST next;
  // A second tab stop gives the focus somewhere to go when the first button is disabled.
  next.Create(L"Next", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{120, 10, 200, 50}, &b.page, 1051);
  b.st.SetFocus();
  ASSERT_EQ(CWnd::GetFocus(), &b.st);
  b.st.EnableWindow(FALSE);
  EXPECT_EQ(CWnd::GetFocus(), &next);
}

}  // namespace
