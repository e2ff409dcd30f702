// The HTML agent; see CTextHTML.h.
#include "mimeletter/CTextHTML.h"

#include <initializer_list>

IMPLEMENT_DYNCREATE(CTextHTML, CTextMimeContent)

CTextHTML::CTextHTML() = default;
CTextHTML::CTextHTML(CAttachment* part) : CTextMimeContent(part) {}
CTextHTML::~CTextHTML() = default;

int CTextHTML::DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) {
  CBufferEx<char> text;
  int result = 1;
  if (!Accumulate(in, text, state, flag, result)) return result;
  if (!StartsWithUtf8Mark(text)) AppendUtf8Mark(out);
  out.Append(text);
  return result;
}

void CTextHTML::EncodeBody(int, CBufferEx<char>& out, CBufferEx<wchar_t> banner, CBufferEx<wchar_t> footer) {
  if (!m_pBodyText) {
    EncodePartFile(out);
    return;
  }
  CBufferEx<char> body = BodyBytesForEncoding();
  if (!banner.IsEmpty() || !footer.IsEmpty()) {
    CBufferEx<char> head;
    CBufferEx<char> tail;
    ConvertInserts(banner, footer, head, tail);
    InsertHtmlBannerFooter(body, head, tail);
  }
  TransferEncodeAll(body, out);
}

void CTextHTML::PrepareInsertCharset(const wchar_t* banner, const wchar_t* footer, CBufferEx<char>* contentType) {
  PrepareCharset(banner, footer, contentType, "text/html", "text/html;charset=");
}

namespace {
// The first of the tags found in `lower`, in the order given, or -1.
int FindFirstOf(const CBufferEx<char>& lower, std::initializer_list<const char*> tags) {
  for (const char* tag : tags) {
    const int at = lower.Find(tag);
    if (at >= 0) return at;
  }
  return -1;
}
}  // namespace

void CTextHTML::InsertHtmlBannerFooter(CBufferEx<char>& text, const CBufferEx<char>& banner,
                                       const CBufferEx<char>& footer) {
  CBufferEx<char> lower(text);
  lower.MakeLower();
  int bannerAt = FindFirstOf(lower, {"<body", "</head", "<html"});
  if (bannerAt >= 0) {
    bannerAt = lower.Find('>', bannerAt);
    if (bannerAt >= 0) ++bannerAt;
  }
  const int footerAt = FindFirstOf(lower, {"</body", "</html"});
  const int footerFromEnd = footerAt >= 0 ? text.GetLength() - footerAt : 0;
  if (!banner.IsEmpty() && bannerAt >= 0) text.Insert(bannerAt, banner);
  if (!footer.IsEmpty()) text.Insert(text.GetLength() - footerFromEnd, footer);
}
