// The document manager: loading, the first pass, the main tag walk and the text runs.
#include "htmldocreader/amDocumentManager.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "family/bytebuf/TextConvert.h"
#include "htmldocreader/AsciiText.h"
#include "htmldocreader/BidiOverrides.h"
#include "htmldocreader/CParserResults.h"
#include "htmldocreader/FontSize.h"
#include "htmldocreader/HtmlParserSettings.h"
#include "htmldocreader/amFullTag.h"
#include "htmldocreader/amHTMLCharDecoder.h"
#include "htmldocreader/amHTMLTag.h"
#include "htmldocreader/amHTMLTagManager.h"
#include "htmldocreader/amStyleParserEngine.h"
#include "htmldocreader/amTagLimit.h"
#include "htmldocreader/amTagTable.h"
#include "platform/win/CodePage.h"

namespace {

// Lets the unique_ptr in LoadFile close the file on every return path, the failing ones included.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

// The charset a "meta http-equiv=content-type" tag declares, or "".
std::string DeclaredCharset(const amHTMLTag& tag) {
  const TagAttributeMap& attributes = tag.GetAttributes();
  auto equiv = attributes.find("http-equiv");
  auto content = attributes.find("content");
  if (equiv == attributes.end() || content == attributes.end()) return {};
  if (!AsciiText::EqualNoCase(equiv->second, "content-type")) return {};
  // Lowered so that "Charset=" matches as well; the name returned is therefore lower case.
  std::string value = AsciiText::Lowered(content->second);
  size_t at = value.find("charset=");
  if (at == std::string::npos) return {};
  // Example: content "text/html; charset="utf-8"" leaves "\"utf-8\"" after the eight bytes of
  // "charset=". Cutting it at ';' or a newline and then trimming quotes at both ends gives utf-8.
  std::string charset = value.substr(at + 8);
  charset = charset.substr(0, charset.find_first_of(";\n"));
  size_t first = charset.find_first_not_of('"');
  // Nothing but quotes, or nothing at all, after "charset=" counts as no declaration.
  if (first == std::string::npos) return {};
  size_t last = charset.find_last_not_of('"');
  return charset.substr(first, last - first + 1);
}

// The filter ReadNextTag gets in the charset pass, where only meta tags matter.
bool IsMeta(const std::string& name) { return name == "meta"; }

// Bytes a text run writes as they stand: all but references and white space.
constexpr std::array<bool, 256> kRunBytes = [] {
  // Built at compile time, so the run scan in EmitText costs one table lookup per byte. '&' and
  // white space end a run because they need decoding or folding.
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) plain[size_t(c)] = c != '&' && !AsciiText::IsSpace(static_cast<char>(c));
  return plain;
}();

bool IsRunByte(char c) { return kRunBytes[static_cast<unsigned char>(c)]; }

// The first value word is the one that counts; null when the property is absent or has no words.
const std::string* FirstWord(const StyleProperties& style, const char* name) {
  auto it = style.find(name);
  return it == style.end() || it->second.empty() ? nullptr : &it->second.front();
}

}  // namespace

amDocumentManager::amDocumentManager(CThreadTime::Clock clock) : CParserBase("HTMLDocReader"), m_budget(clock) {}

// No element stays open between parses (RunParse ends with ResetState), so the members free everything.
amDocumentManager::~amDocumentManager() = default;

CParserBase* amDocumentManager::ParseFile(const char* path, CAttachmentDecodingMetaData* metaData) {
  ResetBuffer();
  m_path = path == nullptr ? "" : path;
  // A missing metaData falls back to the manager's own default object, so the passes can always
  // read it.
  m_metaData = metaData != nullptr ? metaData : &m_defaultMetaData;
  // A null path, or a file that LoadFile rejects, gives no results object at all.
  if (path == nullptr || !LoadFile(path)) return nullptr;
  CParserResults* results = RunParse();
  ResetBuffer();
  return results;
}

CParserBase* amDocumentManager::Parse(char* data, int length, CAttachmentDecodingMetaData* metaData) {
  ResetBuffer();
  // Null data or a length below 1 gives null before anything is borrowed.
  if (data == nullptr || length < 1) return nullptr;
  BorrowBuffer(data, length);
  m_metaData = metaData != nullptr ? metaData : &m_defaultMetaData;
  CParserResults* results = RunParse();
  ResetBuffer();
  return results;
}

