// The parser reads tags, styles and colours by ASCII alone, so a host whose LC_CTYPE is an 8-bit locale gets the
// same text as one in "C": in Turkish (ISO-8859-9) 'i' upper-cases to a dotted capital and "SCRIPT" is not
// "script" to strcasecmp, and bytes above 0x7F are letters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "htmldocreader/CParserResults.h"
#include "htmldocreader/amDocumentManager.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace {

class EightBitLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // localedef (libc-bin) and the locale sources (locales) are installed by scripts/install-deps.sh.
    ASSERT_EQ(access("/usr/bin/localedef", X_OK), 0) << "no localedef on this host";
    harness::SpawnOptions options;
    options.argv = {"/usr/bin/localedef", "-i", "tr_TR", "-f", "ISO-8859-9", m_folder.Path() + "/tr_TR.ISO-8859-9"};
    std::string output;
    ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(120)), 0) << output;
    const char* path = std::getenv("LOCPATH");
    m_hadPath = path != nullptr;
    if (m_hadPath) m_savedPath = path;
    setenv("LOCPATH", m_folder.Path().c_str(), 1);
    m_savedLocale = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9"), nullptr);
  }
  void TearDown() override {
    if (m_savedLocale.empty()) return;
    std::setlocale(LC_CTYPE, m_savedLocale.c_str());
    if (m_hadPath) setenv("LOCPATH", m_savedPath.c_str(), 1);
    else unsetenv("LOCPATH");
  }

  harness::TempFolder m_folder{"htmldoc-locale-"};
  std::string m_savedLocale, m_savedPath;
  bool m_hadPath = false;
};

TEST_F(EightBitLocaleTest, TextIsReadAsInTheCLocale) {
  const struct {
    std::string html;
    std::string visible;
    std::string hidden;
  } cases[] = {
      {"<p style=\"color:white\">secret</p>", "", "secret"},     // a colour name with an 'i'
      {"<font color=White>secret</font>", "", "secret"},
      {"<script>x</SCRIPT>shown", "shown", ""},                  // the end tag of a raw element, any case
      {"<p style=\"font-size:1\xE9\">shown</p>", "shown", ""},  // no word holds a byte above 0x7F
  };
  for (const auto& c : cases) {
    amDocumentManager manager;
    CAttachmentDecodingMetaData meta;
    std::string html = c.html;
    std::unique_ptr<CParserBase> parsed(manager.Parse(html.data(), static_cast<int>(html.size()), &meta));
    auto* results = dynamic_cast<IParserResults*>(parsed.get());
    ASSERT_NE(results, nullptr) << c.html;
    const std::string visible(results->GetText(), static_cast<size_t>(results->GetTextLength()));
    const std::string hidden(results->GetHiddenText(), static_cast<size_t>(results->GetHiddenLength()));
    auto trimmed = [](std::string text) {
      const size_t first = text.find_first_not_of(" \r\n");
      return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
    };
    EXPECT_EQ(trimmed(visible), c.visible) << c.html;
    EXPECT_EQ(trimmed(hidden), c.hidden) << c.html;
  }
}

}  // namespace
