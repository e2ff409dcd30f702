// The text grammar of the file-type table: sections, records, magic-number values, the faults it skips, and a
// second text (the user file) that replaces entries of the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "family/qelplatform/Tracer.h"
#include "fileclassify/FileTypeTable.h"
#include "fileclassify/FileTypeTableLoader.h"
#include "fileclassify/FileTypeTableParser.h"

namespace {

// Runs the test text through FileTypeTableLoader::SplitLines, the splitter checked by
// LinesSplitAtCarriageReturnsAndLineFeedsWithoutEmptyOnes, so each case parses exactly the lines
// that splitter yields.
std::vector<std::wstring> Lines(const std::string& text) {
  return FileTypeTableLoader::SplitLines(text.data(), text.size());
}

// Declares two type groups and one decomposition group ahead of [FileTypes], so records can name
// "images", "executables" and "other-formats", and any text appended to this header starts inside
// the file-type section.
const char* const kHeader =
    "[Groups]\n"
    "Type = images\nDescription = Pictures\n"
    "Type = executables\nDescription = Programs\n"
    "[DocumentDecompositionGroups]\n"
    "Type = other-formats\nDescription = Other\n"
    "[FileTypes]\n";

// Holds the table together with every (ID, extension) pair the parser reports through its
// callback, in call order; parsing twice into one Parsed models a user file read over the first
// text.
struct Parsed {
  FileTypeTable table;
  std::vector<std::pair<int32_t, std::wstring>> registered;
};

// Builds a fresh parser on each call but on the same table, so a second call adds to or replaces
// what the first one loaded; the lambda holds `parsed` by reference, and the parser never outlives
// this function.
void Parse(Parsed& parsed, const std::string& text) {
  FileTypeTableParser parser(parsed.table, [&parsed](int32_t id, const std::wstring& extension) {
    parsed.registered.emplace_back(id, extension);
  });
  parser.Parse(Lines(text));
}

// Each case gives the value text, the declared size and the expected bytes: the result always has
// exactly the declared size, so "cafebabe" with size 2 gives ca fe and "cafe" with size 4 gives ca
// fe 00 00.
TEST(MagicValueTest, HexAndTextFormsGiveTheirBytes) {
  struct Case {
    std::string value;
    uint32_t size;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"0xca 0xfe 0xba 0xbe", 4, {0xca, 0xfe, 0xba, 0xbe}},
      {"cafebabe", 4, {0xca, 0xfe, 0xba, 0xbe}},
      {"CAFE BABE", 4, {0xca, 0xfe, 0xba, 0xbe}},
      {"cafebabe", 2, {0xca, 0xfe}},    // cut to the size
      {"cafe", 4, {0xca, 0xfe, 0, 0}},  // zero-filled
      {"\"JFIF\"", 4, {'J', 'F', 'I', 'F'}},
      {"\" MZ \"", 3, {'M', 'Z', 0}},  // text trimmed, the rest zero
      {"\"TRUEVISION-XFILE.\"",
       18,
       {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0}},
      {"\"caf\xe9\"", 4, {'c', 'a', 'f', 0xe9}},  // Windows-1252
  };
  for (const Case& c : cases) {
    std::wstring wide;
    // Widens each byte to one wchar_t without decoding, so byte 0xE9 stays code unit 0xE9, which
    // the Windows-1252 case expects to come back as byte 0xE9.
    for (unsigned char ch : c.value) wide += static_cast<wchar_t>(ch);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileTypeTableParser::ParseMagicValue(wide, c.size, bytes)) << c.value;
    EXPECT_EQ(bytes, c.bytes) << c.value;
  }
  std::vector<uint8_t> bytes;
  // A token that is not hex makes the parse report failure rather than produce bytes.
  EXPECT_FALSE(FileTypeTableParser::ParseMagicValue(L"zz", 1, bytes));
}