bool amDocumentManager::LoadFile(const char* path) {
  // Every failure leaves its reason in m_loadError. Only success returns true, with the bytes in
  // the buffer followed by a zero byte.
  m_loadError = kLoadOk;
  std::unique_ptr<FILE, FileCloser> file(fopen(path, "rb"));
  if (!file) return false;  // an unopenable file is no empty document
  long size = -1;
  // The size comes from seeking to the end. A stream that cannot seek or tell (ftell gives -1) is
  // reported as of unknown size.
  if (fseek(file.get(), 0, SEEK_END) == 0) size = ftell(file.get());
  if (size < 0 || fseek(file.get(), 0, SEEK_SET) != 0) {
    SetLength(0);
    m_loadError = kSizeUnknown;
    return false;
  }
  if (size == 0) {
    m_loadError = kEmptyFile;
    return false;
  }
  // The results hold the document's length and one more byte in 32 bits: 2 GiB and more cannot be taken.
  if (size >= INT_MAX - 2 || !CreateBuffer(int64_t(size) + 1)) {
    m_loadError = kNoBuffer;
    return false;
  }
  // fread may deliver fewer bytes than the size. The length set below is what actually arrived,
  // and the zero byte goes right after it.
  size_t got = fread(GetBuffer(), 1, size_t(size), file.get());
  if (ferror(file.get())) {  // a folder, say: nothing to read after all
    ResetBuffer();
    m_loadError = kSizeUnknown;
    return false;
  }
  GetBuffer()[got] = '\0';
  SetLength(static_cast<int>(got));
  return true;
}

// Runs before and after each parse. It empties all element tracking and sets the style back to
// white background and black text, the same base ApplyStyleRules starts from.
void amDocumentManager::ResetState() {
  for (auto& tag : m_openTags) tag->CloseInnerText();  // elements still open keep what they gathered
  m_openTags.clear();
  m_spareTags.Clear();
  // The inner text log is sized to the document's length plus one; a negative length counts as
  // zero.
  m_innerLog.Reset(size_t(std::max(GetLength(), 0)) + 1);
  m_styledTags.clear();
  m_styleRules.clear();
  m_collecting.clear();
  m_suppressing = 0;
  m_links = 0;
  m_currentStyle.clear();
  m_currentStyle["background-color"] = {"#ffffff"};
  m_currentStyle["color"] = {"#000000"};
  UpdateRunStyle();
}

CParserResults* amDocumentManager::RunParse() {
  std::unique_ptr<CParserResults> results;
  bool parsed = false;
  try {
    ResetState();
    // The time limit is read afresh for each parse, so a changed setting takes effect from the
    // next document.
    m_timeLimit = HtmlParserSettings::TimeLimitSeconds();
    m_work.Restart();
    results = std::make_unique<CParserResults>(GetLength());
    // ParseTags runs only when PreScan succeeds. Both return true even on a time-out, so a
    // timed-out parse still yields results, with the flag set.
    parsed = PreScan(*results) && ParseTags(*results);
    if (parsed) results->SetTimeUsedInMS(m_budget.GetTimeUsedInMS());
  } catch (const std::bad_alloc&) {
    parsed = false;  // out of memory: no results, as for any failed parse
  }
  // Open elements link to records of these results: they end here, before the results may go.
  ResetState();
  // Releasing an empty pointer returns null, so a failed parse gives the host nothing to free.
  if (!parsed) results.reset();
  return results.release();
}

