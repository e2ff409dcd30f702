// The text form of data-store values, shared by the configuration file and the database rows: one token per
// item (see DataManager.h for the file layout).
//   int     decimal, 32-bit                      float   shortest exact decimal form; nan, inf, -inf
//   string  "..." with \\ \" \n \r \t and \u{hex} for other control characters, surrogates and
//           values beyond Unicode; everything else as UTF-8
//   date    2024-02-29T12:30:15 when that is exact, else @<variant date>; null, invalid, error
//   object  <class name>:<base64 of the object's own serialised bytes>
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "family/propstore/IDataStoreData.h"

namespace valuetext {

// "int", "string", "date", "float", "object"; dtNone for any other name.
const char* TypeName(IDataStoreData::DataType type);
IDataStoreData::DataType TypeFromName(std::string_view name);

std::string QuoteString(const CString& text);
// False for a token that is not one well-formed quoted string.
bool UnquoteString(std::string_view token, CString& text);

// The token of item index; false when an object item cannot be serialised.
bool EncodeItem(const IDataStoreData& value, int index, std::string& token);
// Appends the item a token describes (of the value's type); false with a reason otherwise.
bool DecodeItem(IDataStoreData& value, std::string_view token, std::string& error);

// Splits a line into tokens: quoted strings (kept with their quotes, escapes untouched) and bare words
// separated by blanks. False with a reason for an unterminated string or a quote inside a word.
bool SplitTokens(std::string_view line, std::vector<std::string>& tokens, std::string& error);

std::string Base64Encode(const std::vector<BYTE>& bytes);
// Strict: whole groups of four, padding only at the end, no other characters.
bool Base64Decode(std::string_view text, std::vector<BYTE>& bytes);

}  // namespace valuetext
