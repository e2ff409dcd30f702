// The URL finder: which runs of fed texts are absolute URLs, where they end, and that each is kept once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/urldocreader/CTextUrlParserResults.h"

namespace {

// All texts go to one finder, so duplicates are dropped across texts; the URLs come back in the
// order they were kept.
std::vector<std::string> Found(const std::vector<std::string>& texts) {
  CTextUrlParserResults finder;
  for (const std::string& t : texts) finder.AddToURLText(CBufferEx<char>(t.data(), int(t.size())));
  std::vector<std::string> urls;
  for (int i = 0; i < finder.GetURLCount(); ++i) urls.emplace_back(finder.GetURL(i).View());
  return urls;
}

TEST(UrlFinder, FindsAbsoluteUrls) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> urls;
  } cases[] = {
      {{"see http://a.example/x?y=1."}, {"http://a.example/x?y=1"}},
      {{"(https://b.example/p), and www.c.example!"}, {"https://b.example/p", "www.c.example"}},
      {{"mailto:me@d.example"}, {"mailto:me@d.example"}},
      {{"svn+ssh://host/repo \"ftp://q\" <git://r>"}, {"svn+ssh://host/repo", "ftp://q", "git://r"}},
      {{"relative/path index.html #top"}, {}},
      {{"http://"}, {}},
      {{"xhttp://e.example wwwx.example"}, {"xhttp://e.example"}},
      {{"HTTP://F.example/A", "http://f.example/a", "http://f.example/b"}, {"HTTP://F.example/A", "http://f.example/b"}},
      {{"http://h.example/a", "HTTP://H.example/A"}, {"http://h.example/a"}},
      {{"a\r\nhttp://g.example\r\nb"}, {"http://g.example"}},
      {{"\xC3\xA9http://i.example h2o+x://j.example"}, {"http://i.example", "h2o+x://j.example"}},
      {{""}, {}},
  };
  // Each failure is labelled by the case's first text.
  for (const auto& c : cases) EXPECT_EQ(Found(c.texts), c.urls) << c.texts[0];
}

TEST(UrlFinder, OutOfRangeIsEmpty) {
  CTextUrlParserResults finder;
  // A null text is ignored whatever its length, and index 0 of an empty finder gives an empty
  // buffer.
  finder.AddToURLText(nullptr, 5);
  EXPECT_EQ(finder.GetURLCount(), 0);
  EXPECT_TRUE(finder.GetURL(0).IsEmpty());
}

}  // namespace
