// The agent of an HTML body part: the whole text as UTF-8, always behind a byte-order mark. Written back with the
// banner after the opening body tag and the footer before the closing one.
#pragma once

#include <string_view>

#include "mimeletter/CTextMimeContent.h"

class CTextHTML : public CTextMimeContent {
  DECLARE_DYNCREATE(CTextHTML)

 public:
  CTextHTML();
  explicit CTextHTML(CAttachment* part);
  ~CTextHTML() override;

  int DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) override;
  int DecodeBlock(std::string_view in, CBufferEx<char>& out, std::string_view& text, LONG& state, int flag) override;
  void EncodeBody(int reserved, CBufferEx<char>& out, CBufferEx<wchar_t> banner, CBufferEx<wchar_t> footer) override;
  void PrepareInsertCharset(const wchar_t* banner, const wchar_t* footer, CBufferEx<char>* contentType) override;
  // An HTML body's text is not read back from its file (its type alone tells it holds no signed text).
  bool FileReadAgain() const override { return false; }

  // Puts `banner` behind the tag that opens the body ("<body", else "</head", else "<html"; none: no banner) and
  // `footer` in front of "</body" (else "</html", else at the end). Tags are matched without regard to case.
  static void InsertHtmlBannerFooter(CBufferEx<char>& text, const CBufferEx<char>& banner,
                                     const CBufferEx<char>& footer);
};
