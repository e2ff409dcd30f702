// Print jobs over wxPrintDialog, wxPrinter and wxPrintout: each page drawn by the job's client through a CDC
// over the printer's DC, in its device units.
#include "platform/ui/PrintJob.h"
#include "platform/ui/wx/WxDc.h"
#include "platform/ui/wx/WxPrint.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <wx/cmndata.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/print.h>
#include <wx/printdlg.h>

namespace amui {
namespace {

// wx drives the printout in this order: OnPreparePrinting once, then GetPageInfo, then HasPage and
// OnPrintPage for each page, then OnEndPrinting; the client's BeginPrinting, PrintPage and
// EndPrinting follow that order.
class Printout : public wxPrintout {
 public:
  Printout(const std::wstring& name, PrintClient& client) : wxPrintout(name), m_client(client) {}

  void OnPreparePrinting() override {
    wxDC* dc = GetDC();
    if (dc == nullptr) return;
    CDC cdc(std::make_unique<WxDc>(dc));
    wxSize size = dc->GetSize();
    // The client counts its pages against the printer DC's full size in device units; without a
    // DC, m_pages stays 0 and nothing prints.
    m_pages = m_client.BeginPrinting(&cdc, RECT{0, 0, size.x, size.y});
    m_begun = true;
  }
  // With zero pages the range is 0 to 0, so wx prints nothing; otherwise every page from 1 to
  // m_pages is printed.
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
    *minPage = m_pages > 0 ? 1 : 0;
    *maxPage = m_pages;
    *from = *minPage;
    *to = m_pages;
  }
  bool HasPage(int page) override { return page >= 1 && page <= m_pages; }
  bool OnPrintPage(int page) override {
    wxDC* dc = GetDC();
    if (dc == nullptr) return false;
    CDC cdc(std::make_unique<WxDc>(dc));
    return m_client.PrintPage(&cdc, page);
  }
  // EndPrinting only pairs with a BeginPrinting that ran; clearing the flag keeps a second call
  // from ending the job twice.
  void OnEndPrinting() override {
    if (m_begun) m_client.EndPrinting();
    m_begun = false;
  }

 private:
  PrintClient& m_client;
  int m_pages = 0;
  bool m_begun = false;
};

// The job into a PDF file instead of a printer: A4 pages in points, drawn through wxGCDC on a cairo surface.
bool PrintToPdf(const std::wstring& file, PrintClient& client) {
  constexpr int kWidth = 595, kHeight = 842;
  std::string path = wxString(file).utf8_string();
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  // If the surface or context could not be made, nothing is drawn, but both are still destroyed
  // below.
  bool done = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  if (done) {
    wxGraphicsContext* context = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
    wxGCDC gcdc(context);
    int pages = 0;
    {
      CDC dc(std::make_unique<WxDc>(&gcdc));
      pages = client.BeginPrinting(&dc, RECT{0, 0, kWidth, kHeight});
    }
    // The loop stops after the first page the client fails, though that page is still emitted.
    for (int page = 1; done && page <= pages; ++page) {
      {
        CDC dc(std::make_unique<WxDc>(&gcdc));
        done = client.PrintPage(&dc, page);
      }
      // Flush hands the context's drawing to cairo before cairo_show_page closes the page.
      context->Flush();
      cairo_show_page(cr);
    }
    client.EndPrinting();
  }
  cairo_destroy(cr);
  // Finishing writes the file, so write errors only show in the surface status checked after it.
  cairo_surface_finish(surface);
  done = done && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return done;
}

}  // namespace

bool RunWxPrintJob(wxWindow* parent, const std::wstring& document, PrintClient& client, const std::wstring& toFile) {
  wxPrintDialogData data;
  data.SetAllPages(true);
  data.EnablePageNumbers(false);
  data.EnableSelection(false);
  data.EnablePrintToFile(false);
  if (!toFile.empty()) return PrintToPdf(toFile, client);
  wxPrintDialog dialog(parent, &data);
  if (dialog.ShowModal() != wxID_OK) return false;
  // The user's choices are copied back, so the printer uses the printer and settings picked in the
  // dialog.
  data = dialog.GetPrintDialogData();
  wxPrinter printer(&data);
  Printout printout(document, client);
  return printer.Print(parent, &printout, false);
}

}  // namespace amui