bool amDocumentManager::PreScan(CParserResults& results) {
  const char* buffer = GetBuffer();
  const char* end = buffer + GetLength();
  const char* position = buffer;
  const char* styleStart = nullptr;
  std::string charset;
  const bool charsetPass = m_metaData->GetConvertDeclaredCharset();
  amHTMLTagManager::Sketch sketch;
  amCommentEnds commentEnds(end);
  // Without the charset pass only style texts are wanted: past the last place a "style" tag can be, nothing is.
  const char* wanted = charsetPass ? end : amHTMLTagManager::AfterLastPossibleTag(buffer, end, "style");
  while (position < wanted && amHTMLTagManager::FindNextTag(end, position, nullptr)) {
    // Checked before each tag. A spent budget stops the pass with the time-out flag, yet the parse
    // still counts as done.
    if (m_work.IsSpent()) {
      results.SetTimedOut(1);
      return true;
    }
    // FindNextTag leaves position just past the '<', so lt points at the '<' itself.
    const char* lt = position - 1;
    // Only the charset pass needs a tag's attributes (of "meta" tags); otherwise tags are passed over.
    std::unique_ptr<amHTMLTag> tag;
    if (charsetPass) {
      tag.reset(amHTMLTagManager::ReadNextTag(buffer, end, position, &IsMeta, &m_work, &commentEnds));
      if (!tag) continue;
      sketch.name = tag->GetName();
      sketch.closing = tag->IsClosing();
      sketch.selfClosing = tag->Has(amHTMLTag::kSelfClosing);
    } else if (!amHTMLTagManager::SkimNextTag(buffer, end, position, sketch, &m_work, &commentEnds)) {
      continue;
    }
    const std::string_view name = sketch.name;  // compared by length first
    // A style text runs from the end of an opening style tag to the '<' of the next closing style
    // tag. Any other tag in between that is not self-closing drops the start, so that text is
    // never parsed.
    if (name == "style" && !sketch.closing) {
      styleStart = position;
    } else if (name == "style" && styleStart != nullptr) {
      // An empty style text, where lt is the start itself, is not parsed.
      if (lt > styleStart)
        amStyleParserEngine::ParseStyleBlock(std::string_view(styleStart, size_t(lt - styleStart)), m_styleRules,
                                             &m_work);
      styleStart = nullptr;
    } else if (!sketch.selfClosing) {
      styleStart = nullptr;
    }
    // When several meta tags declare a charset, the last one wins.
    if (tag && name == "meta") {
      std::string declared = DeclaredCharset(*tag);
      if (!declared.empty()) charset = declared;
    }
  }
  if (m_work.WasSpent()) {  // inside the last tag or style text
    results.SetTimedOut(1);
    return true;
  }
  // Converts only in the charset pass, and never for a declared "unicode" in any case.
  if (!charset.empty() && !AsciiText::EqualNoCase(charset, "unicode") && charsetPass)
    ConvertToCharset(charset, results);
  return true;
}

void amDocumentManager::ConvertToCharset(const std::string& charset, CParserResults& results) {
  // The host decoded the bytes as the ANSI code page into UTF-8; undo that, then read them as declared.
  if (!amwin::IsKnownCharset(charset)) return;
  // The bytes go from UTF-8 to wide characters. Then they go back to bytes under the empty charset
  // name. Those bytes are read as the declared charset and written out again as UTF-8.
  CBufferEx<wchar_t> wide = A2WEX(GetBuffer(), GetLength(), "utf-8");
  CBufferEx<char> original = W2AEX(wide, "");
  CBufferEx<char> converted = W2AEX(A2WEX(original, charset.c_str()), "utf-8");
  int length = converted.GetLength();
  // If no new buffer can be made, the conversion stops here. Otherwise the results' text buffers
  // are resized to the new length, which may differ from the old one.
  if (!CreateBuffer(int64_t(length) + 1)) return;
  std::memcpy(GetBuffer(), converted.GetData(), size_t(length));
  SetLength(length);
  results.ResizeBuffers(length);
}

bool amDocumentManager::ParseTags(CParserResults& results) {
  // The start of the document counts as a line start. Leading white space adds nothing, nor does a
  // leading line-breaking tag other than br.
  m_atLineStart = true;
  const char* buffer = GetBuffer();
  const char* end = buffer + GetLength();
  // Text that begins at or past this offset is not emitted, though its tags are still read and
  // handled.
  const int64_t endOffset = m_metaData->GetTextEndOffset();
  const char* position = buffer;
  const char* textStart = buffer;
  amCommentEnds commentEnds(end);  // this pass's document: the first pass may have read another
  amTagLimit limit(end);
  // Both the search and the end handed to ReadNextTag depend on the innermost open element. They
  // are therefore worked out again on every turn, as elements open and close.
  while (amHTMLTagManager::FindNextTag(end, position, Innermost())) {
    if (m_work.IsSpent()) {
      results.SetTimedOut(1);
      return true;
    }
    const char* lt = position - 1;
    // The text before this '<' is emitted before the tag is handled, so it takes the style that
    // held before the tag.
    if (lt > textStart && textStart - buffer < endOffset) EmitText(textStart, lt, results);
    amHTMLTag* tag = amHTMLTagManager::ReadNextTag(buffer, limit.For(Innermost(), position), position, nullptr,
                                                   &m_work, &commentEnds, &m_spareTags);
    textStart = position;
    if (tag != nullptr) HandleTag(tag, results);
  }
  if (m_work.WasSpent()) {  // inside the last tag
    results.SetTimedOut(1);
    return true;
  }
  // The text after the last tag, under the same offset rule as text between tags.
  if (textStart < end && textStart - buffer < endOffset) EmitText(textStart, end, results);
  return true;
}

