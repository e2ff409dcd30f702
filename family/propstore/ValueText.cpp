// The text form of data-store values.
#include "family/propstore/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "family/propstore/ObjectBytes.h"
#include "platform/afx/CArchiveException.h"
#include "platform/afx/CObject.h"
#include "platform/win/Utf8.h"

namespace valuetext {

namespace {

// TypeName and TypeFromName index this table by DataType value, so its entries from "int" to
// "object" must stand in the order of the enum from dtInteger to dtObject.
constexpr const char* kTypeNames[] = {"", "int", "string", "date", "float", "object"};
// This is the standard base64 alphabet. A character's position is its 6-bit value, which
// Base64Decode recovers with strchr.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// These are the characters QuoteString cannot pass through as UTF-8: C0 controls, DEL, the quote
// and backslash that delimit and escape, lone surrogate code units, and values above U+10FFFF,
// which have no UTF-8 form.
bool NeedsEscape(wchar_t ch) {
  auto code = static_cast<uint32_t>(ch);
  return code < 0x20 || code == 0x7F || code == '"' || code == '\\' || (code >= 0xD800 && code <= 0xDFFF) ||
         code > 0x10FFFF;
}

void AppendEscape(std::string& out, wchar_t ch) {
  switch (ch) {
    case L'\\': out += "\\\\"; return;
    case L'"': out += "\\\""; return;
    case L'\n': out += "\\n"; return;
    case L'\r': out += "\\r"; return;
    case L'\t': out += "\\t"; return;
    default: break;
  }
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(ch), 16);
  out += "\\u{";
  out.append(buf, end);
  out += '}';
}

// from_chars must consume the whole token, so "12x" and " 12" fail, and a value outside int's
// range fails with an error code. For example, "-7" gives -7.
bool ParseInt(std::string_view token, int& value) {
  if (token.empty()) {
    return false;
  }
  const char* first = token.data();
  const char* last = token.data() + token.size();
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

// The same whole-token rule applies here. from_chars also reads "nan", "inf" and "-inf", the words
// FormatDouble writes.
bool ParseDouble(std::string_view token, double& value) {
  if (token.empty()) {
    return false;
  }
  const char* first = token.data();
  const char* last = token.data() + token.size();
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

// Without a precision, to_chars writes the shortest text that parses back to the same double, so
// 0.1 stays "0.1". NaN is always written as plain "nan", whatever its sign bit.
std::string FormatDouble(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, end);
}

std::string EncodeDate(const COleDateTime& date) {
  // A status other than valid is written as its word, dropping whatever m_dt held; DecodeDate maps
  // each word back.
  switch (date.GetStatus()) {
    case COleDateTime::null: return "null";
    case COleDateTime::invalid: return "invalid";
    case COleDateTime::error: return "error";
    case COleDateTime::valid: break;
  }
  // Rebuilding the date from its calendar fields and comparing the raw DATE bit for bit tells
  // whether the readable form loses nothing. A time with a fraction of a second rebuilds to a
  // different double and falls to the @ form.
  COleDateTime back(date.GetYear(), date.GetMonth(), date.GetDay(), date.GetHour(), date.GetMinute(),
                    date.GetSecond());
  if (back.GetStatus() == COleDateTime::valid && std::memcmp(&back.m_dt, &date.m_dt, sizeof(DATE)) == 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", date.GetYear(), date.GetMonth(), date.GetDay(),
                  date.GetHour(), date.GetMinute(), date.GetSecond());
    return buf;
  }
  // The raw variant date goes through FormatDouble, so the @ form parses back to the exact same
  // double.
  return "@" + FormatDouble(date.m_dt);
}

bool DecodeDate(std::string_view token, COleDateTime& date) {
  // The three status words restore their status with a zero m_dt.
  if (token == "null" || token == "invalid" || token == "error") {
    date.m_dt = 0;
    date.m_status = token == "null" ? COleDateTime::null
                    : token == "invalid" ? COleDateTime::invalid
                                         : COleDateTime::error;
    return true;
  }
  if (!token.empty() && token[0] == '@') {
    double d = 0;
    // Non-finite values are refused, so "@nan" and "@inf" fail even though ParseDouble reads them.
    if (!ParseDouble(token.substr(1), d) || !std::isfinite(d)) {
      return false;
    }
    date.m_dt = d;
    date.m_status = COleDateTime::valid;
    return true;
  }
  // YYYY-MM-DDTHH:MM:SS, fixed widths.
  if (token.size() != 19 || token[4] != '-' || token[7] != '-' || token[10] != 'T' || token[13] != ':' ||
      token[16] != ':') {
    return false;
  }
  int fields[6] = {};
  const size_t starts[6] = {0, 5, 8, 11, 14, 17};
  const size_t widths[6] = {4, 2, 2, 2, 2, 2};
  // Each field must be all digits before ParseInt reads it, because ParseInt alone would accept a
  // leading '-'. "2024-02-29T12:30:15" gives 2024, 2, 29, 12, 30, 15.
  for (int i = 0; i < 6; ++i) {
    std::string_view part = token.substr(starts[i], widths[i]);
    if (part.find_first_not_of("0123456789") != std::string_view::npos || !ParseInt(part, fields[i])) {
      return false;
    }
  }
  // Out-of-range fields such as month 13 leave the constructed date non-valid and the token is
  // refused. `date` is assigned only on success.
  COleDateTime parsed(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
  if (parsed.GetStatus() != COleDateTime::valid) {
    return false;
  }
  date = parsed;
  return true;
}

bool DecodeObject(IDataStoreData& value, std::string_view token, std::string& error) {
  // The token is split at the first colon: the class name before it must not be empty, and the
  // base64 text after it never holds a colon.
  size_t colon = token.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "an object must be written <class>:<base64>";
    return false;
  }
  std::vector<BYTE> bytes;
  if (!Base64Decode(token.substr(colon + 1), bytes)) {
    error = "the object's base64 text is damaged";
    return false;
  }
  CStringA className(std::string(token.substr(0, colon)).c_str());
  try {
    // A CArchiveException from loading becomes the error text, with badClass reported as an
    // unknown class. Other exceptions are not caught here.
    value.AppendObject(ObjectFromBytes(className, bytes, 1));
    return true;
  } catch (const CArchiveException& e) {
    error = e.m_cause == CArchiveException::badClass ? "unknown class " + std::string(token.substr(0, colon))
                                                      : "the object's bytes do not load";
    return false;
  }
}

}  // namespace

