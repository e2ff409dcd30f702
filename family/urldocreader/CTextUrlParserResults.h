// Finds absolute URLs in texts: a run starting with a scheme and "://" (the scheme a letter then letters, digits,
// '+', '-' or '.'), with "www." or with "mailto:" (either case), up to white space, a quote, '<', '>' or the end of
// the text, without trailing punctuation ". , ; : ! ? ) ]". A run that is only its prefix is no URL.
#pragma once

#include "family/urldocreader/CCaseBlindList.h"
#include "family/urldocreader/ITextUrlParserResults.h"

class CTextUrlParserResults : public ITextUrlParserResults {
 public:
  CTextUrlParserResults();
  // Scans one text and keeps the URLs not seen before.
  void AddToURLText(const CBufferEx<char>& text);
  void AddToURLText(const char* text, int length);

  int GetURLCount() const override;
  CBufferEx<char> GetURL(int index) const override;

 private:
  CCaseBlindList m_urls;  // case folded by the locale
};
