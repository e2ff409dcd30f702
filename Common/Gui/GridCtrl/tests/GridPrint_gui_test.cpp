// Printing the grid for real: a 60-row grid through its printing slots on a wxGCDC over a cairo PDF surface,
// read back with pdftotext; and Print() through the print job, answered with a PDF file.
#include <gtest/gtest.h>

// Our headers first: wx leaves an existing _T alone.
#include "Common/Gui/GridCtrl/GridCtrl.h"
#include "Common/Gui/GridCtrl/tests/GridOwner.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/wx/WxDc.h"
#include "platform/win/Utf8.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 595, kHeight = 842;  // A4 in points

std::string Cell(int r, int c) { return "r" + std::to_string(r) + "c" + std::to_string(c); }

// A grid as a query page fills it: headings and 60 rows of distinct texts.
struct SixtyRows {
  GridOwner owner;
  CGridCtrl grid{61, 3, 1, 0};
  SixtyRows() {
    owner.SetWindowText(L"Directory Entry Attributes");
    EXPECT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 5));
    const wchar_t* headings[] = {L"Attribute", L"TAG", L"Default Value"};
    for (int c = 0; c < 3; ++c) grid.SetItemText(0, c, headings[c]);
    for (int r = 1; r < 61; ++r)
      for (int c = 0; c < 3; ++c) grid.SetItemText(r, c, amwin::FromUtf8(Cell(r, c)).c_str());
  }
};

std::string PdfText(const std::string& pdf) {
  std::string command = "pdftotext -layout '" + pdf + "' -";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  char buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  return text;
}

int Occurrences(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool endsWord = at + word.size() == text.size() || !isalnum(static_cast<unsigned char>(text[at + word.size()]));
    bool startsWord = at == 0 || !isalnum(static_cast<unsigned char>(text[at - 1]));
    n += startsWord && endsWord;
  }
  return n;
}

// What the PDF must hold: N pages (0: as many as it has, at least 2), each with its "Page n of N", the headings
// and the titles; every cell once.
void CheckPdf(const std::string& pdf, int pages) {
  std::string text = PdfText(pdf);
  ASSERT_FALSE(text.empty()) << "pdftotext read nothing from " << pdf;
  std::vector<std::string> perPage;
  for (size_t start = 0;;) {
    size_t feed = text.find('\f', start);
    perPage.push_back(text.substr(start, feed == std::string::npos ? std::string::npos : feed - start));
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  while (!perPage.empty() && perPage.back().find_first_not_of(" \n") == std::string::npos) perPage.pop_back();
  if (pages <= 0) pages = static_cast<int>(perPage.size());
  ASSERT_GE(pages, 2);
  ASSERT_EQ(static_cast<int>(perPage.size()), pages);
  for (int p = 1; p <= pages; ++p) {
    const std::string& page = perPage[static_cast<size_t>(p - 1)];
    EXPECT_NE(page.find("Page " + std::to_string(p) + " of " + std::to_string(pages)), std::string::npos) << p;
    for (const char* fixed : {"Attribute", "TAG", "Default Value", "Mail Gateway", "Directory Entry Attributes"})
      EXPECT_NE(page.find(fixed), std::string::npos) << "page " << p << " lacks " << fixed;
  }
  for (int r = 1; r < 61; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Occurrences(text, Cell(r, c)), 1) << Cell(r, c);
}

// The fonts a PDF embeds, as pdffonts names them.
std::string PdfFonts(const std::string& pdf) {
  std::string command = "pdffonts '" + pdf + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  char buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  return text;
}

TEST(GridPrint, SixtyRowsOnACairoPdfThroughTheSlots) {
  AfxSetAppName(L"Mail Gateway");
  SixtyRows t;
  // A cell in a font of its own prints in it (the window layer draws "Courier New" in DejaVu Sans Mono, the
  // printer font's face in DejaVu Sans).
  LOGFONT fixedPitch{};
  fixedPitch.lfHeight = -20;
  fixedPitch.lfWeight = FW_NORMAL;
  wcscpy(fixedPitch.lfFaceName, L"Courier New");
  ASSERT_TRUE(t.grid.Model().SetItemFont(1, 1, fixedPitch));
  std::string pdf = uitest::OutputFolder() + "/grid-sixty-rows.pdf";
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  int pages = 0;
  {
    wxGraphicsContext* context = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
    ASSERT_NE(context, nullptr);
    wxGCDC gcdc(context);
    const RECT page{0, 0, kWidth, kHeight};
    int predicted = 0;
    {
      // The pagination predicted: the printer font's characters, the logical page the grid plus 8 of them wide
      // in A4's proportions, less 6 character heights and the headings for the rows.
      CDC dc(std::make_unique<amui::WxDc>(&gcdc));
      LOGFONT lf{};
      lf.lfHeight = -9;
      wcscpy(lf.lfFaceName, L"Tahoma");
      CFont font;
      font.CreateFontIndirect(&lf);
      CFont* old = dc.SelectObject(&font);
      CSize letters = dc.GetTextExtent(CString(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ"));
      dc.SelectObject(old);
      long logicalWidth = t.grid.Model().GetVirtualWidth() + 8 * (letters.cx / 52);
      long usable = logicalWidth * kHeight / kWidth - 6 * letters.cy - t.grid.Model().GetFixedRowHeight();
      std::vector<unsigned> heights;
      for (int r = 0; r < 61; ++r) heights.push_back(t.grid.Model().GetRowHeight(r));
      predicted = GridPrintLayout(heights, 1, usable).PageCount();
      pages = t.grid.OnBeginPrinting(&dc, page);
    }
    ASSERT_GT(pages, 1);
    EXPECT_EQ(pages, predicted);
    for (int p = 1; p <= pages; ++p) {
      {
        CDC dc(std::make_unique<amui::WxDc>(&gcdc));
        t.grid.OnPrint(&dc, p);
      }
      context->Flush();
      cairo_show_page(cr);
    }
    t.grid.OnEndPrinting();
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  CheckPdf(pdf, pages);
  EXPECT_NE(PdfFonts(pdf).find("DejaVuSansMono"), std::string::npos) << PdfFonts(pdf);
}

TEST(GridPrint, PrintGoesThroughThePrintJob) {
  AfxSetAppName(L"Mail Gateway");
  SixtyRows t;
  std::string pdf = uitest::OutputFolder() + "/grid-print-job.pdf";
  std::remove(pdf.c_str());
  std::wstring asked;
  amui::SetPrintDialogHook([&](const std::wstring& document) {
    asked = document;
    return std::wstring();  // Cancel
  });
  EXPECT_FALSE(t.grid.Print());
  EXPECT_EQ(asked, L"Mail Gateway");
  amui::SetPrintDialogHook([&](const std::wstring&) { return amwin::FromUtf8(pdf); });
  EXPECT_TRUE(t.grid.Print());
  amui::SetPrintDialogHook(nullptr);
  CheckPdf(pdf, 0);
}

}  // namespace
