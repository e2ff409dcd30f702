// Conversion between bytes in a mail charset and wide text or UTF-8, through ICU.
//
// A charset is read as one of four kinds. Undeclared ("" or "none", what a part without a charset parameter
// has) and unknown names (ICU does not know them) are read as UTF-8 where the bytes form UTF-8 and as the ANSI
// code page (Windows-1252) byte by byte elsewhere, so no byte is lost. A known charset is read by ICU, every
// byte sequence it cannot decode becoming U+FFFD; labels that mail uses for a superset are read as that superset
// (iso-8859-1 as windows-1252, gb2312 as GBK).
// Writing into an undeclared or unknown charset gives Windows-1252 when it can hold the whole text, else UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace textcodec {

enum class CharsetKind {
  Unicode = 0,     // UTF-8, UTF-16, UTF-32, UTF-7: holds any text
  Known = 1,       // a charset ICU knows
  Undeclared = 2,  // "" or "none"
  Unknown = 3,     // a name ICU does not know
};

CharsetKind ClassifyCharset(std::string_view charset);
bool IsUtf8Charset(std::string_view charset);
// The fewest bytes a character takes (2 for UTF-16, 4 for UTF-32); 1 for names ICU does not know.
int MinCharSize(std::string_view charset);
// Whether every byte is a character of its own (a known single-byte charset), so text may be cut anywhere.
bool IsSingleByteCharset(std::string_view charset);
// Whether text encoded in two goes cannot be joined byte for byte: the charset keeps a state between characters
// (ISO-2022, HZ, UTF-7, SCSU, BOCU-1, EBCDIC with shifts) or begins its text with a byte-order mark (UTF-16 and
// UTF-32 without the order in the name). Each such text is decoded on its own.
bool IsStatefulCharset(std::string_view charset);

std::wstring BytesToWide(std::string_view bytes, std::string_view charset);
std::string BytesToUtf8(std::string_view bytes, std::string_view charset);
// Whether BytesToUtf8 gives the bytes back unchanged (ASCII in a charset that extends it, or valid UTF-8 in
// UTF-8): a caller may then take them as they are. `allAscii`, when given, is set to whether the bytes are all
// ASCII (found on the way).
bool IsAlreadyUtf8(std::string_view bytes, std::string_view charset, bool* allAscii = nullptr);

// `lossy`, when given, is set when a character had to be substituted.
std::string WideToBytes(std::wstring_view text, std::string_view charset, bool* lossy = nullptr);
// Whether the charset can hold every character of the text.
bool CanHold(std::wstring_view text, std::string_view charset);

bool IsValidUtf8(std::string_view bytes);
// Whether no byte is 0x80 or above.
bool IsAllAscii(std::string_view bytes);
// Whole UTF-8 text <-> wide text; invalid UTF-8 sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::wstring_view text);
// The length of the longest prefix of at most `limit` bytes that ends on a UTF-8 character boundary (at least one
// character when the text is not empty, so a caller that splits by it always advances).
size_t Utf8PrefixLength(std::string_view bytes, size_t limit);

}  // namespace textcodec
