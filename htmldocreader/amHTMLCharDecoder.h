// Decodes one character reference ("&amp;", "&#233;", "&#xE9;") or percent escape ("%41") at the start of a
// text into UTF-8. Numeric values accumulate in unsigned 32 bits; 130-159 are read as bytes of the ANSI code page,
// any other value by its low 16 bits as one UTF-16 unit (a surrogate gives U+FFFD, 0 gives nothing). Named
// references are matched with case, at most 7 letters, and must end at ';' or at the end of the text.
// One process-wide instance, built on first use and never changed, so any thread may use it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "family/bytebuf/BufferEx.h"

struct amDecodedChar {
  char bytes[4];
  int length = 0;  // 0 to 3
};

class amHTMLCharDecoder {
 public:
  static const amHTMLCharDecoder& Instance();

  // `input` starts at the '&' or '%' and runs to the end of what may belong to the reference. False (output
  // empty) when it does not start with a reference; else `used` gets the input bytes taken.
  bool Decode(const CBufferEx<char>& input, CBufferEx<char>& output, int& used) const;
  bool Decode(const char* input, int length, amDecodedChar& output, int& used) const;

  // The UTF-8 of a code point by the rules above.
  void Encode(uint32_t value, amDecodedChar& output) const;

 private:
  amHTMLCharDecoder();
  bool DecodeNumeric(const char* input, int length, amDecodedChar& output, int& used) const;
  bool DecodeNamed(const char* input, int length, amDecodedChar& output, int& used) const;

  std::unordered_map<std::string, uint32_t> m_entities;  // "&name" to code point
  amDecodedChar m_ansi[32];                              // UTF-8 of the ANSI bytes 128-159
};