void amDocumentManager::HandleTag(amHTMLTag* tag, CParserResults& results) {
  // The tag is owned from here on, so an exception below frees it.
  std::unique_ptr<amHTMLTag> owned(tag);
  // URLs are taken only from opening and self-closing tags, never from closing ones.
  if (!tag->IsClosing()) tag->ExtractUrls(&results);
  const int last = results.LastTextByte();
  // A line-breaking tag adds CRLF only after text whose last byte is above 31 and not at a line
  // start; a br always does. Example: text ending in 'x' followed by a line-breaking tag gets
  // \r\n. A second such tag right after adds nothing, since the last byte is then '\n' (10) and
  // the line start is set.
  if ((tag->Has(amHTMLTag::kLineBreak) && !m_atLineStart && last > 31) || tag->NameIs("br")) {
    results.AddTextChar('\r');
    results.AddTextChar('\n');
    m_atLineStart = true;
  }
  results.IncrementTagCounter();
  // Closing, self-closing, "!" and br tags open no element. Only the others get their style
  // computed and stay live.
  const bool opens =
      !tag->IsClosing() && !tag->Has(amHTMLTag::kSelfClosing) && !tag->NameIs("!") && !tag->NameIs("br");
  if (opens) tag->ComputeStyle(m_styleRules, &m_work);
  AddRecord(*tag, results);
  if (tag->IsClosing()) CloseElement(tag);
  if (opens) {
    // The open list keeps an opening tag's object. Any other tag goes back to the spares for later
    // reads.
    OpenElement(owned.release());
  } else {
    m_spareTags.Give(std::move(owned));
  }
}

void amDocumentManager::AddRecord(amHTMLTag& tag, CParserResults& results) {
  int id = amTagTable::IdOfKey(tag.GetNameKey());
  // Tags outside the tag table get no record, though they were still counted above.
  if (id < 0) return;
  const BYTE closing = tag.IsClosing() ? 1 : 0;
  switch (amTagTable::KindOf(id)) {
    case amTagTable::kBase:
      results.AddBaseRecord(BYTE(id), closing);
      break;
    case amTagTable::kRaw:
      results.AddRawRecord(BYTE(id), closing, tag.GetRawText());
      break;
    default: {
      const amHTMLTag::AttributeSource source = tag.GetAttributeSource();
      // With a known attribute source, the record is given that offset and closed flag in place of
      // the parsed attribute map.
      amFullTag* record = source.from >= 0
                              ? results.AddFullRecord(BYTE(id), closing, tag.GetRawText(), source.from, source.closed)
                              : results.AddFullRecord(BYTE(id), closing, tag.GetRawText(), tag.GetAttributes());
      if (!tag.GetInnerText().empty()) record->SetInnerText(tag.GetInnerText());
      // The element keeps a pointer to this record. That is why RunParse ends open elements before
      // the results can go.
      tag.LinkRecord(record);
      break;
    }
  }
}

void amDocumentManager::CloseElement(amHTMLTag* closing) {
  // Searches from the innermost open element outward and closes only the first match, by same name
  // or by the closing tag's implicit rule. Elements inside the match stay open. A closing tag with
  // no match changes nothing.
  for (size_t i = m_openTags.size(); i-- > 0;) {
    const amHTMLTag& open = *m_openTags[i];
    if (open.SameNameAs(*closing) || closing->ClosesImplicitly(open.GetName())) {
      RemoveOpenTag(i);
      return;
    }
  }
}

