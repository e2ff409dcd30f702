// The document manager end to end over small documents: exact visible and hidden text for each way text is
// hidden or shown, line breaks, links, records, style rules, the charset pass, the time budget, file loading and
// reuse of one manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "family/bytebuf/PelkConfig.h"
#include "htmldocreader/CParserResults.h"
#include "htmldocreader/HtmlParserSettings.h"
#include "htmldocreader/amDocumentManager.h"
#include "htmldocreader/amHTMLTagManager.h"

namespace {

struct Parsed {
  bool ok = false;
  std::string text, hidden;
  std::vector<std::string> urls, colors;
  std::vector<std::pair<int, int>> tags;
  std::vector<std::string> inner;  // inner text of each full record
  std::vector<std::string> attributes;  // "name=value;..." of each full record
  int counter = 0;
  bool timedOut = false;
};

Parsed Collect(CParserBase* base) {
  Parsed p;
  std::unique_ptr<CParserBase> owned(base);
  auto* r = dynamic_cast<IParserResults*>(base);
  if (r == nullptr) return p;
  p.ok = true;
  p.text.assign(r->GetText(), size_t(r->GetTextLength()));
  p.hidden.assign(r->GetHiddenText(), size_t(r->GetHiddenLength()));
  for (int i = 0; i < r->GetURLCount(); ++i) p.urls.emplace_back(r->GetURL(i).View());
  for (int i = 0; i < r->GetColorCount(); ++i) p.colors.emplace_back(r->GetColor(i).View());
  for (int i = 0; i < r->GetTagCount(); ++i) {
    p.tags.emplace_back(r->GetTag(i)->GetId(), r->GetTag(i)->IsClosing());
    if (auto* full = dynamic_cast<IFullTag*>(r->GetTag(i))) {
      p.inner.emplace_back(full->GetInnerText().View());
      std::string attributes;
      for (const auto& [name, value] : full->GetAttributes()) attributes += name + "=" + value + ";";
      p.attributes.push_back(attributes);
    }
  }
  p.counter = r->GetTagCounter();
  p.timedOut = r->GetTimedOut() != 0;
  return p;
}

Parsed ParseWith(amDocumentManager& manager, std::string html, CAttachmentDecodingMetaData* meta = nullptr) {
  CAttachmentDecodingMetaData defaults;
  return Collect(manager.Parse(html.data(), int(html.size()), meta != nullptr ? meta : &defaults));
}

Parsed ParseHtml(const std::string& html) {
  amDocumentManager manager;
  return ParseWith(manager, html);
}

struct TextCase {
  std::string html;
  std::string visible;
  std::string hidden;
};

class TextTable : public testing::TestWithParam<TextCase> {};

TEST_P(TextTable, VisibleAndHidden) {
  Parsed p = ParseHtml(GetParam().html);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.text, GetParam().visible) << GetParam().html;
  EXPECT_EQ(p.hidden, GetParam().hidden) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TextTable,
    testing::Values(
        // White space and references.
        TextCase{"a&nbsp;&nbsp;b", "a b", ""}, TextCase{"  lead\n\n and   trail ", "lead and trail ", ""},
        TextCase{"a <b> b", "a  b", ""},
        TextCase{"one two\tthree &amp; four  five &lt; ", "one two three & four five < ", ""},
        TextCase{"&lt;b&gt; &amp x &shy;y &euro;", "<b> &amp x y \xE2\x82\xAC", ""},
        TextCase{"x<br>  y<br><br>z", "x\r\ny\r\n\r\nz", ""},
        TextCase{"<p>one</p><p>two</p><div>three</div>", "one\r\ntwo\r\nthree\r\n", ""},
        TextCase{"<h2>T</h2>x<hr>y", "T\r\nx\r\ny", ""},
        // Suppressed elements and comments.
        TextCase{"a<script>if (a<b) document.write('<b>x</b>');</script>b", "ab", ""},
        TextCase{"a<style>p{color:red}</style>b<!-- c -->d", "abd", ""},
        TextCase{"a<!-- never closed", "a never closed", ""},
        // Hidden by colour.
        TextCase{"<font color=white>w</font>v", " v", "w"},
        TextCase{"<font color=#f0f0f0>near</font>", " ", "near"},
        TextCase{"<font color=#e0e0e0>far</font>", "far", ""},
        TextCase{"<td bgcolor=black><font color=black>x</font></td>", " \r\n", "x"},
        TextCase{"<table bgcolor=#000><tr><td><font color=#000010>n</font>", " ", "n"},
        TextCase{"<body bgcolor=black text=black>t</body>", " ", "t"},
        TextCase{"<body bgcolor=white link=#fefefe><a href=x>l</a> m", "  m", "l"},
        TextCase{"<body bgcolor=blue><a href=x>l</a>", " ", "l"},  // link text is blue by default
        TextCase{"<span style='color:white'>a&amp;b</span>", " ", "a&amp;b"},
        TextCase{"<font color=red style='color:white'>s</font>", " ", "s"},
        TextCase{"<marquee bgcolor=red text=red>m</marquee>", " \r\n", "m"},
        // Hidden by size.
        TextCase{"<span style='font-size:4px'>a</span>b", "b", "a"},
        TextCase{"<span style='font-size:5'>a</span>b", "b", "a"},
        TextCase{"<span style='font-size:small'>a</span>b", "b", "a"},
        TextCase{"<span style='font-size:6px'>a</span>b", "ab", ""},
        TextCase{"<span style='font-size:12pt'>a</span>b", "ab", ""},
        // Properties the parser does not understand leave the text visible.
        TextCase{"<div style='display:none'>d</div><span style='visibility:hidden'>v</span>", "d\r\nv", ""},
        // Style rules: tag, tag.class and .class; the style attribute wins over them.
        TextCase{"<style>p{color:white}</style><p>a</p>b", " \r\nb", "a"},
        TextCase{"<style>p.x{color:white} .y{font-size:4px}</style><p class=x>a</p><b class=y>c</b>d", " \r\nd",
                 "ac"},
        TextCase{"<style>.n{color:white} p.n{color:black}</style><p class=N>a</p>", "a\r\n", ""},
        TextCase{"<style>p{color:white}</style><p style='color:black'>a</p>", "a\r\n", ""},
        TextCase{"<style>p { background: white red }</style><p style=color:red>a</p>", " \r\n", "a"},
        // Style tags in every spelling the tag reader takes, the last one far from "<style".
        TextCase{"<STYLE type=x>p{color:white}</Style\t><p>a</p><i title='</style.css'>", " \r\n", "a"},
        TextCase{"<Style/>p{color:white}</style/><p>a</p>", " \r\n", "a"},
        // Nesting: closing the inner element restores the outer style.
        TextCase{"<font color=white>a<font color=black>b</font>c</font>d", " b d", "ac"},
        TextCase{"<select style='color:white'><option>a</select>b</select>c", " \r\n \r\nc", "ab"},
        // Right-to-left overrides in visible text, Cyrillic kept whole.
        TextCase{"x\xE2\x80\xAE\xD0\x9C\xD0\xB8\xD1\x80\xE2\x80\xAC!", "x\xD1\x80\xD0\xB8\xD0\x9C!", ""},
        TextCase{"a\xE2\x80\xAE" "bc<b>d\xE2\x80\xAC" "e", "acbde", ""},
        TextCase{std::string("ab\0cd<b>ef", 10), "abef", ""}));

