// The parser's settings, read from the host's PelkConfig (each value a decimal text; a missing key or a missing
// PelkConfig gives the default): the time limit per document, the colour nearness and the BiDi switch.
#pragma once

#include <cstdint>

namespace HtmlParserSettings {

// "PerAttachmentHtmlTimeoutPercentage" (10) times "MaxThreadTime" (180) divided by 200, in seconds.
int32_t TimeLimitSeconds();
// "ColorNearness" (32).
int32_t ColorNearness();
// True when "NoBidiHtml" starts with '1'. Read once per process, on the first call, and kept.
bool NoBidiHtml();

}  // namespace HtmlParserSettings
