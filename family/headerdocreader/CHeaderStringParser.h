// One unstructured header value (a Subject, a Received line, an extension field) as a list of pieces: runs of
// plain text and decoded RFC 2047 words, each a CTransferEncodedString with its charset. Callers edit the pieces
// in place; the transfer form gives back the stored text unchanged while no piece has changed, and re-encodes
// the pieces once one has.
#pragma once

#include <string>
#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/TransferEncodedString.h"

class CHeaderStringParser {
 public:
  CHeaderStringParser() = default;

  // Replaces the pieces with those of `value` (8-bit, as the header holds it, folded or not).
  void Init(const char* value);
  void Init(const char* value, int length);
  void Init(const CBufferEx<char>& value);

  // Replaces `find` (matched without regard to case) by `replace` in the decoded text of each piece: the first
  // occurrence only, or every one when `all` is true. When nothing was found and `prefixIfMissing` is not empty,
  // that text is put in front of the value instead. Returns the number of replacements.
  int FindReplace(const wchar_t* find, const wchar_t* replace, const wchar_t* prefixIfMissing, bool all);

  // The value as stored: the original bytes while nothing changed, else the pieces with non-ASCII plain text and
  // every encoded piece written as UTF-8 or charset encoded words.
  CBufferEx<char> GetTransferString() const;
  CBufferEx<wchar_t> GetDecodedDataAsUnicode() const;  // decoded and unfolded
  CBufferEx<char> GetDecodedDataAsUTF8() const;

  void ClearStrings();
  std::vector<CTransferEncodedString>& GetEncodedStrings() { return m_pieces; }
  const std::vector<CTransferEncodedString>& GetEncodedStrings() const { return m_pieces; }

  // Whether the pieces differ from what Init gave.
  bool IsChanged() const;

 private:
  // What a piece holds, to tell a change without writing the pieces out.
  struct PieceState {
    std::string charset, encoding, bytes;
    bool operator==(const PieceState&) const = default;
  };
  std::vector<PieceState> State() const;  // of the pieces that hold anything
  std::string Generate() const;
  std::wstring Decoded() const;

  std::vector<CTransferEncodedString> m_pieces;
  std::string m_original;             // the value as Init received it
  std::vector<PieceState> m_initial;  // State() right after Init
};
