// The content agent of non-text parts (and of text parts that are attachments): the decoded bytes go to the
// part file as they are, or as UTF-8 text when the part declares a charset. Written back from the part file;
// banners and footers are for text bodies only and are ignored here.
#pragma once

#include "mimeletter/CMIMEContentAgent.h"

class CAppOctetStream : public CMIMEContentAgent {
  DECLARE_DYNCREATE(CAppOctetStream)

 public:
  CAppOctetStream();
  explicit CAppOctetStream(CAttachment* part);
  ~CAppOctetStream() override;

  int DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) override;
  int DecodeBlock(std::string_view in, CBufferEx<char>& out, std::string_view& text, LONG& state, int flag) override;
  bool PassesBytesThrough() const override;
  void EncodeBody(int reserved, CBufferEx<char>& out, CBufferEx<wchar_t> banner, CBufferEx<wchar_t> footer) override;

 private:
  // DecodeBody of the bytes where they are held.
  int Decode(std::string_view in, CBufferEx<char>& out, LONG& state, int flag);
};