TEST(Manager, LinksRecordsAndInnerText) {
  Parsed p = ParseHtml("<html><title>Ti</title><a HREF='HTTP://X.example/%41'>go <b>on</b></a> "
                       "<img src='' lowsrc=y><area href=m><div>after</div>");
  EXPECT_EQ(p.text, "Ti\r\ngo on \r\nafter\r\n");
  EXPECT_EQ(p.urls, (std::vector<std::string>{"http://x.example/a", "y", "m"}));
  // html, title, /title, a, b, /b, /a, img, area ("div" is not in the table)
  EXPECT_EQ(p.tags, (std::vector<std::pair<int, int>>{
                        {17, 0}, {30, 0}, {30, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {19, 0}, {32, 0}}));
  EXPECT_EQ(p.counter, 11);
  EXPECT_EQ(p.inner, (std::vector<std::string>{"", "Ti", "", "go on", "", "", "after"}));
  EXPECT_EQ(p.attributes,
            (std::vector<std::string>{"", "", "", "href=HTTP://X.example/%41;", "", "lowsrc=y;src=;", "href=m;"}));
}

TEST(Manager, InnerTextStopsAtItsLimit) {
  std::string html = "<a href=x>";
  for (int i = 0; i < 1000; ++i) html += "word " + std::to_string(i) + "<b>";
  Parsed p = ParseHtml(html);
  ASSERT_EQ(p.inner.size(), 1u);
  EXPECT_EQ(p.inner[0].size(), 4096u);
  EXPECT_EQ(p.inner[0], p.text.substr(0, 4096));
}

TEST(Manager, EachGatheringElementKeepsItsOwnWindow) {
  Parsed p = ParseHtml("<title>t1 <a href=x>in</a> t2</title><area href=y>after");
  EXPECT_EQ(p.text, "t1 in t2\r\nafter");
  EXPECT_EQ(p.inner, (std::vector<std::string>{"t1 in t2", "in", "", "", "after"}));
  // Opened at different times, each fills to the limit from where it opened.
  Parsed staggered = ParseHtml("<a href=1>" + std::string(3000, 'x') + "<a href=2>" + std::string(5000, 'y'));
  ASSERT_EQ(staggered.inner.size(), 2u);
  EXPECT_EQ(staggered.inner[0], std::string(3000, 'x') + std::string(1096, 'y'));
  EXPECT_EQ(staggered.inner[1], std::string(4096, 'y'));
}

TEST(Manager, ClosingTagRemovesOneMatchingElement) {
  // "</table>" closes the innermost of td, tr, font: the rest stays open and keeps its colour.
  Parsed p = ParseHtml("<table><tr bgcolor=black><td><font color=black>a</table>b</table>c");
  EXPECT_EQ(p.hidden, "abc");
}

TEST(Manager, RecordsKeepAttributesOfStyledElements) {
  // The style is computed from the attributes before the record takes them over.
  Parsed p = ParseHtml("<font color=white class=c style='font-size:9px'>w</font><body bgcolor=black>b");
  EXPECT_EQ(p.hidden, "wb");  // white on white, then black on black
  EXPECT_EQ(p.attributes, (std::vector<std::string>{"class=c;color=white;style=font-size:9px;", "",
                                                      "bgcolor=black;"}));
  EXPECT_EQ(p.text, "  ");
}

TEST(Manager, RecordsShowTheAttributesTheTagWasReadWith) {
  // Records read their attributes again from their raw text: every way a tag's reading can end gives what the
  // tag reader gave, the '>' that ended the tag or a final one inside quotes included.
  const std::string cases[] = {
      "<a href=x title='t' HREF=2 =3 c>", "<a 'q>x' b=1>", "<a title=\"x>y\" href=z>", "<a/ href=y>", "<a>",
      "</a name=n>", "<a href=\"x>", "<a href='x>'>", "<a b=' c", "<a href=x", "<a 'q>",
      std::string("<a b=\0c d=e>", 12), "<a n=" + std::string(5000, 'v') + " m>",
  };
  for (const std::string& html : cases) {
    const char* position = html.data() + 1;
    std::unique_ptr<amHTMLTag> tag(amHTMLTagManager::ReadNextTag(html.data(), html.data() + html.size(), position));
    ASSERT_TRUE(tag) << html;
    std::string read;
    for (const auto& [name, value] : tag->GetAttributes()) read += name + "=" + value + ";";
    Parsed p = ParseHtml(html);
    ASSERT_EQ(p.attributes.size(), 1u) << html;
    EXPECT_EQ(p.attributes[0], read) << html;
  }
}

TEST(Manager, ColourNamesAreReportedHexIsNot) {
  Parsed p = ParseHtml("<body bgcolor=White text=#000><font color=Navy>a</font><font color=navy>b</font>"
                       "<font color=#123456>c</font>");
  EXPECT_EQ(p.colors, (std::vector<std::string>{"White", "Navy"}));
}

TEST(Manager, EndOffsetStopsTextRuns) {
  amDocumentManager manager;
  CAttachmentDecodingMetaData meta;
  meta.SetTextEndOffset(8);
  Parsed p = ParseWith(manager, "one<b>two<b>three", &meta);
  EXPECT_EQ(p.text, "onetwo");
}

TEST(Manager, MetaCharsetOnlyWithTheFlag) {
  // "Привет" in windows-1251, as a host that read the bytes as Windows-1252 hands it over in UTF-8.
  const std::string cp1252AsUtf8 = "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2";
  const std::string html =
      "<meta http-equiv=Content-Type content='text/html; charset=\"Windows-1251\"'>" + cp1252AsUtf8;
  amDocumentManager manager;
  CAttachmentDecodingMetaData meta;
  EXPECT_EQ(ParseWith(manager, html, &meta).text, cp1252AsUtf8);
  meta.SetConvertDeclaredCharset(true);
  EXPECT_EQ(ParseWith(manager, html, &meta).text, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  for (const char* charset : {"unicode", "no-such-charset"}) {
    std::string other = "<meta http-equiv=content-type content='text/html; charset=" + std::string(charset) +
                        "'>" + cp1252AsUtf8;
    EXPECT_EQ(ParseWith(manager, other, &meta).text, cp1252AsUtf8) << charset;
  }
}

TEST(Manager, CallerBufferIsUsedInPlaceAndLeftUnchanged) {
  std::string html = "<meta http-equiv=content-type content='text/html; charset=koi8-r'>\xC3\x81";
  const std::string before = html;
  amDocumentManager manager;
  CAttachmentDecodingMetaData meta;
  meta.SetConvertDeclaredCharset(true);
  Parsed p = Collect(manager.Parse(html.data(), int(html.size()), &meta));
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(html, before);
}

TEST(Manager, NullOrEmptyInputGivesNoResults) {
  amDocumentManager manager;
  CAttachmentDecodingMetaData meta;
  char byte = 'x';
  EXPECT_EQ(manager.Parse(nullptr, 5, &meta), nullptr);
  EXPECT_EQ(manager.Parse(&byte, 0, &meta), nullptr);
  EXPECT_EQ(manager.Parse(&byte, -1, &meta), nullptr);
}

TEST(Manager, EachParseStartsEmpty) {
  amDocumentManager manager;
  Parsed first = ParseWith(manager, "<style>p{color:white}</style><a href=x>open<script>var x;");
  EXPECT_EQ(first.text, "open");
  Parsed second = ParseWith(manager, "<p>whole</p>");
  EXPECT_EQ(second.text, "whole\r\n");
  EXPECT_TRUE(second.hidden.empty());
}

class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/htmldoc_XXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    if (fd >= 0) {
      if (!content.empty()) {
        EXPECT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
      }
      close(fd);
    }
  }
  ~TempFile() { unlink(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

TEST(Manager, Files) {
  amDocumentManager manager;
  CAttachmentDecodingMetaData meta;
  TempFile doc("<b>file</b> text");
  Parsed p = Collect(manager.ParseFile(doc.path(), &meta));
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.text, "file text");
  EXPECT_EQ(manager.GetLoadError(), 0);

  TempFile empty("");
  EXPECT_EQ(manager.ParseFile(empty.path(), &meta), nullptr);
  EXPECT_EQ(manager.GetLoadError(), amDocumentManager::kEmptyFile);

  // 2 GiB and more cannot be held (a sparse file: nothing is written).
  TempFile huge("");
  ASSERT_EQ(truncate(huge.path(), off_t(1) << 31), 0);
  EXPECT_EQ(manager.ParseFile(huge.path(), &meta), nullptr);
  EXPECT_EQ(manager.GetLoadError(), amDocumentManager::kNoBuffer);

  EXPECT_EQ(manager.ParseFile("/nonexistent/dir/x.html", &meta), nullptr);
  EXPECT_EQ(manager.ParseFile("/tmp", &meta), nullptr);  // a folder has no readable size
  EXPECT_EQ(manager.ParseFile(nullptr, &meta), nullptr);
}

class Settings : public testing::Test {
 protected:
  void SetUp() override { PelkConfig::CreateInstance()->Clear(); }
  void TearDown() override { PelkConfig::DestroyInstance(); }
};

TEST_F(Settings, TimeLimit) {
  PelkConfig::DestroyInstance();
  EXPECT_EQ(HtmlParserSettings::TimeLimitSeconds(), 9);
  PelkConfig* config = PelkConfig::CreateInstance();
  EXPECT_EQ(HtmlParserSettings::TimeLimitSeconds(), 9);
  struct {
    const char* percent;
    const char* max;
    int limit;
  } cases[] = {{"1", "100", 0}, {"10", "180", 9}, {"100", "180", 90}, {"1", "200", 1},
               {"50", "7x", 1}, {"abc", "180", 0}, {"-10", "180", -9}};
  for (const auto& c : cases) {
    config->SetValue("PerAttachmentHtmlTimeoutPercentage", c.percent);
    config->SetValue("MaxThreadTime", c.max);
    EXPECT_EQ(HtmlParserSettings::TimeLimitSeconds(), c.limit) << c.percent << " " << c.max;
  }
  config->Clear();
  config->SetValue("MaxThreadTime", "20");
  EXPECT_EQ(HtmlParserSettings::TimeLimitSeconds(), 1);
}

TEST_F(Settings, ColorNearnessFromConfiguration) {
  PelkConfig::GetInstance()->SetValue("ColorNearness", "0");
  Parsed p = ParseHtml("<font color=#fefefe>a</font><font color=#ffffff>b</font>");
  EXPECT_EQ(p.text, "a ");
  EXPECT_EQ(p.hidden, "b");
}

int64_t g_fakeNow = 0;
int64_t g_fakeStep = 400'000'000;
int64_t FakeClock() { return g_fakeNow += g_fakeStep; }  // each reading a step later

TEST_F(Settings, TimeOutKeepsWhatWasGathered) {
  // Both passes spend one budget: the first pass reads the clock at each tag up to the last style tag (0.3 s),
  // the second at the style tags and at the first two others (0.9 s), and finds it spent at its fifth tag.
  PelkConfig::GetInstance()->SetValue("MaxThreadTime", "20");  // 1 s
  g_fakeStep = 150'000'000;
  amDocumentManager manager(&FakeClock);
  Parsed p = ParseWith(manager, "<style></style>one<b>two<b>three<b>four<b>five");
  g_fakeStep = 400'000'000;
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.timedOut);
  EXPECT_EQ(p.text, "onetwo");
}

TEST_F(Settings, TheBudgetIsSpentInsideLongTagsAndStyleTexts) {
  // One tag or one style text holding the whole document: the clock is read while it is read, not only between
  // tags, and a document that ends inside it is flagged too. (A style tag after it has the first pass read it
  // too.)
  PelkConfig::GetInstance()->SetValue("MaxThreadTime", "20");  // 1 s, about three readings here
  std::string words;
  for (int i = 0; i < 200000; ++i) words += "red ";
  const std::string pages[] = {
      "a<span style='background: " + words + "black'>b<style></style>",
      "a<style>p { background: " + words + "black }</style><p>b",
      "a<span title='" + words + "'>b<style></style>",
  };
  for (const std::string& page : pages) {
    amDocumentManager manager(&FakeClock);
    Parsed p = ParseWith(manager, page);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.timedOut) << page.substr(0, 40);
    EXPECT_EQ(p.text, "") << page.substr(0, 40);
  }
}

TEST_F(Settings, ZeroLimitTimesOutAtFirstCheck) {
  PelkConfig* config = PelkConfig::GetInstance();
  config->SetValue("PerAttachmentHtmlTimeoutPercentage", "1");
  config->SetValue("MaxThreadTime", "100");
  Parsed p = ParseHtml("text<b>more");
  EXPECT_TRUE(p.timedOut);
  EXPECT_EQ(p.text, "");
  EXPECT_EQ(p.counter, 0);
  Parsed noTags = ParseHtml("no tags at all");
  EXPECT_FALSE(noTags.timedOut);  // nothing to check the budget at
}

TEST_F(Settings, IdleHostIsNotTimedOut) {
  // The budget counts from the start of each parse, not from the previous one.
  PelkConfig::GetInstance()->SetValue("MaxThreadTime", "20");
  g_fakeNow = 0;
  amDocumentManager manager(&FakeClock);
  g_fakeNow += 100'000'000'000;  // the host idles 100 s between creating the manager and parsing
  Parsed p = ParseWith(manager, "a<b>b");
  EXPECT_FALSE(p.timedOut);
  EXPECT_EQ(p.text, "ab");
}

}  // namespace
