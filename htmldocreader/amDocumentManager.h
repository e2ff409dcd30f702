// The document manager: what CreateParser hands out. It parses one document at a time (a file or a caller's
// buffer, used in place) into a CParserResults the caller then owns: a first pass over the tags gathers style
// rules and, when the host allows it, re-decodes the document in its declared charset; the main pass walks the
// tags, keeps the open elements and the style in force, and sends each run of text to the visible text, to the
// hidden text (unreadable colours, tiny fonts) or nowhere (script, style). The work is bounded by a CPU-time
// budget per document, shared by both passes and spent inside long tags and style texts too; on time-out the
// results so far come back flagged. Each parse starts from empty state.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "family/parsekit/CAttachmentDecodingMetaData.h"
#include "family/parsekit/CParserBase.h"
#include "family/parsekit/CThreadTime.h"
#include "htmldocreader/StyleTypes.h"
#include "htmldocreader/amHTMLColorManager.h"
#include "htmldocreader/amInnerTextLog.h"
#include "htmldocreader/amParseBudget.h"
#include "htmldocreader/amTagSpares.h"

class amHTMLTag;
class CParserResults;

class amDocumentManager : public CParserBase {
 public:
  // Codes of the last file load.
  enum LoadError { kLoadOk = 0, kSizeUnknown = 2, kNoBuffer = 6, kEmptyFile = 7 };

  explicit amDocumentManager(CThreadTime::Clock clock = nullptr);
  ~amDocumentManager() override;

  // Null when the file cannot be opened or loaded, or the parse fails.
  CParserBase* ParseFile(const char* path, CAttachmentDecodingMetaData* metaData) override;
  // Null for null data or a length below 1. The buffer stays the caller's and is not changed.
  CParserBase* Parse(char* data, int length, CAttachmentDecodingMetaData* metaData) override;

  int GetLoadError() const { return m_loadError; }

 private:
  // What the text walk needs of the style in force, worked out when the style changes.
  struct RunStyle {
    amHTMLColor background, foreground, linkForeground;
    std::vector<std::string> colorNames;      // named colours to report
    std::vector<std::string> linkColorNames;  // the same for link text
    bool tinyFont = false;
  };

  bool LoadFile(const char* path);
  CParserResults* RunParse();
  void ResetState();
  bool PreScan(CParserResults& results);
  void ConvertToCharset(const std::string& charset, CParserResults& results);
  bool ParseTags(CParserResults& results);
  const amHTMLTag* Innermost() const { return m_openTags.empty() ? nullptr : m_openTags.back().get(); }
  void HandleTag(amHTMLTag* tag, CParserResults& results);
  void AddRecord(amHTMLTag& tag, CParserResults& results);
  void CloseElement(amHTMLTag* closing);
  void OpenElement(amHTMLTag* tag);  // its style computed
  void RemoveOpenTag(size_t index);
  void ApplyStyleRules();
  void UpdateRunStyle();
  void EmitText(const char* start, const char* end, CParserResults& results);
  void WriteVisible(char c, bool& lastWasSpace, CParserResults& results);
  void BidiPass(int lengthBefore, CParserResults& results);

  std::vector<std::unique_ptr<amHTMLTag>> m_openTags;  // outermost first
  amTagSpares m_spareTags;                             // those done with, for the next tags
  std::vector<amHTMLTag*> m_styledTags;                // outermost first
  StyleProperties m_currentStyle;
  StyleRules m_styleRules;
  amHTMLColorManager m_colorManager;
  std::string m_path;
  CAttachmentDecodingMetaData m_defaultMetaData;
  CAttachmentDecodingMetaData* m_metaData = &m_defaultMetaData;
  bool m_atLineStart = true;
  CThreadTime m_budget;
  int32_t m_timeLimit = 0;
  amParseBudget m_work{m_budget, m_timeLimit};  // the one budget of both passes
  int m_loadError = kLoadOk;

  // Kept with the open-tag stack so a text run need not walk it.
  int m_suppressing = 0;
  int m_links = 0;
  amInnerTextLog m_innerLog;
  std::deque<amHTMLTag*> m_collecting;  // open gathering tags with room left, in the order they opened
  std::string m_collected;
  RunStyle m_runStyle;
};
