// The tag finder, the tag name scan and the factory registry.
#include "htmldocreader/amHTMLTagManager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "htmldocreader/AsciiText.h"
#include "htmldocreader/amHTMLTagFamily.h"

namespace {

template <class T>
void Bool(FactoryManager<AbstractFactory<amHTMLTag>>& m, const char* name) {
  m.Register(name, std::make_unique<factory_bool<T, amHTMLTag>>());
}

template <class T>
void NoBool(FactoryManager<AbstractFactory<amHTMLTag>>& m, const char* name) {
  m.Register(name, std::make_unique<factory_nobool<T, amHTMLTag>>());
}

void Fill(FactoryManager<AbstractFactory<amHTMLTag>>& m) {
  Bool<amHTMLTagA>(m, "a");
  Bool<amHTMLTagDiv>(m, "div");
  Bool<amHTMLTagFont>(m, "font");
  Bool<amHTMLTagSpan>(m, "span");
  Bool<amHTMLTagB>(m, "b");
  Bool<amHTMLTagStyle>(m, "style");
  Bool<amHTMLTagHTML>(m, "html");
  Bool<amHTMLTagTitle>(m, "title");
  Bool<amHTMLTagBase>(m, "base");
  Bool<amHTMLTagBody>(m, "body");
  Bool<amHTMLTagTD>(m, "td");
  Bool<amHTMLTagTR>(m, "tr");
  Bool<amHTMLTagForm>(m, "form");
  Bool<amHTMLTagInput>(m, "input");
  Bool<amHTMLTagScript>(m, "script");
  Bool<amHTMLTagHead>(m, "head");
  Bool<amHTMLTagCenter>(m, "center");
  Bool<amHTMLTagFrame>(m, "frame");
  Bool<amHTMLTagIFrame>(m, "iframe");
  Bool<amHTMLTagImg>(m, "img");
  Bool<amHTMLTagLI>(m, "li");
  Bool<amHTMLTagMarquee>(m, "marquee");
  Bool<amHTMLTagMeta>(m, "meta");
  Bool<amHTMLTagOL>(m, "ol");
  Bool<amHTMLTagOption>(m, "option");
  Bool<amHTMLTagP>(m, "p");
  Bool<amHTMLTagSelect>(m, "select");
  Bool<amHTMLTagTable>(m, "table");
  Bool<amHTMLTagU>(m, "u");
  Bool<amHTMLTagUL>(m, "ul");
  NoBool<amHTMLTagBR>(m, "br");
  NoBool<amHTMLTagHR>(m, "hr");
  NoBool<amHTMLTagComment>(m, "!--");
  for (const char* heading : {"h1", "h2", "h3", "h4", "h5", "h6"})
    m.Register(heading, std::make_unique<factory_setID<amHTMLTagH, amHTMLTag>>());
  Bool<amHTMLTagAREA>(m, "area");
  Bool<amHTMLTagOBJECT>(m, "object");
}

// Bytes that continue a tag name once it has begun (zero bytes are passed over, the others end it or mark it).
constexpr std::array<bool, 256> kPlainNameBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c)
    plain[size_t(c)] = c != '\0' && c != '>' && c != '/' && !AsciiText::IsSpace(static_cast<char>(c));
  return plain;
}();

bool IsPlainNameByte(char c) { return kPlainNameBytes[static_cast<unsigned char>(c)]; }

// Whether `text` lowered as tag names are is `lower`.
bool LowerEquals(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char c, char l) { return AsciiText::Lower(c) == l; });
}