// The closing "Type = next" starts another record, so the exe record is complete when the checks
// run and its IDs have been handed to the callback.
TEST(TableParserTest, ReadsARecordWithEveryTag) {
  Parsed parsed;
  Parse(parsed, std::string(kHeader) +
                    "  ; a comment line\n"
                    "Type = exe   ; trailing remark\n"
                    "Description = Program\n"
                    "CommonExtension = .exe\n"
                    "Extension = .EXE\nExtension = .dll\n"
                    "CriticalExtension = .scr\n"
                    "Group = executables\nDDGroup = other-formats\n"
                    "ToolTip = Runs code\n"
                    "MimeType = Application/X-MSDownload\n"
                    "CLSID = {00020906-0000-0000-c000-000000000046}\n"
                    "FileID = 1800\nFileID = 1803\n"
                    "MagicNumberType = start\nMagicNumberSize = 2\nMagicNumberOffset = 9 ; the offset\n"
                    "MagicNumber = \"MZ\"\n"
                    "SecondaryType = JScript\n"
                    "Type = next\n");
  // The name is looked up as "EXE" but the record was declared "exe", so the test expects type
  // names to match without regard to case.
  CFileType* exe = parsed.table.FindFileType(L"EXE");
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(exe->GetName(), L"exe");
  EXPECT_EQ(exe->GetDescription(), L"Program");
  EXPECT_EQ(exe->commonExtension, L".exe");
  // Extension and CriticalExtension values are appended in order, each followed by "; ", and the
  // CommonExtension value is not part of this list.
  EXPECT_EQ(exe->extensionList, L".EXE; .dll; .scr; ");
  EXPECT_EQ(exe->groupName, L"executables");
  EXPECT_EQ(exe->decompositionGroupName, L"other-formats");
  EXPECT_EQ(exe->toolTip, L"Runs code");
  EXPECT_EQ(parsed.table.FindByExtension(L".exe"), exe);
  EXPECT_EQ(parsed.table.FindByExtension(L".scr"), exe);
  // Only the CriticalExtension value is critical; ".dll", a plain Extension, is not found through
  // this lookup.
  EXPECT_EQ(parsed.table.FindByCriticalExtension(L".scr"), exe);
  EXPECT_EQ(parsed.table.FindByCriticalExtension(L".dll"), nullptr);
  // The MIME type was declared in mixed case and is found in lower case, and the CLSID below is
  // found in upper case.
  EXPECT_EQ(parsed.table.FindByMimeType(L"application/x-msdownload"), exe);
  EXPECT_EQ(parsed.table.FindByClsid(L"{00020906-0000-0000-C000-000000000046}"), exe);
  EXPECT_EQ(parsed.table.FindFileIdType(1803), L"exe");
  EXPECT_TRUE(parsed.table.FindGroup(L"executables")->HasMember(L"exe"));
  EXPECT_TRUE(parsed.table.FindGroup(L"other-formats")->HasMember(L"exe"));
  EXPECT_TRUE(exe->hasClsid && exe->hasMimeType && exe->hasMagicNumbers);
  ASSERT_EQ(exe->magicNumbers.size(), 1u);
  // Offset 9 is read even though its line ends in "; the offset", so trailing remarks are cut
  // before the value is parsed.
  EXPECT_EQ(exe->magicNumbers[0]->First().offset, 9u);
  EXPECT_EQ(exe->magicNumbers[0]->First().bytes, (std::vector<uint8_t>{'M', 'Z'}));
  EXPECT_EQ(exe->secondaryTypes, std::vector<std::wstring>{L"JScript"});
  // Each record's IDs go to the engine when the record ends, with its common extension.
  EXPECT_EQ(parsed.registered, (std::vector<std::pair<int32_t, std::wstring>>{{1800, L".exe"}, {1803, L".exe"}}));
}