void amDocumentManager::RemoveOpenTag(size_t index) {
  amHTMLTag* tag = m_openTags[index].get();
  // Undoes the counts that OpenElement raised for this tag.
  if (tag->Has(amHTMLTag::kSuppress)) --m_suppressing;
  if (tag->NameIs("a")) --m_links;
  tag->CloseInnerText();
  std::erase(m_collecting, tag);
  // The style is recomputed from the remaining styled tags only when this tag had changed it.
  auto styled = std::find(m_styledTags.begin(), m_styledTags.end(), tag);
  bool wasStyled = styled != m_styledTags.end();
  if (wasStyled) m_styledTags.erase(styled);
  // The object moves to the spares before its emptied slot is erased.
  m_spareTags.Give(std::move(m_openTags[index]));
  m_openTags.erase(m_openTags.begin() + std::ptrdiff_t(index));
  if (wasStyled) ApplyStyleRules();
}

void amDocumentManager::OpenElement(amHTMLTag* tag) {
  m_openTags.emplace_back(tag);
  bool changes = false;
  // A tag changes the style when any property it sets is not current, has no words, or has a first
  // word not among the current words. Example: current color {"red"} with tag color {"red"}
  // changes nothing; tag color {"blue"} does.
  for (const auto& [name, values] : tag->GetStyle()) {
    auto current = m_currentStyle.find(name);
    if (current == m_currentStyle.end() || values.empty() ||
        std::find(current->second.begin(), current->second.end(), values.front()) == current->second.end()) {
      changes = true;
      break;
    }
  }
  if (tag->Has(amHTMLTag::kSuppress)) ++m_suppressing;
  if (tag->NameIs("a")) ++m_links;
  // Gathering elements open their inner text in the shared log and join the collecting queue in
  // the order they opened.
  if (tag->Has(amHTMLTag::kCollects)) {
    tag->OpenInnerText(m_innerLog);
    m_collecting.push_back(tag);
  }
  if (!changes) return;
  // The newest styled tag is the innermost: laying its properties over the map is the full recomputation.
  m_styledTags.push_back(tag);
  for (const auto& [name, values] : tag->GetStyle()) m_currentStyle[name] = values;
  UpdateRunStyle();
}

// Rebuilds the style from the defaults by laying each styled tag's properties on in opening order,
// so inner tags override outer ones.
void amDocumentManager::ApplyStyleRules() {
  m_currentStyle.clear();
  m_currentStyle["background-color"] = {"#ffffff"};
  m_currentStyle["color"] = {"#000000"};
  for (amHTMLTag* tag : m_styledTags)
    for (const auto& [name, values] : tag->GetStyle()) m_currentStyle[name] = values;
  UpdateRunStyle();
}

void amDocumentManager::UpdateRunStyle() {
  RunStyle style;
  // These values stand when a property is absent.
  style.background = {255, 255, 255};
  style.foreground = {0, 0, 0};
  style.linkForeground = {0, 0, 255};
  auto parse = [this](const std::string* value, amHTMLColor& color, std::vector<std::string>& names) {
    if (value == nullptr) return;
    bool named = false;
    m_colorManager.ParseColor(value->c_str(), color, named);
    if (named) names.push_back(*value);
  };
  std::vector<std::string> backgroundNames;
  parse(FirstWord(m_currentStyle, "background-color"), style.background, backgroundNames);
  // A named background colour is recorded for both plain and link text; then each adds its own
  // named foreground. Example: background "white" and color "red", both named, give colorNames
  // {"white", "red"}.
  style.colorNames = backgroundNames;
  style.linkColorNames = backgroundNames;
  parse(FirstWord(m_currentStyle, "color"), style.foreground, style.colorNames);
  parse(FirstWord(m_currentStyle, "link-color"), style.linkForeground, style.linkColorNames);
  if (const std::string* size = FirstWord(m_currentStyle, "font-size")) {
    // Sizes below 6 count as tiny. A word strtol cannot read gives 0, which is tiny too; "5px"
    // gives 5.
    style.tinyFont = FontSize::Value(*size) < 6;
  }
  m_runStyle = std::move(style);
}