// The tag name at `position`; false when none can be read (the position then stays where the scan stopped).
bool ScanName(const char* end, const char*& position, std::string& name, bool& closing) {
  if (end - position > 3 && std::memcmp(position, "!--", 3) == 0) {
    name = "!--";
    position += 3;
    return true;
  }
  const char* p = position;
  while (p < end) {
    char c = *p;
    if (c == '\0') {
      ++p;
      continue;
    }
    if (AsciiText::IsSpace(c) || c == '>') {
      position = p;
      return !name.empty();
    }
    if (c == '/') {
      if (name.empty()) {
        closing = true;
        ++p;
        continue;
      }
      position = p + 1;
      return true;
    }
    if ((c == '"' || c == '&' || c == '\'' || c == ';') && name.empty()) {
      position = p;
      return false;
    }
    // The name so far is not empty now: the rest of the run is taken in one piece.
    const char* run = p;
    do ++p;
    while (p < end && IsPlainNameByte(*p));
    name.append(run, size_t(p - run));
  }
  position = p;
  return false;
}

}  // namespace

const FactoryManager<AbstractFactory<amHTMLTag>>& amHTMLTagManager::Factories() {
  static FactoryManager<AbstractFactory<amHTMLTag>> registry;
  static const bool filled = (Fill(registry), true);
  (void)filled;
  return registry;
}

bool amHTMLTagManager::FindNextTag(const char* end, const char*& position, const amHTMLTag* innermost) {
  const bool raw = innermost != nullptr && innermost->Has(amHTMLTag::kSuppress);
  const bool script = raw && innermost->NameIs("script");
  const char* p = position;
  while (p < end) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
    if (lt == nullptr || lt + 1 >= end) break;
    char next = lt[1];
    bool accepted;
    if (next == '!' || next == '?') {
      accepted = !raw || (script && next == '!');
    } else if (next == '/') {
      if (!raw) {
        accepted = true;
      } else {
        const std::string& name = innermost->GetName();
        accepted = size_t(end - (lt + 2)) >= name.size() &&
                   AsciiText::EqualNoCase(std::string_view(lt + 2, name.size()), name);
      }
    } else {
      accepted = !raw && AsciiText::IsLetter(next);
    }
    if (accepted) {
      position = lt + 1;
      return true;
    }
    p = lt + 1;
  }
  position = end;
  return false;
}

const char* amHTMLTagManager::RawTextEnd(const char* from, const char* end, std::string_view name) {
  const std::ptrdiff_t length = std::ptrdiff_t(name.size()) + 2;
  for (const char* p = from; end - p >= length; ++p) {
    p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
    if (p == nullptr || end - p < length) break;
    if (p[1] == '/' && AsciiText::EqualNoCase(std::string_view(p + 2, name.size()), name)) return p;
  }
  return end;
}

const char* amHTMLTagManager::AfterLastPossibleTag(const char* buffer, const char* end, std::string_view name) {
  if (name.empty() || end - buffer < std::ptrdiff_t(name.size()) + 2) return buffer;
  if (std::memchr(buffer, '\0', size_t(end - buffer)) != nullptr) return end;
  // Without zero bytes the name is the whole run of name bytes after '<' and any '/': each place is
  // "<name" or "/name" in any case, followed by a byte that ends a name. The places are found by the name's
  // rarest letter, in both cases (searching forwards: a sanitizer checks the whole range of each backward
  // search).
  constexpr std::string_view kByFrequency = "etaoinshrdlcumwfgypbvkjxqz";
  size_t anchor = 0;
  for (size_t i = 1; i < name.size(); ++i)
    if (kByFrequency.find(name[i]) > kByFrequency.find(name[anchor])) anchor = i;
  // The anchor of a place lies in [from, to).
  const char* from = buffer + 1 + anchor;
  const char* to = end - (name.size() - anchor);
  const char* after = buffer;
  const char lower = name[anchor];
  for (const char letter : {lower, static_cast<char>(lower - ('a' - 'A'))}) {
    for (const char* at = from; at < to; ++at) {
      at = static_cast<const char*>(std::memchr(at, letter, size_t(to - at)));
      if (at == nullptr) break;
      const char* start = at - anchor;
      if ((start[-1] == '<' || start[-1] == '/') && LowerEquals(std::string_view(start, name.size()), name) &&
          !IsPlainNameByte(start[name.size()]))
        after = std::max(after, start + name.size());
    }
  }
  return after;
}

