// The agent of a plain-text body part: the whole text as UTF-8, behind a byte-order mark when it holds any byte
// of 0x80 or above, with right-to-left override runs shown in reading order. Written back with the banner in
// front of the text and the footer after it, on a line of its own.
#pragma once

#include <string_view>

#include "mimeletter/CTextMimeContent.h"

class CTextPlain : public CTextMimeContent {
  DECLARE_DYNCREATE(CTextPlain)

 public:
  CTextPlain();
  CTextPlain(CAttachment* part, int value);
  ~CTextPlain() override;

  CMIMEContentAgent& operator=(const CMIMEContentAgent& other) override;
  int DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) override;
  int DecodeBlock(std::string_view in, CBufferEx<char>& out, std::string_view& text, LONG& state, int flag) override;
  void EncodeBody(int reserved, CBufferEx<char>& out, CBufferEx<wchar_t> banner, CBufferEx<wchar_t> footer) override;
  void PrepareInsertCharset(const wchar_t* banner, const wchar_t* footer, CBufferEx<char>* contentType) override;

  // Whether the text's last line holds anything but blanks (TRUE for a null text): a footer then needs a line
  // break in front of it.
  static BOOL LastLineHasText(const CBufferEx<char>* text);

 private:
  // How the text is shown: behind a byte-order mark, and with its right-to-left override runs in reading order.
  struct Showing {
    bool mark;
    bool reverse;
  };
  // `knownAscii`, when given, tells whether the text is all ASCII (found already).
  static Showing HowShown(std::string_view text, const bool* knownAscii = nullptr);
  // Shows the text that `out` holds from `start` on so.
  static void ShowInPlace(CBufferEx<char>& out, int start);
  // The body's text is held in UTF-8 only, and small enough to stay in memory.
  bool BodyIsUtf8InMemory();

  int m_nValue = 72;
};
