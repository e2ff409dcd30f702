// Finding a header value's parameter by its name; see ParameterName.h.
#include "mimeletter/ParameterName.h"

#include <algorithm>
#include <vector>

#include "family/textcodec/CharsetConvert.h"

namespace mimeletter {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether what follows a name at `end` makes it a parameter's: an RFC 2231 "*", blanks, then "=".
bool AssignedAfter(std::string_view text, size_t end) {
  // A single "*" is skipped, so "name*=" counts as assigned but "name*0=" does not: with name
  // "title" in "title*0*=x", end stops at '0', which is neither blank nor "=".
  if (end < text.size() && text[end] == '*') ++end;
  while (end < text.size() && IsBlank(text[end])) ++end;
  return end < text.size() && text[end] == '=';
}

// One "attribute=value" of a header value's parameter list, the value unquoted.
struct Parameter {
  std::string_view attribute;
  std::string value;
};

// The parameters after the value's first ";" (outside quoted strings); a malformed one is skipped.
std::vector<Parameter> SplitParameters(std::string_view text) {
  std::vector<Parameter> parameters;
  size_t at = 0;
  bool quoted = false;
  // The header's own value is skipped up to the first ";" outside quotes; inside quotes a
  // backslash steps over the next byte, so an escaped quote does not end the string.
  while (at < text.size() && (quoted || text[at] != ';')) {
    if (text[at] == '"') quoted = !quoted;
    else if (quoted && text[at] == '\\') ++at;
    ++at;
  }
  while (at < text.size()) {
    // Each pass starts on a ";" or past the end; an unassigned segment continues here, so "; flag;
    // name=x" yields only name.
    ++at;  // the ';'
    while (at < text.size() && IsBlank(text[at])) ++at;
    const size_t nameStart = at;
    while (at < text.size() && text[at] != '=' && text[at] != ';') ++at;
    size_t nameEnd = at;
    while (nameEnd > nameStart && IsBlank(text[nameEnd - 1])) --nameEnd;
    if (at >= text.size() || text[at] != '=') continue;
    ++at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::string value;
    if (at < text.size() && text[at] == '"') {
      // A backslash takes the next byte literally; an unclosed quote runs to the end, and text
      // after the closing quote up to ";" is dropped.
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        value += text[at];
      }
      while (at < text.size() && text[at] != ';') ++at;
    } else {
      const size_t start = at;
      while (at < text.size() && text[at] != ';' && !IsBlank(text[at])) ++at;
      value.assign(text.substr(start, at - start));
      while (at < text.size() && text[at] != ';') ++at;
    }
    // The attribute is a view into `text`, so the result must not outlive the string it was split
    // from.
    parameters.push_back({text.substr(nameStart, nameEnd - nameStart), std::move(value)});
  }
  return parameters;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two hex digits behind it to decode; otherwise it is copied as is, so "%4" at the
    // end stays "%4".
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      // For example, "%C3" gives 12 * 16 + 3 = 195.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A piece of an RFC 2231 value: its number (0 for "name*"), whether it is %-escaped, and its text.
struct Piece {
  int number;
  bool escaped;
  std::string_view text;
};

// The piece `attribute` gives of the parameter `name`, if it is one.
bool AsPiece(const Parameter& parameter, std::string_view name, Piece& piece) {
  std::string_view attribute = parameter.attribute;
  // NameAt lowers only the header's letters, so `name` must already be lower case to match.
  if (!NameAt(attribute, 0, name) || attribute.size() <= name.size() || attribute[name.size()] != '*') return false;
  attribute.remove_prefix(name.size() + 1);
  // A bare "name*" is one escaped piece numbered 0.
  piece = {0, true, parameter.value};
  if (attribute.empty()) return true;  // "name*"
  piece.escaped = attribute.back() == '*';
  if (piece.escaped) attribute.remove_suffix(1);
  // The section number has one to four digits, so "name**" and "name*12345" are rejected; leading
  // zeros are allowed ("name*01" is piece 1).
  if (attribute.empty() || attribute.size() > 4) return false;
  int number = 0;
  for (const char c : attribute) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  piece.number = number;
  return true;
}

}  // namespace

bool FindExtendedParameter(std::string_view text, std::string_view name, std::wstring& value) {
  const std::vector<Parameter> parameters = SplitParameters(text);
  std::vector<Piece> pieces;
  for (const Parameter& parameter : parameters) {
    Piece piece{};
    if (AsPiece(parameter, name, piece)) pieces.push_back(piece);
  }
  // The stable sort keeps pieces with equal numbers in header order.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.number < b.number; });
  if (pieces.empty() || pieces.front().number != 0) return false;
  std::string charset;
  std::string bytes;
  // Joining stops at the first gap or repeat: numbers 0, 1, 3 use only 0 and 1, and a second 0
  // ends it at index 1.
  for (size_t i = 0; i < pieces.size() && pieces[i].number == static_cast<int>(i); ++i) {
    std::string_view piece = pieces[i].text;
    if (i == 0 && pieces[i].escaped) {
      // charset'language'value; a first piece without both quotes is taken as the value alone.
      const size_t first = piece.find('\'');
      const size_t second = first == std::string_view::npos ? first : piece.find('\'', first + 1);
      if (second != std::string_view::npos) {
        // The language between the quotes is dropped; an empty charset, as in "''value", falls
        // back to UTF-8 below.
        charset.assign(piece.substr(0, first));
        piece.remove_prefix(second + 1);
      }
    }
    bytes += pieces[i].escaped ? PercentDecoded(piece) : std::string(piece);
  }
  value = textcodec::BytesToWide(bytes, charset.empty() ? std::string_view("utf-8") : std::string_view(charset));
  return true;
}

bool NameAt(std::string_view text, size_t at, std::string_view name) {
  if (at > text.size() || text.size() - at < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = text[at + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) return false;
  }
  return true;
}

size_t FindParameterName(std::string_view text, size_t from, std::string_view name) {
  bool quoted = false;
  for (size_t at = from; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted) {
      if (c == '\\') ++at;  // a quoted pair: the next byte cannot end the string
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
      continue;
    }
    // A match must start the text or follow a ";" or blank, so "filename=" is not found when
    // looking for "name".
    if (at > 0 && text[at - 1] != ';' && !IsBlank(text[at - 1])) continue;
    if (NameAt(text, at, name) && AssignedAfter(text, at + name.size())) return at;
  }
  return std::string_view::npos;
}

}  // namespace mimeletter