bool amHTMLTagManager::SkimNextTag(const char* buffer, const char* end, const char*& position, Sketch& sketch,
                                   amParseBudget* budget, amCommentEnds* commentEnds) {
  sketch.name.clear();
  sketch.closing = false;
  sketch.selfClosing = false;
  if (!ScanName(end, position, sketch.name, sketch.closing)) return false;
  AsciiText::LowerInPlace(sketch.name);
  const std::string_view name = sketch.name;  // compared by length first
  if (name == "!--") {
    amHTMLTagComment comment;
    comment.SetEnds(commentEnds);
    sketch.closing = false;
    sketch.selfClosing = true;
    return position[-1] == '>' || comment.ReadAttributes(buffer, end, position);
  }
  if (name == "br" || name == "hr") {
    sketch.closing = false;  // their factory makes no closing tags
  } else if (sketch.name[0] == '!' || sketch.name[0] == '?') {
    sketch.name = "!";
    sketch.closing = false;
  }
  if (position[-1] != '>') {
    sketch.passer.SetKeepAttributes(false);
    sketch.passer.SetBudget(budget);
    if (!sketch.passer.ReadAttributes(buffer, end, position)) return false;
  }
  return true;
}

amHTMLTag* amHTMLTagManager::ReadNextTag(const char* buffer, const char* end, const char*& position,
                                         bool (*keepDetails)(const std::string& name), amParseBudget* budget,
                                         amCommentEnds* commentEnds, amTagSpares* spares) {
  const char* lt = position - 1;
  std::string name;
  bool closing = false;
  if (!ScanName(end, position, name, closing)) return nullptr;
  AsciiText::LowerInPlace(name);

  // The makers' slots, then one for the "!" and "?" tags and one for the names no maker knows.
  const AbstractFactory<amHTMLTag>* maker = Factories().Find(name);
  const bool dummy = maker == nullptr && (name[0] == '!' || name[0] == '?');
  const size_t slot = maker != nullptr ? maker->Slot() : Factories().Size() + (dummy ? 0 : 1);
  std::unique_ptr<amHTMLTag> tag = spares != nullptr ? spares->Take(slot) : nullptr;
  if (tag != nullptr && maker != nullptr) {
    maker->Renew(*tag, name, closing);
  } else if (tag != nullptr) {
    tag->Renew(!dummy && closing);
    if (!dummy) tag->SetName(name);
  } else if (maker != nullptr) {
    tag.reset(maker->Create(name, closing));
  } else if (dummy) {
    tag.reset(new (std::nothrow) amHTMLTagDummy());
  } else {
    tag.reset(new (std::nothrow) amHTMLTag(name, closing));
  }
  if (!tag) return nullptr;
  tag->SetSpareSlot(slot);
  // Only the factory of "!--" makes comments: the name tells without a type check per tag.
  if (name == "!--") static_cast<amHTMLTagComment*>(tag.get())->SetEnds(commentEnds);
  const bool details = keepDetails == nullptr || keepDetails(tag->GetName());
  tag->SetKeepAttributes(details);
  tag->SetBudget(budget);

  const char* attributesFrom = position;
  const bool readsAttributes = position[-1] != '>';
  if (readsAttributes && !tag->ReadAttributes(buffer, end, position)) return nullptr;

  if (!details) return tag.release();
  const char* rawEnd = position;
  const bool closed = rawEnd > lt + 1 && rawEnd[-1] == '>';
  if (closed) --rawEnd;
  const char* rawStart = lt + 1;
  const char* zero = static_cast<const char*>(std::memchr(rawStart, '\0', size_t(rawEnd - rawStart)));
  tag->ViewRawText(std::string_view(rawStart, size_t((zero != nullptr ? zero : rawEnd) - rawStart)));
  // A raw text cut at a zero byte no longer holds what the attributes were read from.
  if (zero == nullptr && attributesFrom <= rawEnd)
    tag->SetAttributeSource(readsAttributes ? amHTMLTag::AttributeSource{int32_t(attributesFrom - rawStart), closed}
                                            : amHTMLTag::AttributeSource{int32_t(rawEnd - rawStart), false});
  return tag.release();
}