// A type outside dtInteger..dtObject, dtNone among them, gives the empty string.
const char* TypeName(IDataStoreData::DataType type) {
  return type >= IDataStoreData::dtInteger && type <= IDataStoreData::dtObject ? kTypeNames[type] : "";
}

// The comparison is exact and case-sensitive, so "Int" gives dtNone.
IDataStoreData::DataType TypeFromName(std::string_view name) {
  for (int t = IDataStoreData::dtInteger; t <= IDataStoreData::dtObject; ++t) {
    if (name == kTypeNames[t]) {
      return static_cast<IDataStoreData::DataType>(t);
    }
  }
  return IDataStoreData::dtNone;
}

std::string QuoteString(const CString& text) {
  std::string out = "\"";
  const std::wstring& wide = text.GetStdString();
  // Each run of characters between escapes is converted to UTF-8 in one piece. The loop goes on to
  // i == size so the last run is flushed with no escape after it.
  size_t runStart = 0;
  for (size_t i = 0; i <= wide.size(); ++i) {
    if (i < wide.size() && !NeedsEscape(wide[i])) {
      continue;
    }
    out += amwin::ToUtf8(std::wstring_view(wide).substr(runStart, i - runStart));
    if (i < wide.size()) {
      AppendEscape(out, wide[i]);
    }
    runStart = i + 1;
  }
  out += '"';
  return out;
}

bool UnquoteString(std::string_view token, CString& text) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
    return false;
  }
  // The outer quotes are stripped. Inside, a bare quote fails, and each backslash ends the current
  // plain run, which is converted from UTF-8 whole.
  std::string_view body = token.substr(1, token.size() - 2);
  std::wstring out;
  size_t runStart = 0;
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] == '"') {
      return false;  // an unescaped quote inside
    }
    if (body[i] != '\\') {
      ++i;
      continue;
    }
    out += amwin::FromUtf8(body.substr(runStart, i - runStart));
    // A backslash as the body's last character has nothing to escape.
    if (i + 1 >= body.size()) {
      return false;
    }
    char esc = body[i + 1];
    i += 2;
    switch (esc) {
      case '\\': out += L'\\'; break;
      case '"': out += L'"'; break;
      case 'n': out += L'\n'; break;
      case 'r': out += L'\r'; break;
      case 't': out += L'\t'; break;
      case 'u': {
        size_t close = body.find('}', i);
        if (i >= body.size() || body[i] != '{' || close == std::string_view::npos || close - i - 1 > 8 ||
            close == i + 1) {
          return false;
        }
        uint32_t code = 0;
        auto [end, ec] = std::from_chars(body.data() + i + 1, body.data() + close, code, 16);
        if (ec != std::errc() || end != body.data() + close) {
          return false;
        }
        // The code becomes one wchar_t, so surrogates and values past U+10FFFF escaped by
        // QuoteString come back as they were.
        out += static_cast<wchar_t>(code);
        i = close + 1;
        break;
      }
      default:
        return false;
    }
    runStart = i;
  }
  // This flushes the plain run after the last escape, or the whole body when there were none.
  out += amwin::FromUtf8(body.substr(runStart));
  text = CString(std::move(out));
  return true;
}

