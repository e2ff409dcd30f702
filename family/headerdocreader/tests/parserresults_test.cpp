// Reading a header block from a file through the results object, and its ownership of the parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "family/headerdocreader/CHeaderParserResults.h"
#include "platform/win/Utf8.h"

namespace {

std::filesystem::path Scratch(const char* name) {
  const char* root = std::getenv("AM_ROOT");
  std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp") / "headerdocreader";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// A header longer than one 102400-byte chunk is read on through further chunks; the body is not taken.
TEST(HeaderParserResults, ParseFileReadsLongHeaders) {
  const std::string header =
      "Subject: big\r\nX-Big: " + std::string(250000, 'b') + "\r\n\tfolded\r\nTo: a@x.test\r\n\r\n";
  std::filesystem::path path = Scratch("long header ü.eml");
  std::ofstream(path, std::ios::binary) << header << "body\r\n";
  CKYRHeaderParser parser(1);
  CHeaderParserResults results(&parser, false);
  EXPECT_FALSE(results.isParserAndResults());
  ASSERT_TRUE(results.ParseFile(amwin::FromUtf8(path.string()).c_str()));
  EXPECT_TRUE(results.isParserAndResults());
  EXPECT_EQ(parser.GetEndOfHeaderOffset(), static_cast<int>(header.size()));
  CBufferEx<char> out;
  parser.Write(out, true, true);
  EXPECT_EQ(out.View(), header);
  EXPECT_FALSE(results.ParseFile(L"/nonexistent/folder/x.eml"));
}

TEST(HeaderParserResults, ParseAndOwnership) {
  auto* owned = new CKYRHeaderParser(1);
  {
    CHeaderParserResults results(owned, true);  // deletes the parser (the sanitizer reports a leak otherwise)
    EXPECT_EQ(results.Parse("A: 1\r\n\r\nbody", 12), 8);
    EXPECT_EQ(results.GetParser(), owned);
  }
  CHeaderParserResults none(nullptr, false);
  EXPECT_EQ(none.Parse("A: 1\r\n", 6), 0);
  EXPECT_FALSE(none.isParserAndResults());
  EXPECT_FALSE(none.ParseFile(L"/tmp"));
}

}  // namespace