void amDocumentManager::EmitText(const char* start, const char* end, CParserResults& results) {
  // Text inside a suppressing element is dropped entirely, from both the visible and the hidden
  // text.
  if (m_suppressing > 0) return;
  const bool link = m_links > 0;
  // The run's colour names are recorded even when the run turns out hidden.
  for (const std::string& name : link ? m_runStyle.linkColorNames : m_runStyle.colorNames)
    results.AddColor(name.c_str());
  const amHTMLColor& foreground = link ? m_runStyle.linkForeground : m_runStyle.foreground;
  // Text whose colour is near its background adds one space to the visible text and its raw bytes
  // to the hidden text.
  if (m_colorManager.IsNear(foreground, m_runStyle.background)) {
    results.AddTextChar(' ');
    m_atLineStart = false;
    for (const char* p = start; p < end; ++p) results.AddHiddenChar(*p);
    return;
  }
  // A tiny font hides the run without adding the space.
  if (m_runStyle.tinyFont) {
    for (const char* p = start; p < end; ++p) results.AddHiddenChar(*p);
    return;
  }
  const int lengthBefore = results.GetTextLength();
  // Gathers exactly the bytes the results accepted, for the inner texts of the gathering elements.
  m_collected.clear();
  bool lastWasSpace = false;
  const amHTMLCharDecoder& decoder = amHTMLCharDecoder::Instance();
  for (const char* p = start; p < end;) {
    if (*p == '&') {
      amDecodedChar decoded;
      int used = 0;
      if (decoder.Decode(p, static_cast<int>(end - p), decoded, used)) {
        for (int i = 0; i < decoded.length; ++i) WriteVisible(decoded.bytes[i], lastWasSpace, results);
        p += used;
        continue;
      }
      // A reference that does not decode is written as a plain '&', and the scan goes on after it.
      WriteVisible(*p++, lastWasSpace, results);
      continue;
    }
    if (AsciiText::IsSpace(*p)) {
      WriteVisible(*p++, lastWasSpace, results);
      continue;
    }
    // A run of other bytes goes in as it stands, in one piece, with the single spaces between its words (each
    // would be written as it is).
    const char* run = p;
    do ++p;
    while (p < end && (IsRunByte(*p) || (*p == ' ' && p + 1 < end && IsRunByte(p[1]))));
    m_atLineStart = false;
    lastWasSpace = false;
    const int added = results.AddTextRun(run, static_cast<int>(p - run));
    // Only the bytes the results took (added) are collected, so inner text matches what was kept.
    if (added > 0 && !m_collecting.empty()) m_collected.append(run, size_t(added));
  }
  // The BiDi pass runs once per run, after the run's bytes are in.
  if (!HtmlParserSettings::NoBidiHtml()) BidiPass(lengthBefore, results);
  if (m_collected.empty() || m_collecting.empty()) return;
  // Every open gathering element receives these bytes: one append to the log serves them all. Those that
  // opened first fill first.
  m_innerLog.Append(m_collected);
  while (!m_collecting.empty() && m_collecting.front()->IsInnerTextFull()) m_collecting.pop_front();
}

// Any white space byte becomes one space. White space at a line start or right after a space is
// dropped. Example: "a \t\nb" gives "a b".
inline void amDocumentManager::WriteVisible(char c, bool& lastWasSpace, CParserResults& results) {
  if (AsciiText::IsSpace(c)) {
    if (m_atLineStart || lastWasSpace) return;
    c = ' ';
    lastWasSpace = true;
  } else {
    m_atLineStart = false;
    lastWasSpace = false;
  }
  if (results.AddTextChar(c) && !m_collecting.empty()) m_collected += c;
}

void amDocumentManager::BidiPass(int lengthBefore, CParserResults& results) {
  // Earlier passes left no mark and no zero byte before this run, so only its bytes (and the two before, where
  // a mark may have begun) can change; the rest of the text stays as it is.
  const int from = std::max(0, lengthBefore - 2);
  const int length = results.GetTextLength();
  std::string_view tail(results.GetText() + from, size_t(length - from));
  if (!BidiOverrides::NeedsPass(tail)) return;
  tail = tail.substr(0, tail.find('\0'));  // the text ends at a zero byte
  // Everything from `from` to the end of the text is replaced by the stripped tail.
  results.ReplaceTextTail(from, BidiOverrides::Strip(tail));
}
