// The SPF record parser; see SPFRecordParser.h.
#include "family/amsenderauth/SPFRecordParser.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "family/amsenderauth/SPFMacroExpander.h"

namespace {

// The version tag every record must start with, compared without regard to case; Parse reads terms
// from just after its length.
constexpr std::string_view kVersion = "v=spf1";

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A CIDR length: no leading zero, at most `limit`.
bool ReadLength(std::string_view digits, int limit, int& out) {
  // At most three digits and no leading zero, so "0" passes while "024" and "1000" fail before
  // stoi; "33" with limit 32 is read and then rejected.
  if (!IsDigits(digits) || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return false;
  out = std::stoi(std::string(digits));
  return out <= limit;
}

// Takes a trailing "/" digits off `text` when there is one; false when its length is out of range.
bool TakeLength(std::string_view& text, std::string_view slash, int limit, int& out) {
  // Only digits may follow, so the slash ends at the last '/' (one character search: a spec may be 64 KB).
  const size_t last = text.rfind('/');
  // No '/', or one too near the start for the whole slash text to end there, means there is no
  // length: the text stays as it is and the call succeeds.
  if (last == std::string_view::npos || last + 1 < slash.size()) return true;
  // `at` is where `slash` would begin if it ended at the last '/'; for ":x//64" and "//", the last
  // '/' is at 3 and `at` is 2.
  const size_t at = last + 1 - slash.size();
  // A '/' without the full slash text before it, or with anything but digits after it, is left for
  // the domain-spec check to judge.
  if (text.substr(at, slash.size()) != slash || !IsDigits(text.substr(at + slash.size()))) return true;
  if (slash == "/" && at > 0 && text[at - 1] == '/') return true;  // the "//" of an ip6 length
  // A length is present from here on, so a malformed or too large one fails the whole term instead
  // of staying in the domain.
  if (!ReadLength(text.substr(at + slash.size()), limit, out)) return false;
  text = text.substr(0, at);
  return true;
}

// name = ALPHA *( ALPHA / DIGIT / "-" / "_" / "." ), the length of a name followed by '=' (0: none).
size_t ModifierNameLength(std::string_view term) {
  // Only a following '=' makes the run a name: "redirect=x" gives 8, while "a:x=y" gives 0 because
  // ':' ends the scan first.
  if (term.empty() || !std::isalpha(static_cast<unsigned char>(term[0]))) return 0;
  size_t i = 1;
  while (i < term.size() && (std::isalnum(static_cast<unsigned char>(term[i])) || term[i] == '-' || term[i] == '_' ||
                             term[i] == '.')) {
    ++i;
  }
  return i < term.size() && term[i] == '=' ? i : 0;
}

}  // namespace

bool SPFRecordParser::IsSPFRecord(std::string_view text) {
  // "v=spf10" fails because a space must follow the tag; the tag alone is a record.
  return text.size() >= kVersion.size() && SameText(text.substr(0, kVersion.size()), kVersion) &&
         (text.size() == kVersion.size() || text[kVersion.size()] == ' ');
}

bool SPFRecordParser::Parse(std::string_view text, SPFRecord& record, std::string& error) {
  record = SPFRecord();
  if (!IsSPFRecord(text)) {
    error = "not an SPF record";
    return false;
  }
  // Runs of spaces separate terms, each space skipped alone; a term runs to the next space, or to
  // the end where find gives npos.
  for (size_t at = kVersion.size(); at < text.size();) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const size_t end = std::min(text.find(' ', at), text.size());
    // The first bad term ends the parse, so later terms are never read.
    if (!ParseTerm(text.substr(at, end - at), record, error)) return false;
    at = end;
  }
  return true;
}

bool SPFRecordParser::ParseTerm(std::string_view term, SPFRecord& record, std::string& error) {
  // A term is a modifier exactly when it begins with a name and '='; the value passed on starts
  // after the '='.
  const size_t nameLength = ModifierNameLength(term);
  if (nameLength != 0) return ParseModifier(term.substr(0, nameLength), term.substr(nameLength + 1), record, error);
  SPFMechanism mechanism;
  if (!ParseMechanism(term, mechanism)) {
    // The quoted term is cut to 64 octets, so a long term cannot make a long error.
    error = "bad term '" + std::string(term.substr(0, 64)) + "'";
    return false;
  }
  record.mechanisms.push_back(std::move(mechanism));
  return true;
}