bool EncodeItem(const IDataStoreData& value, int index, std::string& token) {
  int n = 0;
  CString text;
  COleDateTime date;
  double d = 0;
  // The item's kind is found by asking each accessor in turn (int, string, float, date, object),
  // and the first that answers gives the token. An index none answers gives false.
  if (value.ItemInt(index, n)) {
    token = std::to_string(n);
  } else if (value.ItemString(index, text)) {
    token = QuoteString(text);
  } else if (value.ItemFloat(index, d)) {
    token = FormatDouble(d);
  } else if (value.ItemDate(index, date)) {
    token = EncodeDate(date);
  } else if (const CObject* pObject = value.ItemObject(index)) {
    try {
      // The token is the class name, a colon, then the base64 of the object's bytes, which
      // DecodeObject splits at the first colon. Serialisation errors of either kind become false
      // instead of propagating.
      token = std::string(pObject->GetRuntimeClass()->m_lpszClassName) + ":" + Base64Encode(ObjectToBytes(*pObject));
    } catch (const CException&) {
      return false;
    } catch (const std::exception&) {
      return false;
    }
  } else {
    return false;
  }
  return true;
}

bool DecodeItem(IDataStoreData& value, std::string_view token, std::string& error) {
  bool bOk = false;
  // The token is read as the value's own type rather than guessed from its text, so "5" is refused
  // by a string value and accepted by an int value.
  switch (value.GetType()) {
    case IDataStoreData::dtInteger: {
      int n = 0;
      bOk = ParseInt(token, n) && value.AppendInt(n);
      break;
    }
    case IDataStoreData::dtString: {
      CString text;
      bOk = UnquoteString(token, text) && value.AppendString(text);
      break;
    }
    case IDataStoreData::dtFloat: {
      double d = 0;
      bOk = ParseDouble(token, d) && value.AppendFloat(d);
      break;
    }
    case IDataStoreData::dtDate: {
      COleDateTime date;
      bOk = DecodeDate(token, date) && value.AppendDate(date);
      break;
    }
    case IDataStoreData::dtObject:
      // Objects return at once because DecodeObject sets its own error texts.
      return DecodeObject(value, token, error);
    default:
      break;
  }
  if (!bOk) {
    // Only the first 80 bytes of the token are echoed. A value of none of the five types gets an
    // empty type name in this message.
    error = "not a " + std::string(TypeName(value.GetType())) + " value: " + std::string(token.substr(0, 80));
  }
  return bOk;
}

bool SplitTokens(std::string_view line, std::vector<std::string>& tokens, std::string& error) {
  tokens.clear();
  size_t i = 0;
  // Any run of spaces or tabs separates tokens, so a blank or empty line gives no tokens and true.
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    size_t start = i;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        // A backslash skips the character after it, so an escaped quote does not end the string. A
        // trailing backslash pushes i past the end, and the string counts as unterminated.
        i += line[i] == '\\' ? 2 : 1;
      }
      if (i >= line.size()) {
        error = "unterminated string";
        return false;
      }
      ++i;
      // A closing quote must be followed by a blank or the line's end, so "a"b is refused.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        error = "text right after a closing quote";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        if (line[i] == '"') {
          error = "a quote inside a word";
          return false;
        }
        ++i;
      }
    }
    tokens.emplace_back(line.substr(start, i - start));
  }
  return true;
}

std::string Base64Encode(const std::vector<BYTE>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // n counts the bytes left. The bytes missing from the last group contribute zero bits and are
    // written as '=', so the single byte 0x41 gives "QQ==".
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    size_t n = bytes.size() - i;
    if (n > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    out += kBase64[(group >> 18) & 63];
    out += kBase64[(group >> 12) & 63];
    out += n > 1 ? kBase64[(group >> 6) & 63] : '=';
    out += n > 2 ? kBase64[group & 63] : '=';
  }
  return out;
}

bool Base64Decode(std::string_view text, std::vector<BYTE>& bytes) {
  bytes.clear();
  // The length must be a multiple of four. An empty text decodes to no bytes and true.
  if (text.size() % 4 != 0) {
    return false;
  }
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int nPad = 0;
    for (int j = 0; j < 4; ++j) {
      char ch = text[i + j];
      // '\0' is ruled out first because strchr would find the alphabet's terminator for it.
      const char* p = ch != '\0' ? std::strchr(kBase64, ch) : nullptr;
      // '=' is padding only in the third or fourth place of the final group. It still shifts the
      // group so the data bits keep their positions.
      if (ch == '=' && i + 4 == text.size() && j >= 2) {
        ++nPad;
        group <<= 6;
        continue;
      }
      // A character outside the alphabet, or a data character after padding as in "QQ=Q", fails.
      if (p == nullptr || nPad > 0) {
        return false;
      }
      group = (group << 6) | static_cast<uint32_t>(p - kBase64);
    }
    // One pad keeps two bytes and two pads keep one. "QQ==" builds the group 0x410000 and yields
    // the single byte 0x41.
    bytes.push_back(static_cast<BYTE>(group >> 16));
    if (nPad < 2) bytes.push_back(static_cast<BYTE>(group >> 8));
    if (nPad < 1) bytes.push_back(static_cast<BYTE>(group));
  }
  return true;
}

}  // namespace valuetext
