// RFC 2047 encoded words in header text: splitting a value into plain runs and decoded words, decoding it to
// wide text or UTF-8, and encoding text as words. The B and Q payloads go through the textcodec codecs; any
// charset ICU knows is accepted. A word that is malformed (bad form, unknown charset or encoding) stays text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace headerdoc {

struct HeaderSegment {
  bool encoded = false;  // one encoded word, or adjacent ones of the same charset joined
  std::string text;      // plain: the bytes as stored; encoded: the decoded bytes in `charset`
  std::string charset;   // encoded only, as the word names it (an RFC 2231 language suffix removed)
  char encoding = 0;     // 'B' or 'Q', encoded only
};

// White space between two encoded words is dropped; words may stand inside other text, as real mail has them.
// Adjacent words of one charset make one segment: without state their bytes are joined (a character may be split
// across them); with state (ISO-2022-JP, UTF-16 with its byte-order mark...) each word is decoded on its own and
// the texts joined.
std::vector<HeaderSegment> SplitHeaderText(std::string_view value);

// Removes the line breaks of folded lines (a CR LF or LF before a blank or tab); other bytes stay.
std::string Unfold(std::string_view text);

// Raw 8-bit header text as wide text: UTF-8 where it is valid UTF-8, else Windows-1252.
std::wstring RawTextToWide(std::string_view raw);

// The whole value decoded and unfolded.
std::wstring DecodeHeaderText(std::string_view value);
std::string DecodeHeaderTextToUtf8(std::string_view value);
// Printable ASCII, tabs and line ends without an encoded word's start: text that decodes to itself, unfolded.
bool DecodesToItself(std::string_view value);
// The length of the run at the start of `value` that decodes to itself without a look at its neighbours:
// printable ASCII other than '=', and tabs. Any other byte ends it (it may still decode to itself).
size_t PlainRun(std::string_view value);
// Whether the byte at `i` keeps `value` from decoding to itself: inline for the loops that copy as they check.
inline bool StopsDecodingToItself(std::string_view value, size_t i) {
  const char c = value[i];
  if ((c < ' ' && c != '\t' && c != '\r' && c != '\n') || c > '~') return true;
  return c == '=' && i + 1 < value.size() && value[i + 1] == '?';
}

// Text as a phrase: unchanged when it is printable ASCII, else UTF-8 encoded words.
std::string EncodePhrase(std::wstring_view text);

}  // namespace headerdoc
