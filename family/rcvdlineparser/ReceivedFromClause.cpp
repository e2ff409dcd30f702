// Picks the sending host's address out of a Received field. Only the "from" clause counts: the "by"
// part names the receiving host, and version and queue-id texts further on look like addresses.
// Within the clause the last address wins because MTAs write the connecting peer's address after
// the name the client gave (Postfix, sendmail: "from HELO (rdns [IP])"); what the client claimed
// about itself is attacker-controlled and must never become the true source.
#include "family/rcvdlineparser/ReceivedFromClause.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstring>

namespace rlp {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) { return IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == ':'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  return text.size() - at >= prefix.size() && EqualsNoCase(text.substr(at, prefix.size()), prefix);
}

// A word outside comments, with where it starts and ends.
struct Word {
  std::string_view text;
  size_t begin;
};

// The words of the body outside comments; ";" is a word of its own.
std::vector<Word> TopLevelWords(std::string_view body) {
  std::vector<Word> words;
  int depth = 0;
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (depth > 0 && c == '\\') {
      i += 2;
    } else if (c == '(') {
      ++depth, ++i;
    } else if (c == ')') {
      if (depth > 0) --depth;
      ++i;
    } else if (depth > 0 || IsSpace(c)) {
      ++i;
    } else if (c == ';') {
      words.push_back(Word{body.substr(i, 1), i});
      ++i;
    } else {
      const size_t begin = i;
      while (i < body.size() && !IsSpace(body[i]) && body[i] != '(' && body[i] != ')' && body[i] != ';') ++i;
      words.push_back(Word{body.substr(begin, i - begin), begin});
    }
  }
  return words;
}

// Where the clause after "from" ends: at the last "by", else at the first later clause keyword.
size_t ClauseEnd(const std::vector<Word>& words, size_t first, size_t bodySize) {
  for (size_t i = words.size(); i-- > first;) {
    if (EqualsNoCase(words[i].text, "by")) return words[i].begin;
  }
  for (size_t i = first; i < words.size(); ++i) {
    const std::string_view w = words[i].text;
    if (w == ";" || EqualsNoCase(w, "via") || EqualsNoCase(w, "with") || EqualsNoCase(w, "id") ||
        EqualsNoCase(w, "for")) {
      return words[i].begin;
    }
  }
  return bodySize;
}

// Whether a HELO/EHLO claim starts here: "helo=" or the word HELO/EHLO followed by a space.
bool IsClaimAt(const std::string& text, size_t i) {
  if (i > 0 && IsAlnum(text[i - 1])) return false;
  if (!StartsWithNoCase(text, i, "helo") && !StartsWithNoCase(text, i, "ehlo")) return false;
  return i + 4 < text.size() && (text[i + 4] == '=' || IsSpace(text[i + 4]));
}

// Blanks every claim up to the end of the comment it is in (or of the clause at the top level).
void BlankClaims(std::string& clause) {
  int depth = 0;
  int claimDepth = -1;  // the depth of the claim being blanked, -1 when none
  for (size_t i = 0; i < clause.size(); ++i) {
    const char c = clause[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
      if (claimDepth > depth) claimDepth = -1;
      continue;
    }
    if (claimDepth < 0 && IsClaimAt(clause, i)) claimDepth = depth;
    if (claimDepth >= 0 && c != '(' && c != ')') clause[i] = ' ';
  }
}

bool ParseIPv4(std::string_view text, std::string& out) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  unsigned groups[4];
  size_t count = 0;
  size_t i = 0;
  while (count < 4) {
    const size_t begin = i;
    unsigned value = 0;
    while (i < text.size() && i - begin < 4 && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const size_t digits = i - begin;
    // No leading zeros: "010" would read as octal elsewhere.
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[begin] == '0')) return false;
    groups[count++] = value;
    if (count < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  out = std::to_string(groups[0]) + "." + std::to_string(groups[1]) + "." + std::to_string(groups[2]) + "." +
        std::to_string(groups[3]);
  return true;
}

bool ParseIPv6(std::string_view text, std::string& out) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  const std::string copy(text);
  in6_addr address{};
  if (inet_pton(AF_INET6, copy.c_str(), &address) != 1) return false;
  char buffer[INET6_ADDRSTRLEN];
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    if (inet_ntop(AF_INET, &address.s6_addr[12], buffer, sizeof(buffer)) == nullptr) return false;
  } else if (inet_ntop(AF_INET6, &address, buffer, sizeof(buffer)) == nullptr) {
    return false;
  }
  out = buffer;
  return true;
}

// An address in a run of hex digits, dots and colons: IPv6 when it has two colons or more, else
// IPv4 with an optional ":port".
bool ParseRun(std::string_view run, std::string& out) {
  size_t colons = 0;
  for (char c : run) colons += c == ':' ? 1 : 0;
  if (colons >= 2) return ParseIPv6(run, out);
  const size_t colon = run.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = run.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
  }
  return ParseIPv4(run.substr(0, colon), out);
}

}  // namespace

std::string FromClause(std::string_view body) {
  const std::vector<Word> words = TopLevelWords(body);
  if (words.empty() || !EqualsNoCase(words[0].text, "from")) return std::string();
  const size_t begin = words[0].begin + words[0].text.size();
  const size_t end = ClauseEnd(words, 1, body.size());
  std::string clause(body.substr(begin, end > begin ? end - begin : 0));
  BlankClaims(clause);
  return clause;
}

std::vector<std::string> ScanAddresses(std::string_view text) {
  std::vector<std::string> found;
  size_t i = 0;
  while (i < text.size()) {
    bool start = IsHex(text[i]) || text[i] == ':';
    if (StartsWithNoCase(text, i, "ipv6:") && (i == 0 || !IsAlnum(text[i - 1]))) {
      i += 5;
      start = true;
    } else if (start && i > 0 && IsNameChar(text[i - 1])) {
      start = false;
    }
    if (!start) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && (IsHex(text[j]) || text[j] == ':' || text[j] == '.')) ++j;
    // A run that goes on into a host name ("192.0.2.1.dynamic.example") is no address.
    const bool partOfName = j < text.size() && (IsAlnum(text[j]) || text[j] == '-' || text[j] == '_');
    std::string address;
    if (j > i && !partOfName && ParseRun(text.substr(i, j - i), address)) found.push_back(address);
    i = j > i ? j : i + 1;
  }
  return found;
}

void ReceivedFromClause::FindAddresses(std::string_view fieldBody, std::vector<std::wstring>& out) const {
  const std::vector<std::string> addresses = ScanAddresses(FromClause(fieldBody));
  if (addresses.empty()) return;
  const std::string& last = addresses.back();
  out.emplace_back(last.begin(), last.end());
}

}  // namespace rlp