bool SPFRecordParser::ParseModifier(std::string_view name, std::string_view value, SPFRecord& record,
                                    std::string& error) {
  const bool redirect = SameText(name, "redirect");
  if (!redirect && !SameText(name, "exp")) {
    // Modifiers SPF does not know are passed over, but must still be well formed (c, r and t belong to
    // explanations alone).
    if (SPFMacroExpander::IsMacroString(value, SPFMacroExpander::DOMAIN_SPEC)) return true;
    error = "bad modifier '" + std::string(name.substr(0, 64)) + "'";
    return false;
  }
  // `seen` is bound to the flag of the modifier at hand, so one path rejects a second redirect or
  // a second exp and sets the right flag.
  bool& seen = redirect ? record.hasRedirect : record.hasExplanation;
  if (seen) {
    error = std::string(redirect ? "redirect" : "exp") + " given twice";
    return false;
  }
  // The value must be a full domain-spec: it has to end in a macro or a top label.
  if (!SPFMacroExpander::IsDomainSpec(value)) {
    error = std::string("bad domain in ") + (redirect ? "redirect" : "exp");
    return false;
  }
  seen = true;
  (redirect ? record.redirect : record.explanation) = std::string(value);
  return true;
}

bool SPFRecordParser::ParseMechanism(std::string_view term, SPFMechanism& mechanism) {
  // Without a leading qualifier, the '+' default from SPFMechanism stays.
  if (!term.empty() && std::string_view("+-~?").find(term[0]) != std::string_view::npos) {
    mechanism.qualifier = term[0];
    term.remove_prefix(1);
  }
  // The name is the run of letters and digits after the qualifier; whatever follows is handed to
  // the parser for its type.
  size_t nameEnd = 0;
  while (nameEnd < term.size() && std::isalnum(static_cast<unsigned char>(term[nameEnd]))) ++nameEnd;
  const std::string_view name = term.substr(0, nameEnd);
  const std::string_view rest = term.substr(nameEnd);
  struct Known {
    std::string_view name;
    SPFMechanism::Type type;
  };
  static const Known kMechanisms[] = {{"all", SPFMechanism::ALL}, {"include", SPFMechanism::INCLUDE},
                                      {"a", SPFMechanism::A},     {"mx", SPFMechanism::MX},
                                      {"ptr", SPFMechanism::PTR}, {"ip4", SPFMechanism::IP4},
                                      {"ip6", SPFMechanism::IP6}, {"exists", SPFMechanism::EXISTS}};
  const auto known = std::find_if(std::begin(kMechanisms), std::end(kMechanisms),
                                  [name](const Known& k) { return SameText(k.name, name); });
  if (known == std::end(kMechanisms)) return false;
  mechanism.type = known->type;
  switch (mechanism.type) {
    // "all" takes no argument, so "-all/24" fails.
    case SPFMechanism::ALL: return rest.empty();
    case SPFMechanism::A:
    case SPFMechanism::MX: return ParseTarget(rest, mechanism, true);
    case SPFMechanism::PTR: return ParseTarget(rest, mechanism, false);
    case SPFMechanism::IP4:
    case SPFMechanism::IP6: return ParseNetwork(rest, mechanism);
    default:  // include and exists name their domain
      // include and exists need ':' and a domain-spec, so a bare "include" fails.
      return !rest.empty() && rest[0] == ':' && ParseTarget(rest, mechanism, false);
  }
}

// [ ":" domain-spec ] [ dual-cidr-length ] (the lengths only where `cidr`).
bool SPFRecordParser::ParseTarget(std::string_view rest, SPFMechanism& mechanism, bool cidr) {
  // The ip6 length comes last, so it is taken first: for ":x/24//64" the "//" pass takes 64 and
  // leaves ":x/24" for the "/" pass, which takes 24. A length that is not given keeps its default.
  if (cidr && (!TakeLength(rest, "//", 128, mechanism.cidr6) || !TakeLength(rest, "/", 32, mechanism.cidr4))) {
    return false;
  }
  if (rest.empty()) return true;
  if (rest[0] != ':') return false;
  // An empty spec after ':' fails IsDomainSpec, so "a:" is rejected.
  mechanism.domainSpec = std::string(rest.substr(1));
  return SPFMacroExpander::IsDomainSpec(mechanism.domainSpec);
}

// ":" network [ "/" length ]
bool SPFRecordParser::ParseNetwork(std::string_view rest, SPFMechanism& mechanism) {
  const bool v6 = mechanism.type == SPFMechanism::IP6;
  if (rest.empty() || rest[0] != ':') return false;
  rest.remove_prefix(1);
  int& length = v6 ? mechanism.cidr6 : mechanism.cidr4;
  const size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    if (!ReadLength(rest.substr(slash + 1), v6 ? 128 : 32, length)) return false;
    rest = rest.substr(0, slash);
  }
  const std::string address(rest);
  // inet_pton writes 4 bytes for ip4 or 16 for ip6 into `network`, and it rejects any text that is
  // not exactly one address of that family.
  return inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), mechanism.network) == 1;
}
