// The base tag: the generic attribute reader, style computation and URL unescaping.
#include "htmldocreader/amHTMLTag.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "htmldocreader/AsciiText.h"
#include "htmldocreader/IParserResults.h"
#include "htmldocreader/amFullTag.h"
#include "htmldocreader/amHTMLCharDecoder.h"
#include "htmldocreader/amInnerTextLog.h"
#include "htmldocreader/amParseBudget.h"
#include "htmldocreader/amStyleParserEngine.h"

namespace {

// Caps the passes of DecodeUrl; each pass undoes one level of nested escapes, so at most 16 levels
// are undone.
constexpr int kMaxUrlPasses = 16;

using AsciiText::IsSpace;
using AsciiText::LowerInPlace;

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Appends the bytes of [from, to) but its zero bytes, which the attribute reader passes over.
void AppendWithoutZeros(std::string& out, const char* from, const char* to) {
  // Each turn copies up to the next zero byte and steps over it, so "a\0b" appends "a" and then
  // "b".
  while (from < to) {
    const char* zero = static_cast<const char*>(std::memchr(from, '\0', size_t(to - from)));
    const char* stop = zero != nullptr ? zero : to;
    out.append(from, size_t(stop - from));
    from = stop == to ? to : stop + 1;
  }
}

// The most bytes of a name or value taken in one piece: a long one still counts its work as it goes.
constexpr size_t kMaxRun = 4096;

// Past `p` (a byte of an unquoted name or value), the end of the run of bytes that continue it.
const char* RunEnd(const char* p, const char* end, bool isName) {
  // Caps the run at kMaxRun bytes without forming a pointer past `end`, so a longer name or value
  // is taken in several runs and the budget is charged for each.
  const char* limit = end - p > std::ptrdiff_t(kMaxRun) ? p + kMaxRun : end;
  // The run begins after `p`, which the caller has already taken as part of the text. It stops at
  // a zero byte, at '>' or a space, and, for a name only, at '='; quotes do not stop it.
  for (++p; p < limit; ++p) {
    char c = *p;
    if (c == '\0' || c == '>' || IsSpace(c) || (isName && c == '=')) break;
  }
  return p;
}

// The attribute reader's states.
enum class AttrState { Between, Name, QuotedName, AfterName, AfterEquals, QuotedValue, Value };

}  // namespace

amHTMLTag::amHTMLTag(std::string_view name, bool closing, uint8_t flags)
    : m_name(name), m_nameKey(amShortName::Key(name)), m_closing(closing), m_flags(flags) {}

amHTMLTag::~amHTMLTag() = default;

// The name, name key, flags and spare slot survive, so a reused tag keeps its kind. Everything
// read for the last tag goes, including the links to its record, log and budget.
void amHTMLTag::Renew(bool closing) {
  m_rawText.clear();
  m_rawView = {};
  m_attributesFrom = {};
  m_innerText.clear();
  m_attributes.clear();
  m_style.clear();
  m_record = nullptr;
  m_log = nullptr;
  m_budget = nullptr;
  m_logStart = 0;
  m_closing = closing;
  m_error = false;
  m_keepAttributes = true;
}

