// Feeding a header parser from memory or from a file.
#include "family/headerdocreader/CHeaderParserResults.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"

namespace {

constexpr int kChunk = 102400;

}  // namespace

CHeaderParserResults::CHeaderParserResults(CKYRHeaderParser* parser, bool ownsParser)
    : m_parser(parser), m_owns(ownsParser) {}

CHeaderParserResults::~CHeaderParserResults() {
  // Copying is deleted, so an owned parser is deleted by one object only.
  if (m_owns) delete m_parser;
}

int CHeaderParserResults::Parse(const char* data, int length) { return m_parser ? m_parser->Read(data, length) : 0; }

BOOL CHeaderParserResults::ParseFile(const wchar_t* path) {
  if (!m_parser || !path) return FALSE;
  const amwin::kobj::OwnedFd file(open(amwin::ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) return FALSE;
  std::vector<char> chunk(kChunk);
  for (;;) {
    int got = 0;
    // Short reads are gathered until the chunk is full or read returns 0, so only a short chunk
    // marks the end of the file; a read cut short by EINTR is simply retried.
    while (got < kChunk) {  // a whole chunk unless the file ends
      ssize_t n = read(file.Get(), chunk.data() + got, static_cast<size_t>(kChunk - got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FALSE;
      if (n == 0) break;
      got += static_cast<int>(n);
    }
    // Stops once the parser took fewer bytes than it was given, meaning the header ended inside
    // this chunk, or once the chunk is short, meaning the file ended; an empty last chunk (got 0)
    // also ends here, as 0 < kChunk.
    if (m_parser->Read(chunk.data(), got) < got || got < kChunk) return TRUE;
  }
}

BOOL CHeaderParserResults::isParserAndResults() {
  if (!m_parser) return FALSE;
  return m_parser->HasTerminator() || m_parser->GetBeginIterator() != m_parser->GetEndIterator();
}