// Every faulty line is skipped without ending the record, so ".first", which comes after all of
// them, still attaches to "first".
TEST(TableParserTest, SkipsWhatItDoesNotKnowAndGoesOn) {
  Parsed parsed;
  Parse(parsed, std::string(kHeader) +
                    "Type = first\n"
                    "Colour = blue\n"     // unknown tag
                    "Group = nowhere\n"   // undeclared group
                    "DDGroup = images\n"  // a type group is no decomposition group
                    "Extension =\n"       // empty value
                    "= .x\n"              // empty tag
                    "just text\n"         // no '='
                    "[Somewhere]\n"       // unknown heading: the section stays
                    "Extension = .first\n"
                    "[CLSIDS]\n"
                    "Type = ignored\n"
                    "[FILETYPES]\n"
                    "Type = second\nExtension = .second\n");
  // "[Somewhere]" is an unknown heading and keeps the type section, while "[CLSIDS]" leaves it, so
  // "Type = ignored" is never recorded; "[FILETYPES]" in upper case returns to the type section.
  const CFileType* first = parsed.table.FindFileType(L"first");
  ASSERT_NE(first, nullptr);
  // "Group = nowhere" names no declared group, so it leaves groupName empty instead of storing the
  // name.
  EXPECT_EQ(first->groupName, L"");
  EXPECT_EQ(first->decompositionGroupName, L"");
  EXPECT_EQ(parsed.table.FindByExtension(L".first"), first);
  EXPECT_EQ(parsed.table.Find(L"ignored"), nullptr);
  EXPECT_NE(parsed.table.FindFileType(L"second"), nullptr);
  // "DDGroup = images" names a type group, which is not a decomposition group, so "images" gains
  // no member from it.
  EXPECT_FALSE(parsed.table.FindGroup(L"images")->HasMember(L"first"));
}

// Each case is one rule for type t, and kept says whether the rule must survive: a zero size, a
// missing value, an unknown kind, bad hex, or a TWO rule that lacks its second part are all
// dropped.
TEST(TableParserTest, DropsIncompleteMagicNumbersAndKeepsSoundOnes) {
  struct Case {
    std::string rule;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"MagicNumberType = START\nMagicNumberSize = 2\nMagicNumberOffset = 0\nMagicNumber = \"MZ\"\n", true},
      {"MagicNumberType = START\nMagicNumberSize = 0\nMagicNumberOffset = 0\nMagicNumber = \"MZ\"\n", false},
      {"MagicNumberType = START\nMagicNumberSize = 2\nMagicNumberOffset = 0\n", false},
      {"MagicNumberType = MIDDLE\nMagicNumberSize = 2\nMagicNumberOffset = 0\nMagicNumber = \"MZ\"\n", false},
      {"MagicNumberType = START\nMagicNumberSize = 2\nMagicNumberOffset = 0\nMagicNumber = 0xzz\n", false},
      {"MagicNumberType = TWO\nMagicNumberSize = 3\nMagicNumberOffset = 0\nMagicNumber = ffd8ff\n"
       "MagicNumberSize = 4\nMagicNumberOffset = 7\nMagicNumber = \"JFIF\"\n",
       true},
      {"MagicNumberType = TWO\nMagicNumberSize = 3\nMagicNumberOffset = 0\nMagicNumber = ffd8ff\n"
       "MagicNumberSize = 4\nMagicNumberOffset = 0\nMagicNumber = \"JFIF\"\n",
       false},
      {"MagicNumberType = TWO\nMagicNumberSize = 3\nMagicNumberOffset = 0\nMagicNumber = ffd8ff\n", false},
      {"MagicNumberType = END\nMagicNumberSize = 18\nMagicNumberOffset = 18\nMagicNumber = \"TRUEVISION-XFILE.\"\n",
       true},
  };
  for (const Case& c : cases) {
    Parsed parsed;
    // The trailing "Type = u" closes record t, so its rule is finished before the table is
    // inspected.
    Parse(parsed, std::string(kHeader) + "Type = t\n" + c.rule + "Type = u\n");
    EXPECT_EQ(parsed.table.MagicNumbers().size(), c.kept ? 1u : 0u) << c.rule;
    EXPECT_EQ(parsed.table.FindFileType(L"t")->hasMagicNumbers, c.kept) << c.rule;
  }
  Parsed two;
  Parse(two, std::string(kHeader) + "Type = jpeg\n" + cases[5].rule);
  const CMagicNumber& magic = *two.table.MagicNumbers()[0];
  EXPECT_EQ(magic.GetKind(), CMagicNumber::kTwo);
  EXPECT_EQ(magic.Second().offset, 7u);
  EXPECT_EQ(magic.Second().bytes, (std::vector<uint8_t>{'J', 'F', 'I', 'F'}));
}