// The buffer start is unused and scanning begins at `position`. Each byte costs one unit of
// budget. Zero bytes are passed over in every state, so "a\0b" reads as the name "ab". A name
// without '=' is stored with an empty value.
bool amHTMLTag::ReadAttributes(const char*, const char* end, const char*& position) {
  m_attributes.clear();
  AttrState state = AttrState::Between;
  std::string name, value;
  char quote = 0;
  // Lowers the name and stores the value, so a repeated name keeps its last value. Name and value
  // are emptied even when nothing is kept, so the states run alike with attributes off.
  auto store = [&] {
    if (!name.empty() && m_keepAttributes) {
      LowerInPlace(name);
      m_attributes[name] = std::move(value);
    }
    name.clear();
    value.clear();
  };
  // A name or value is taken a run at a time: its first byte is counted below, the rest here.
  auto takeRun = [&](const char*& p, std::string& text, bool isName) {
    // `p` is the byte already charged at the loop's top, so only the run - p - 1 bytes after it
    // are spent here. Leaving `p` at run - 1 lets the loop's ++p land on the byte that ended the
    // run. For example, "abc=" with `p` at 'b' appends "bc" and spends 1.
    const char* run = RunEnd(p, end, isName);
    if (m_keepAttributes) text.append(p, size_t(run - p));
    const bool spent = m_budget != nullptr && m_budget->Spend(size_t(run - p - 1));
    p = run - 1;
    return !spent;
  };
  const char* p = position;
  for (; p < end; ++p) {
    char c = *p;
    if (m_budget != nullptr && m_budget->Spend()) {  // a long attribute: the document's time is up
      SetError();
      position = p;
      return false;
    }
    // This check comes before the switch, so a zero byte never changes the state or ends a name or
    // value.
    if (c == '\0') continue;
    switch (state) {
      case AttrState::Between:
        if (c == '>') {
          position = p + 1;
          return true;
        }
        if (IsSpace(c)) break;
        if (c == '=') {
          // In "=x" the value x is read, but store drops it because the name is empty.
          state = AttrState::AfterEquals;  // no name: read, never stored
        } else if (IsQuote(c)) {
          // A quoted name keeps its quotes, so `"a"=1` is stored under the name `"a"`, quotes
          // included.
          name = c;
          quote = c;
          state = AttrState::QuotedName;
        } else {
          name = c;
          state = AttrState::Name;
        }
        break;
      case AttrState::Name:
        if (c == '>') {
          store();
          position = p + 1;
          return true;
        }
        if (IsSpace(c)) {
          // Spaces may stand between a name and its '=', so "a = 1" stores a as 1.
          state = AttrState::AfterName;
        } else if (c == '=') {
          state = AttrState::AfterEquals;
        } else if (!takeRun(p, name, true)) {
          SetError();
          position = p + 1;
          return false;
        }
        break;
      case AttrState::QuotedName:
        name += c;
        if (c == quote) state = AttrState::Name;
        break;
      case AttrState::AfterName:
        if (IsSpace(c)) break;
        if (c == '=') {
          state = AttrState::AfterEquals;
          break;
        }
        // Any byte but '=' after a name and spaces ends that name with an empty value, so "a b"
        // stores both a and b as empty.
        store();
        if (c == '>') {
          position = p + 1;
          return true;
        }
        // `quote` is set even when c is no quote; only QuotedName reads it.
        name = c;
        quote = c;
        state = IsQuote(c) ? AttrState::QuotedName : AttrState::Name;
        break;
      case AttrState::AfterEquals:
        if (IsSpace(c)) break;
        if (c == '>') {
          store();
          position = p + 1;
          return true;
        }
        if (IsQuote(c)) {
          quote = c;
          state = AttrState::QuotedValue;
        } else {
          value = c;  // a second '=' begins the value too
          state = AttrState::Value;
        }
        break;
      case AttrState::QuotedValue: {
        // A value may be most of the document: it is taken in one piece up to its closing quote.
        const char* close = static_cast<const char*>(std::memchr(p, quote, size_t(end - p)));
        // Without a closing quote the value runs to `end`. The final store then keeps it, and the
        // tag ends unclosed.
        const char* stop = close != nullptr ? close : end;
        if (m_keepAttributes) AppendWithoutZeros(value, p, stop);
        if (m_budget != nullptr && m_budget->Spend(size_t(stop - p))) {
          SetError();
          position = stop;
          return false;
        }
        // Setting p = end - 1 makes the loop's ++p end the scan.
        if (close == nullptr) {
          p = end - 1;
          break;
        }
        // The loop's ++p passes the closing quote. An empty quoted value such as a="" is still
        // stored.
        p = close;
        store();
        state = AttrState::Between;
        break;
      }
      case AttrState::Value:
        if (c == '>') {
          store();
          position = p + 1;
          return true;
        }
        if (IsSpace(c)) {
          store();
          state = AttrState::Between;
        } else if (!takeRun(p, value, false)) {
          SetError();
          position = p + 1;
          return false;
        }
        break;
    }
  }
  // Reached only at `end` with no '>'. The pending attribute is stored, and the read counts as a
  // success even though the tag never closed.
  store();
  position = p;
  return true;
}

