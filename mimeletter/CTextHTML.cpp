// The HTML agent; see CTextHTML.h.
#include "mimeletter/CTextHTML.h"

#include <cstring>
#include <initializer_list>

IMPLEMENT_DYNCREATE(CTextHTML, CTextMimeContent)

CTextHTML::CTextHTML() = default;
CTextHTML::CTextHTML(CAttachment* part) : CTextMimeContent(part) {}
CTextHTML::~CTextHTML() = default;

int CTextHTML::DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) {
  // The text goes straight in after the byte-order mark; a text that brings its own keeps only that one.
  const int start = out.GetLength();
  AppendUtf8Mark(out);
  int result = 1;
  if (!Accumulate(in, out, state, flag, result)) {
    out.Truncate(start);
    return result;
  }
  if (StartsWithUtf8Mark(out.View().substr(static_cast<size_t>(start + kUtf8MarkLength)))) {
    out.Delete(start, kUtf8MarkLength);
  }
  return result;
}

int CTextHTML::DecodeBlock(std::string_view in, CBufferEx<char>& out, std::string_view& text, LONG& state,
                           int flag) {
  text = {};
  const int start = out.GetLength();
  AppendUtf8Mark(out);
  const BlockText block = AccumulateBlock(in, out, start, state, flag);
  if (!block.complete) return block.result;
  if (block.viewed) {
    if (StartsWithUtf8Mark(block.view)) out.Truncate(start);
    text = block.view;
  } else if (StartsWithUtf8Mark(out.View().substr(static_cast<size_t>(start + kUtf8MarkLength)))) {
    out.Delete(start, kUtf8MarkLength);
  }
  return block.result;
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
// Where `tag` (lower case, starting with "<") first starts in `text`, letters in any case, or -1. The body is
// searched as it stands: a lower-cased copy of it would cost a pass and a copy of every HTML body written.
int FindTag(const CBufferEx<char>& text, const char* tag) {
  const size_t length = std::strlen(tag);
  const char* const begin = text.GetData();
  if (begin == nullptr || text.GetLength() <= 0) return -1;
  const char* const end = begin + text.GetLength();
  for (const char* p = begin; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    if (p == nullptr || static_cast<size_t>(end - p) < length) return -1;
    size_t i = 1;
    while (i < length && (p[i] >= 'A' && p[i] <= 'Z' ? p[i] + ('a' - 'A') : p[i]) == tag[i]) ++i;
    if (i == length) return static_cast<int>(p - begin);
  }
  return -1;
}

// The first of the tags found in `text`, in the order given, or -1.
int FindFirstOf(const CBufferEx<char>& text, std::initializer_list<const char*> tags) {
  for (const char* tag : tags) {
    const int at = FindTag(text, tag);
    if (at >= 0) return at;
  }
  return -1;
}
}  // namespace

void CTextHTML::InsertHtmlBannerFooter(CBufferEx<char>& text, const CBufferEx<char>& banner,
                                       const CBufferEx<char>& footer) {
  int bannerAt = FindFirstOf(text, {"<body", "</head", "<html"});
  if (bannerAt >= 0) {
    bannerAt = text.Find('>', bannerAt);
    if (bannerAt >= 0) ++bannerAt;
  }
  const int footerAt = FindFirstOf(text, {"</body", "</html"});
  const int footerFromEnd = footerAt >= 0 ? text.GetLength() - footerAt : 0;
  if (!banner.IsEmpty() && bannerAt >= 0) text.Insert(bannerAt, banner);
  if (!footer.IsEmpty()) text.Insert(text.GetLength() - footerFromEnd, footer);
}