// Reads the whole trace file as bytes; the test records its size before each parse and takes the
// substring after it, so only the lines added by that parse are searched.
std::string TraceLog() {
  std::ifstream file(Tracer::GetInstance().GetFilePath(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A size no probe can compare (more than it reads of a file) would cost its bytes in memory for nothing: a
// huge one gigabytes at load. The rule is dropped with an error naming its line, and the rest still loads.
TEST(TableParserTest, AMagicNumberLargerThanWhatIsReadOfAFileIsDroppedByLineAndTheRestLoads) {
  struct Case {
    std::string size;
    bool kept;
  };
  // 512 is kept and 513 dropped; 4294967297 is 2^32 + 1, which would read as 1 if cut to 32 bits,
  // and -1 and the 23-digit value check that negative and overflowing text is rejected rather than
  // wrapped.
  const std::vector<Case> cases = {{"512", true},         {"513", false},         {"100000", false},
                                   {"4294967297", false}, {"4294967295", false},  {"-1", false},
                                   {"99999999999999999999999", false}};
  for (const Case& c : cases) {
    const size_t logged = TraceLog().size();
    Parsed parsed;
    // The size stands on line 12 of the text.
    Parse(parsed, std::string(kHeader) + "Type = big\nMagicNumberType = START\nMagicNumberSize = " + c.size +
                      "\nMagicNumberOffset = 0\nMagicNumber = \"MZ\"\n"
                      "Type = after\nExtension = .after\nMagicNumberType = START\nMagicNumberSize = 2\n"
                      "MagicNumberOffset = 0\nMagicNumber = \"PK\"\n");
    EXPECT_EQ(parsed.table.FindFileType(L"big")->hasMagicNumbers, c.kept) << c.size;
    ASSERT_EQ(parsed.table.MagicNumbers().size(), c.kept ? 2u : 1u) << c.size;
    // The last magic number loaded belongs to "after", so parsing went on past the dropped rule
    // and still loaded the next record's rule and extension.
    EXPECT_EQ(parsed.table.MagicNumbers().back()->GetOwner()->GetName(), L"after");
    EXPECT_EQ(parsed.table.FindByExtension(L".after")->GetName(), L"after");
    const std::string added = TraceLog().substr(logged);
    // A kept size is not checked for log lines; only a dropped one must name the value and its
    // line.
    if (c.kept) continue;
    EXPECT_NE(added.find("MagicNumberSize " + c.size), std::string::npos) << added;
    EXPECT_NE(added.find("line 12"), std::string::npos) << added;
  }
}

// A Type written "parent\child" is a sub-type: its Object is recorded on the parent as an (object,
// sub-type name) pair, and the check runs only when that parent was declared earlier.
TEST(TableParserTest, SubTypesAttachTheirChecksToAKnownParentOnly) {
  Parsed parsed;
  Parse(parsed, std::string(kHeader) +
                    "Type = word\nExtension = .doc\n"
                    "Type = word\\password\nObject = CPasswordWordDocLogic\n"
                    "Type = orphan\\child\nObject = CVBAWordDocLogic\n"
                    "Type = mp3\nObject = CMP3DetectionLogic\n");
  const CFileType* word = parsed.table.FindFileType(L"word");
  ASSERT_EQ(word->subTypeLogic.size(), 1u);
  EXPECT_EQ(word->subTypeLogic[0].first, L"CPasswordWordDocLogic");
  EXPECT_EQ(word->subTypeLogic[0].second, L"word\\password");
  // A sub-type's object does not make the parent a type with logic objects of its own.
  EXPECT_FALSE(word->hasLogicObjects);
  // The orphan keeps its record but its check runs nowhere.
  const CFileType* orphan = parsed.table.FindFileType(L"orphan\\child");
  ASSERT_NE(orphan, nullptr);
  EXPECT_TRUE(orphan->subTypeLogic.empty() && orphan->logicObjects.empty());
  // A plain type's object makes it a type with logic objects.
  ASSERT_EQ(parsed.table.LogicTypes().size(), 1u);
  EXPECT_EQ(parsed.table.LogicTypes()[0]->GetName(), L"mp3");
}

// Within one text, a later Extension line takes the extension from the earlier type, while that
// type keeps its other extensions.
TEST(TableParserTest, ALaterTextReplacesMapEntriesOfTheFirst) {
  Parsed parsed;
  Parse(parsed, std::string(kHeader) +
                    "Type = text\nDescription = Plain\nExtension = .txt\nExtension = .log\nMimeType = text/plain\n"
                    "Type = log\nExtension = .log\n");
  EXPECT_EQ(parsed.table.FindByExtension(L".log")->GetName(), L"log");  // the later type claims .log
  EXPECT_EQ(parsed.table.FindByExtension(L".txt")->GetName(), L"text");
  // A user file read into the same table: a new type and a redefinition.
  Parse(parsed,
        "[FileTypes]\nType = notes\nExtension = .txt\nGroup = images\n"
        "Type = text\nDescription = Replaced\nMimeType = text/plain\n");
  // The user file holds no group headings, yet "Group = images" takes effect, because the groups
  // from the first parse remain in the table.
  EXPECT_EQ(parsed.table.FindByExtension(L".txt")->GetName(), L"notes");
  EXPECT_EQ(parsed.table.FindFileType(L"text")->GetDescription(), L"Replaced");
  // The MIME map now leads to the redefined text record, so redefining a type also replaces its
  // entry in the MIME map.
  EXPECT_EQ(parsed.table.FindByMimeType(L"text/plain")->GetDescription(), L"Replaced");
  EXPECT_TRUE(parsed.table.FindGroup(L"images")->HasMember(L"notes"));
}

// A CR LF pair, a lone CR and a LF each end a line, and the empty lines between them are dropped,
// so "c\n\n\nd" yields c and d.
TEST(TableParserTest, LinesSplitAtCarriageReturnsAndLineFeedsWithoutEmptyOnes) {
  EXPECT_EQ(Lines("a\r\nb\rc\n\n\nd"), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
  // A single byte is widened to the character of the same number, so 0xE9 becomes U+00E9.
  EXPECT_EQ(Lines("caf\xe9"), std::vector<std::wstring>{L"caf\u00e9"});
  EXPECT_TRUE(Lines("").empty());
}

}  // namespace

namespace {

// The shipped table: every record complete and every engine ID mapped.
TEST(ShippedTableTest, ParsesWithoutLossAndHoldsTheNamedRows) {
  // The test depends on the AM_SOURCE_DIR environment variable and fails rather than skips when it
  // is not set.
  const char* source = std::getenv("AM_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream file(std::string(source) + "/resources/FerrinClassify_res/FILETYPES/206", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  Parsed parsed;
  Parse(parsed, text);
  size_t types = 0, groups = 0, decompositionGroups = 0;
  // Names maps each name to one classification entry; group entries are counted by whether they
  // are decomposition groups, and every other entry counts as a type.
  for (const auto& [name, entry] : parsed.table.Names()) {
    if (entry->GetKind() == CFileClassification::kTypeGroup) {
      (static_cast<const CTypeGroup*>(entry)->IsDecompositionGroup() ? decompositionGroups : groups)++;
      continue;
    }
    ++types;
    EXPECT_FALSE(static_cast<const CFileType*>(entry)->groupName.empty()) << "a type without a group";
    EXPECT_FALSE(entry->GetDescription().empty());
  }
  EXPECT_EQ(groups, 12u);
  EXPECT_EQ(decompositionGroups, 8u);
  EXPECT_EQ(types, 240u);
  // No magic number of the table was dropped.
  size_t rules = 0;
  // Counts every occurrence of "MagicNumberType" in the raw text, so any rule the parser dropped
  // shows up as a shortfall against MagicNumbers().
  for (size_t at = text.find("MagicNumberType"); at != std::string::npos; at = text.find("MagicNumberType", at + 1)) {
    ++rules;
  }
  EXPECT_EQ(parsed.table.MagicNumbers().size(), rules);
  // Each engine file ID listed here must be mapped to some type name by the shipped table.
  for (int32_t id : {1300, 1310, 1312, 1314, 1330, 1400, 1450, 1452, 1455, 1460, 1500, 1502, 1505,
                     1510, 1557, 1600, 1610, 1620, 1630, 1640, 1700, 1701, 1702, 1703, 1704, 1705,
                     1706, 1707, 1708, 1709, 1711, 1999, 1800, 1803, 1810, 1811, 1812}) {
    EXPECT_FALSE(parsed.table.FindFileIdType(id).empty()) << id;
  }
  EXPECT_EQ(parsed.table.FindFileIdType(1312), L"word");
  EXPECT_EQ(parsed.table.FindFileIdType(1455), L"excel");
  EXPECT_EQ(parsed.table.FindFileIdType(1557), L"pdf");
  EXPECT_EQ(parsed.table.FindFileIdType(1800), L"exe");
  EXPECT_EQ(parsed.table.FindFileIdType(1803), L"exe");
  EXPECT_NE(parsed.table.FindFileType(L"olefile"), nullptr);
  EXPECT_EQ(parsed.table.FindByCriticalExtension(L".wsf")->GetName(), L"WinScript");
  EXPECT_EQ(parsed.table.FindByCriticalExtension(L".wsh")->GetName(), L"WinScript");
  const CFileType* jpeg = parsed.table.FindFileType(L"jpeg");
  ASSERT_GE(jpeg->magicNumbers.size(), 2u);
  EXPECT_EQ(jpeg->magicNumbers[0]->GetKind(), CMagicNumber::kTwo);
  EXPECT_EQ(jpeg->magicNumbers[0]->Second().offset, 7u);
  const CFileType* tga = parsed.table.FindFileType(L"tga");
  ASSERT_EQ(tga->magicNumbers.size(), 1u);
  EXPECT_EQ(tga->magicNumbers[0]->GetKind(), CMagicNumber::kEnd);
  EXPECT_EQ(parsed.table.FindFileType(L"html")->secondaryTypes, (std::vector<std::wstring>{L"JScript", L"HtmlApp"}));
  for (const wchar_t* sub : {L"word", L"excel", L"pdf"}) {
    EXPECT_FALSE(parsed.table.FindFileType(sub)->subTypeLogic.empty()) << sub;
  }
  EXPECT_EQ(parsed.table.FindFileType(L"word")->subTypeLogic.size(), 2u);
  EXPECT_EQ(parsed.table.FindFileType(L"excel")->subTypeLogic.size(), 2u);
  // The exe record must claim every one of these extensions, so no later record in the shipped
  // table takes any of them away.
  for (const wchar_t* extension :
       {L".exe", L".dll", L".vxd", L".sys", L".cpl", L".scr", L".ocx", L".oca", L".com", L".drv", L".fon"}) {
    EXPECT_EQ(parsed.table.FindByExtension(extension)->GetName(), L"exe");
  }
}

}  // namespace
