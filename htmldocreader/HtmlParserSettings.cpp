// Reading the parser's settings.
#include "htmldocreader/HtmlParserSettings.h"

#include <cstdlib>

#include "family/bytebuf/PelkConfig.h"

namespace {

// atoi gives 0 for a value that does not begin with a number, so such a value yields 0, not the
// fallback.
int32_t ReadInt(const char* name, int32_t fallback) {
  PelkConfig* config = PelkConfig::GetInstance();
  CBufferEx<char> value;
  if (config == nullptr || !config->GetValue(name, value)) return fallback;
  return static_cast<int32_t>(std::atoi(value.GetData()));
}

}  // namespace

namespace HtmlParserSettings {

int32_t TimeLimitSeconds() {
  int64_t percent = ReadInt("PerAttachmentHtmlTimeoutPercentage", 10);
  int64_t maxThreadTime = ReadInt("MaxThreadTime", 180);
  // With the defaults this is 10 * 180 / 200 = 9 seconds; the product is taken in 64 bits before
  // dividing.
  return static_cast<int32_t>(percent * maxThreadTime / 200);
}

int32_t ColorNearness() { return ReadInt("ColorNearness", 32); }

bool NoBidiHtml() {
  static const bool noBidi = [] {
    PelkConfig* config = PelkConfig::GetInstance();
    CBufferEx<char> value;
    return config != nullptr && config->GetValue("NoBidiHtml", value) && value.GetAt(0) == '1';
  }();
  return noBidi;
}

}  // namespace HtmlParserSettings