bool amHTMLTag::ExtractUrls(IParserResults*) { return true; }

// The key is kept in step with the name, because NameIs and SameNameAs compare keys.
void amHTMLTag::SetName(std::string_view name) {
  m_name = name;
  m_nameKey = amShortName::Key(name);
}

const std::string& amHTMLTag::GetName() const { return m_name; }

// The view points at this tag's own copy. Any attribute source is dropped because it described
// earlier raw bytes.
void amHTMLTag::SetRawText(std::string_view raw) {
  m_rawText = raw;
  m_rawView = m_rawText;
  m_attributesFrom = {};
}

// The reader has an empty name and no budget, so it never fails for lack of budget. Only its
// attributes are moved out.
TagAttributeMap amHTMLTag::ReadAttributeText(std::string_view text) {
  amHTMLTag reader("", false);
  const char* position = text.data();
  reader.ReadAttributes(text.data(), text.data() + text.size(), position);
  return std::move(reader.m_attributes);
}

std::string_view amHTMLTag::GetRawText() const { return m_rawView; }

// Setting the text directly ends any gathering from the log. A longer text is cut, so 5000 bytes
// keep their first 4096.
void amHTMLTag::SetInnerText(std::string_view text) {
  m_log = nullptr;
  m_innerText = text.substr(0, kMaxInnerText);
  if (m_record != nullptr) m_record->SetInnerText(m_innerText);
}

std::string_view amHTMLTag::GetInnerText() const {
  if (m_log == nullptr) return m_innerText;
  // While gathering, the view grows as the log grows, counted from the log's size when
  // OpenInnerText was called.
  return m_log->View(m_logStart, std::min(kMaxInnerText, m_log->Size() - m_logStart));
}

// Must come before CloseInnerText, and LinkRecord must be called before CloseInnerText for the
// record to receive the text.
void amHTMLTag::OpenInnerText(const amInnerTextLog& log) {
  m_log = &log;
  m_logStart = log.Size();
}

bool amHTMLTag::IsInnerTextFull() const { return m_log != nullptr && m_log->Size() - m_logStart >= kMaxInnerText; }

void amHTMLTag::CloseInnerText() {
  if (m_log == nullptr) return;
  // A call without a preceding OpenInnerText does nothing. A linked record gets the shared log
  // with an offset and length instead of a copy; without a record the tag copies the bytes itself.
  size_t length = std::min(kMaxInnerText, m_log->Size() - m_logStart);
  if (m_record != nullptr) {
    m_record->SetInnerText(m_log->Share(), m_logStart, length);
  } else {
    m_innerText = m_log->View(m_logStart, length);
  }
  m_log = nullptr;
}

bool amHTMLTag::ClosesImplicitly(const std::string&) const { return false; }

bool amHTMLTag::ApplyAttributeStyle() { return true; }

// The lookup is exact, so `name` must be lower-case, as stored names are.
const std::string* amHTMLTag::FindAttribute(const char* name) const {
  auto it = m_attributes.find(name);
  return it == m_attributes.end() ? nullptr : &it->second;
}

// Pairs apply in order, and a later pair naming the same property overwrites the earlier one. A
// body with bgcolor="#fff" sets background-color to "#fff".
void amHTMLTag::StyleFromAttributes(const char* const (*pairs)[2]) {
  for (; (*pairs)[0] != nullptr; ++pairs) {
    const std::string* value = FindAttribute((*pairs)[0]);
    if (value != nullptr && !value->empty()) m_style[(*pairs)[1]] = StyleValues{*value};
  }
}

void amHTMLTag::UrlsFromAttributes(const char* const* names, IParserResults* results) const {
  for (; *names != nullptr; ++names) {
    const std::string* value = FindAttribute(*names);
    if (value != nullptr && !value->empty()) DecodeUrl(*value, results, m_budget);
  }
}

// Only these three properties are let back in by Merge.
bool amHTMLTag::IsStyleProperty(std::string_view name) {
  std::string lower(name);
  LowerInPlace(lower);
  return lower == "background-color" || lower == "color" || lower == "font-size";
}

// Each property the rule names first removes the earlier value, and only the three allowed ones
// are put back. So a rule naming "link-color" removes what a body attribute set.
void amHTMLTag::Merge(const StyleProperties& rule) {
  for (const auto& [name, values] : rule) {
    m_style.erase(name);
    if (IsStyleProperty(name)) m_style[name] = values;
  }
}

// Only one class rule is merged: "tag.class" wins over ".class". For <P class="Note"> the lookups
// are "p", then "p.note", or else ".note". The whole class value forms the key, spaces included.
void amHTMLTag::MergeRules(const StyleRules& store) {
  std::string name = m_name;
  LowerInPlace(name);
  auto rule = store.find(name);
  if (rule != store.end()) Merge(rule->second);
  if (const std::string* cls = FindAttribute("class")) {
    std::string withTag = name + "." + *cls;
    LowerInPlace(withTag);
    rule = store.find(withTag);
    if (rule == store.end()) {
      std::string alone = "." + *cls;
      LowerInPlace(alone);
      rule = store.find(alone);
    }
    if (rule != store.end()) Merge(rule->second);
  }
}

// The surrounding spaces are trimmed first, then the braces, so " {color:red} " becomes
// "color:red" before parsing.
void amHTMLTag::ComputeStyle(const StyleRules& store, amParseBudget* budget) {
  ApplyAttributeStyle();
  if (!store.empty()) MergeRules(store);
  const std::string* style = FindAttribute("style");
  if (style == nullptr || style->empty()) return;
  std::string_view text(*style);
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.front() == '{') text.remove_prefix(1);
  while (!text.empty() && text.back() == '}') text.remove_suffix(1);
  StyleProperties properties;
  amStyleParserEngine::ParseAttributeDeclarations(text, properties, budget);
  Merge(properties);
}

void amHTMLTag::DecodeUrl(std::string_view text, IParserResults* results, amParseBudget* budget) {
  // find_first_of would call memchr on its two-byte set for every byte of the URL.
  if (std::none_of(text.begin(), text.end(), [](char c) { return c == '%' || c == '&'; })) {  // the common case
    // Without results there is nothing to do.
    if (results == nullptr) return;
    CBufferEx<char> url;
    char* out = url.GetBufferSetLength(static_cast<int>(text.size()));
    for (char c : text) *out++ = AsciiText::Lower(c);
    results->AddURL(url);
    return;
  }
  const amHTMLCharDecoder& decoder = amHTMLCharDecoder::Instance();
  std::string current(text);
  std::string next;
  next.reserve(current.size());
  // For "%2541" the first pass gives "%41" and the second gives "a". The third pass decodes
  // nothing and stops the loop.
  for (int pass = 0; pass < kMaxUrlPasses; ++pass) {
    LowerInPlace(current);
    next.clear();
    bool decodedAny = false;
    for (size_t i = 0; i < current.size();) {
      char c = current[i];
      amDecodedChar decoded;
      int used = 0;
      if ((c == '%' || c == '&') &&
          decoder.Decode(current.data() + i, static_cast<int>(current.size() - i), decoded, used)) {
        if (decoded.length > 0) next += decoded.bytes[0];  // only the first byte: the URL stays byte for byte
        i += size_t(used);
        decodedAny = true;
      } else {
        next += c;
        ++i;
      }
    }
    // The loop stops once a pass decodes nothing, or once the budget runs out after charging the
    // new length.
    current.swap(next);
    // A long URL of nested escapes costs a pass over it per level: once the time is up it is kept as it stands.
    if (!decodedAny || (budget != nullptr && budget->Spend(current.size()))) break;
  }
  // Lowers once more, because the last pass may have decoded upper-case bytes.
  LowerInPlace(current);
  if (results != nullptr) results->AddURL(CBufferEx<char>(std::string_view(current)));
}
