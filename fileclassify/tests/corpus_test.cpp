// The classifier on files made by real tools: images by Pillow, archives by zip, 7z, tar, gcab and the
// compressors, an ELF program by g++, compound files by gsf createole (made here), and the committed files of
// LibreOffice, qpdf and mingw-w64 (fixtures/make_fixtures.py). Each file has its expected type and method with
// and without the engine; olefile confirms what the compound files hold; libmagic agrees with each type's group
// except where listed; eight threads with an object each classify the corpus at once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fileclassify/tests/ClassifierFixture.h"
#include "tests/harness/TempFolder.h"

namespace {

using namespace classifytest;
using amcom::BstrPtr;

// One corpus file and its two expected outcomes: the type string and method the classifier reports
// with the engine in use, and the pair it reports with the engine switched off. The name is
// relative to the suite's temporary folder.
struct CorpusFile {
  const char* name;
  const wchar_t* withEngine;
  // The method that Classifier::Type writes through its out parameter when the engine is on. It is
  // compared exactly, like the type.
  LONG engineMethod;
  const wchar_t* withoutEngine;
  // The method reported without the engine. LibmagicAgreesWithEachTypesGroup also reads it: the
  // without-engine type is group-checked only when this is kClassifyMagicNumber.
  LONG tableMethod;
};

// Each name is opened in the suite's folder, so it must be produced there: by make_corpus.py,
// copied from the fixtures folder, or made as a renamed copy in SetUpTestSuite. With 42 entries,
// the thread test expects 8 * 3 * 42 = 1008 classifications.
const CorpusFile kCorpus[] = {
    {"photo_jfif.jpg", L"jpeg", kClassifyMagicNumber, L"jpeg", kClassifyMagicNumber},
    {"photo_exif.jpg", L"jpeg", kClassifyMagicNumber, L"jpeg", kClassifyMagicNumber},
    {"image.png", L"png", kClassifyMagicNumber, L"png", kClassifyMagicNumber},
    {"image.gif", L"gif", kClassifyMagicNumber, L"gif", kClassifyMagicNumber},
    {"image.bmp", L"bmp", kClassifyMagicNumber, L"bmp", kClassifyMagicNumber},
    {"image.tif", L"tiff", kClassifyMagicNumber, L"tiff", kClassifyMagicNumber},
    {"image.webp", L"webp", kClassifyMagicNumber, L"webp", kClassifyMagicNumber},
    {"image.tga", L"tga", kClassifyMagicNumber, L"tga", kClassifyMagicNumber},
    {"archive.zip", L"zip", kClassifyEngine, L"zip", kClassifyMagicNumber},
    {"locked.zip", L"zip", kClassifyEngine, L"zip", kClassifyMagicNumber},
    {"archive.7z", L"7z", kClassifyEngine, L"7z", kClassifyMagicNumber},
    {"text.gz", L"gzip", kClassifyEngine, L"gzip", kClassifyMagicNumber},
    {"text.bz2", L"bzip2", kClassifyEngine, L"bzip2", kClassifyMagicNumber},
    {"text.xz", L"xz", kClassifyEngine, L"xz", kClassifyMagicNumber},
    {"archive.tar", L"tar", kClassifyEngine, L"tar", kClassifyMagicNumber},
    {"archive.cab", L"cab", kClassifyEngine, L"cab", kClassifyMagicNumber},
    {"hello", L"elf", kClassifyEngine, L"elf", kClassifyMagicNumber},
    {"libhello.so", L"elf", kClassifyEngine, L"elf", kClassifyMagicNumber},
    {"hello.o", L"elf", kClassifyEngine, L"elf", kClassifyMagicNumber},
    {"page.hta", L"HtmlApp", kClassifyEngine, L"HtmlApp", kClassifyExtension},
    {"script.html", L"JScript", kClassifyEngine, L"html", kClassifyExtension},
    {"job.wsf", L"WinScript", kClassifyExtension, L"WinScript", kClassifyExtension},
    {"vba.doc", L"word\\VBAScript", kClassifyContentLogic, L"word\\VBAScript", kClassifyContentLogic},
    {"vba.xls", L"excel\\VBAScript", kClassifyContentLogic, L"excel\\VBAScript", kClassifyContentLogic},
    {"plain.doc", L"word", kClassifyEngine, L"word", kClassifyClassId},
    {"locked.doc", L"word\\password", kClassifyContentLogic, L"word\\password", kClassifyContentLogic},
    {"plain.xls", L"excel", kClassifyEngine, L"excel", kClassifyClassId},
    {"locked.xls", L"excel\\password", kClassifyContentLogic, L"excel\\password", kClassifyContentLogic},
    {"plain.ppt", L"powerpoint", kClassifyEngine, L"powerpoint", kClassifyClassId},
    // Without the engine a package is the ZIP file it is made of.
    {"plain.docx", L"word", kClassifyEngine, L"zip", kClassifyMagicNumber},
    {"macro.docm", L"word\\VBAScript", kClassifyContentLogic, L"zip", kClassifyMagicNumber},
    {"plain.xlsx", L"excel", kClassifyEngine, L"zip", kClassifyMagicNumber},
    {"macro.xlsm", L"excel\\VBAScript", kClassifyContentLogic, L"zip", kClassifyMagicNumber},
    // The engine's macro-enabled IDs count only for files named so.
    {"macro_renamed.doc", L"word", kClassifyEngine, L"zip", kClassifyMagicNumber},
    {"macro_renamed.xlsx", L"excel", kClassifyEngine, L"zip", kClassifyMagicNumber},
    {"plain.odt", L"opendocument-text", kClassifyEngine, L"zip", kClassifyMagicNumber},
    {"plain.pdf", L"pdf", kClassifyEngine, L"pdf", kClassifyMagicNumber},
    // Only the engine can tell an encrypted PDF.
    {"locked.pdf", L"pdf\\password", kClassifyContentLogic, L"pdf", kClassifyMagicNumber},
    {"hello.exe", L"exe", kClassifyEngine, L"exe", kClassifyMagicNumber},
    {"hello.dll", L"exe", kClassifyEngine, L"exe", kClassifyMagicNumber},
    // Without the engine the extension's own type is asked first: .jpg names a type with magic numbers, none
    // match, and the extension decides.
    {"hello.jpg", L"exe", kClassifyEngine, L"jpeg", kClassifyExtension},
    {"image_png.jpg", L"jpeg", kClassifyExtension, L"jpeg", kClassifyExtension},
};

// libmagic's media type, by prefix, to the table group it belongs in.
const std::pair<const char*, const char*> kMediaGroups[] = {
    {"image/", "images"},
    {"application/zip", "archives"},
    {"application/x-7z", "archives"},
    {"application/gzip", "archives"},
    {"application/x-bzip2", "archives"},
    {"application/x-xz", "archives"},
    {"application/x-tar", "archives"},
    {"application/vnd.ms-cab", "archives"},
    {"application/x-pie-executable", "executables"},
    {"application/x-executable", "executables"},
    {"application/x-sharedlib", "executables"},
    {"application/x-object", "executables"},
    {"application/vnd.microsoft.portable-executable", "executables"},
    {"application/msword", "documents"},
    {"application/vnd.ms-", "documents"},
    {"application/vnd.openxmlformats", "documents"},
    {"application/vnd.oasis.opendocument", "documents"},
    {"application/pdf", "documents"},
    {"text/html", "web-files"},
};

// Where libmagic and the table group a file differently, and why.
const std::map<std::string, std::string> kMediaExceptions = {
    {"job.wsf", "libmagic sees the <script> element as HTML; the table types Windows Script files by extension"},
};

// Where the table's magic numbers alone group a file otherwise than libmagic, and why.
const std::map<std::string, std::string> kMagicSideExceptions = {
    {"plain.docx", "a package is the ZIP file it is made of until the engine looks inside"},
    {"macro.docm", "a package is the ZIP file it is made of until the engine looks inside"},
    {"plain.xlsx", "a package is the ZIP file it is made of until the engine looks inside"},
    {"macro.xlsm", "a package is the ZIP file it is made of until the engine looks inside"},
    {"macro_renamed.doc", "a package is the ZIP file it is made of until the engine looks inside"},
    {"macro_renamed.xlsx", "a package is the ZIP file it is made of until the engine looks inside"},
    {"plain.odt", "a package is the ZIP file it is made of until the engine looks inside"},
};

// Every test shares one corpus folder built once per suite. Each test gets its own COM
// initialization and leaves the engine switched on for the next.
class CorpusTest : public ::testing::Test {
 protected:
  // The generator must succeed within 120 seconds, and its output is shown on failure. A failed
  // ASSERT here returns early and leaves the folder incomplete.
  static void SetUpTestSuite() {
    s_folder = new harness::TempFolder("classify_corpus");
    const std::string out = s_folder->Path();
    harness::SpawnOptions options;
    options.argv = {"/usr/bin/python3", std::string(SOURCE_TESTS_DIR) + "/make_corpus.py", out};
    std::string output;
    ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(120)), 0) << output;
    // The filter keeps the generator script out of the corpus and copies every other committed
    // fixture under its own name. copy_file with default options throws if the target exists, so a
    // fixture sharing a generated name aborts setup.
    for (const auto& entry : fs::directory_iterator(FIXTURES_DIR)) {
      if (entry.path().extension() != ".py") fs::copy_file(entry.path(), out + "/" + entry.path().filename().string());
    }
    // These copies make content and extension disagree (an executable named .jpg, a PNG named
    // .jpg, macro packages named .doc and .xlsx). They need make_corpus.py's output, so they come
    // after it.
    fs::copy_file(out + "/hello.exe", out + "/hello.jpg");
    fs::copy_file(out + "/image.png", out + "/image_png.jpg");
    fs::copy_file(out + "/macro.docm", out + "/macro_renamed.doc");
    fs::copy_file(out + "/macro.xlsm", out + "/macro_renamed.xlsx");
  }
  // Runs once after the last test. The pointer is reset so that PathOf cannot reach a freed
  // folder.
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  // Each test initializes COM on its own thread before creating any Classifier. An error result
  // fails the test there.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    CoUninitialize();
    // EachFileHasItsTypeAndMethod ends its loop with the engine switched off. Without this reset,
    // later tests would classify without the engine and expect the wrong results.
    Installation::Get().UseEngine(true);
  }

  // Joins with '/' and does not check that the file exists.
  static std::string PathOf(const char* name) { return s_folder->Path() + "/" + name; }

  static harness::TempFolder* s_folder;
};

harness::TempFolder* CorpusTest::s_folder = nullptr;

// Builds a new Classifier after each switch so that each pass sees the chosen engine setting.
// Initialize must return S_OK with the engine and S_FALSE without it.
TEST_F(CorpusTest, EachFileHasItsTypeAndMethod) {
  for (bool engine : {true, false}) {
    Installation::Get().UseEngine(engine);
    Classifier classifier;
    ASSERT_EQ(classifier.Create(), S_OK);
    EXPECT_EQ(classifier.main->Initialize(), engine ? S_OK : S_FALSE);
    for (const CorpusFile& file : kCorpus) {
      SCOPED_TRACE(std::string(file.name) + (engine ? " with engine" : " without engine"));
      // Starts at -1 so that an out parameter the call leaves unwritten is reported with that
      // value.
      LONG method = -1;
      EXPECT_EQ(classifier.Type(PathOf(file.name), &method), engine ? file.withEngine : file.withoutEngine);
      EXPECT_EQ(method, engine ? file.engineMethod : file.tableMethod);
    }
  }
}

// libmagic's group of a file: the table group its media type belongs in.
std::string LibmagicGroup(const std::string& path, std::string& media) {
  // With -b and --mime-type, file(1) prints only the media type. Only the first line is kept.
  harness::SpawnOptions options;
  options.argv = {"/usr/bin/file", "-b", "--mime-type", path};
  media.clear();
  // A failing run is recorded, but the loop still goes on with whatever output there was.
  EXPECT_EQ(harness::RunProgram(options, media, std::chrono::seconds(30)), 0);
  // With no newline, find returns npos and substr(0, npos) keeps the whole string.
  media = media.substr(0, media.find('\n'));
  for (const auto& [prefix, group] : kMediaGroups) {
    // rfind(prefix, 0) == 0 is a starts-with test, and the first matching prefix wins. For
    // example, "application/vnd.ms-cab-compressed" matches the cab entry and groups as archives
    // before the broader "application/vnd.ms-" entry. "application/vnd.ms-excel" skips the cab
    // entry and lands in documents.
    if (media.rfind(prefix, 0) == 0) return group;
  }
  // An unknown media type yields the empty group, so the table must give no group either.
  return std::string();
}

// Exceptions are checked inversely: a listed file that starts to agree fails. This keeps both
// exception maps limited to real disagreements.
TEST_F(CorpusTest, LibmagicAgreesWithEachTypesGroup) {
  Classifier classifier;
  ASSERT_EQ(classifier.Create(), S_OK);
  // The result is not checked; the engine is on because TearDown restores it.
  classifier.main->Initialize();
  // Narrows the group's wide string by truncating each character, which keeps ASCII group names
  // intact.
  const auto groupOf = [&classifier](const wchar_t* type) {
    BstrPtr group;
    classifier.details->GetTypeGroup(BstrPtr(type).get(), group.out());
    const std::wstring wide = group.str();
    return std::string(wide.begin(), wide.end());
  };
  for (const CorpusFile& file : kCorpus) {
    SCOPED_TRACE(file.name);
    std::string media;
    const std::string expected = LibmagicGroup(PathOf(file.name), media);
    const std::string ours = groupOf(file.withEngine);
    if (kMediaExceptions.count(file.name) != 0) {
      EXPECT_NE(ours, expected) << "listed as an exception but agrees: " << media;
    } else {
      EXPECT_EQ(ours, expected) << "libmagic says " << media;
    }
    // The magic-number side on its own: what the table's numbers typed without the engine.
    if (file.tableMethod != kClassifyMagicNumber) continue;
    const std::string byMagic = groupOf(file.withoutEngine);
    if (kMagicSideExceptions.count(file.name) != 0) {
      EXPECT_NE(byMagic, expected) << "listed as an exception but agrees: " << media;
    } else {
      EXPECT_EQ(byMagic, expected) << "without the engine; libmagic says " << media;
    }
  }
}

// The engine itself, loaded as the classifier loads it: its IDs and the encrypted state.
TEST_F(CorpusTest, TheEngineTellsIdsAndEncryptedDocuments) {
  // Bypasses the classifier and resolves the two factory symbols by name. RTLD_NOW makes
  // unresolved symbols fail at load rather than on first call.
  void* library = dlopen(UNPACKCORE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateFileDecompEngineFn>(dlsym(library, "CreateFileDecompEngine"));
  auto destroy = reinterpret_cast<DestroyFileDecompEngineFn>(dlsym(library, "DestroyFileDecompEngine"));
  ASSERT_TRUE(create != nullptr && destroy != nullptr);
  IFileDecompEngine* engine = create();
  ASSERT_NE(engine, nullptr);
  struct Case {
    const char* name;
    int32_t id;  // 0: none
    int32_t state;
  };
  // An id of 0 means GetFileID must return false and leave id untouched. The state is compared as
  // the raw value GetFileState returns.
  const Case cases[] = {
      {"plain.doc", 1300, 0},   {"locked.doc", 1300, 0},  {"plain.xls", 1450, 0},   {"plain.ppt", 1500, 0},
      {"plain.docx", 1310, 0},  {"macro.docm", 1312, 0},  {"plain.xlsx", 1452, 0},  {"macro.xlsm", 1455, 0},
      {"plain.odt", 1330, 0},   {"plain.pdf", 1557, 0},   {"locked.pdf", 1557, 11}, {"archive.zip", 1700, 0},
      {"locked.zip", 1700, 11}, {"text.gz", 1702, 0},     {"text.bz2", 1703, 0},    {"text.xz", 1704, 0},
      {"archive.7z", 1705, 0},  {"archive.cab", 1707, 0}, {"archive.tar", 1708, 0}, {"hello.exe", 1800, 0},
      {"hello.dll", 1803, 0},   {"hello", 1810, 0},       {"libhello.so", 1811, 0}, {"hello.o", 1812, 0},
      {"script.html", 1400, 0}, {"image.png", 0, 0},      {"job.wsf", 0, 0},        {"vba.doc", 1300, 0},
  };
  for (const Case& c : cases) {
    // Reset on each pass so that a false return reads as 0 rather than the previous file's id.
    int32_t id = 0;
    EXPECT_EQ(engine->GetFileID(PathOf(c.name).c_str(), &id), c.id != 0) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(engine->GetFileState(PathOf(c.name).c_str()), c.state) << c.name;
  }
  int32_t id = 0;
  // Both a path that does not exist and a directory must return false.
  EXPECT_FALSE(engine->GetFileID((s_folder->Path() + "/missing").c_str(), &id));
  EXPECT_FALSE(engine->GetFileID(s_folder->Path().c_str(), &id));  // a folder
  // The engine is destroyed before dlclose, because its code lives in the library being unmapped.
  EXPECT_TRUE(destroy(engine));
  dlclose(library);
}

// A single Python process reads all seven compound files. Each output line holds the base name,
// the root CLSID, and the sorted entry paths joined with '/' and separated by spaces.
TEST_F(CorpusTest, OlefileConfirmsClassIdsAndElements) {
  const char* script =
      "import olefile, sys\n"
      "for name in sys.argv[1:]:\n"
      "    ole = olefile.OleFileIO(name)\n"
      "    print(name.rsplit('/', 1)[1], ole.root.clsid, ' '.join(sorted('/'.join(e) for e in ole.listdir(True, "
      "True))))\n";
  harness::SpawnOptions options;
  options.argv = {"/usr/bin/python3", "-c", script};
  for (const char* name : {"plain.doc", "locked.doc", "plain.xls", "locked.xls", "plain.ppt", "vba.doc", "vba.xls"}) {
    options.argv.push_back(PathOf(name));
  }
  std::string output;
  ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(60)), 0) << output;
  std::map<std::string, std::string> seen;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) seen[line.substr(0, line.find(' '))] = line;
  // Each part must appear as a substring of that file's line. A leading space anchors an entry to
  // the root, so it cannot match the tail of a deeper path. " Macros " also needs a following
  // space, so a longer name or the final entry would not match.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"plain.doc", {"00020906-0000-0000-C000-000000000046", " WordDocument"}},
      {"locked.doc", {"00020906-0000-0000-C000-000000000046", " WordDocument"}},
      {"plain.xls", {"00020810-0000-0000-C000-000000000046", " Workbook"}},
      {"locked.xls", {"00020810-0000-0000-C000-000000000046", " Workbook"}},
      {"plain.ppt", {"64818D10-4F9B-11CF-86EA-00AA00B929E8", "PowerPoint Document"}},
      {"vba.doc", {" Macros ", "Macros/VBA/dir", " WordDocument"}},
      {"vba.xls", {" _VBA_PROJECT_CUR ", "_VBA_PROJECT_CUR/PROJECT", " Workbook"}},
  };
  for (const auto& [name, parts] : expected) {
    // operator[] yields an empty line for a file with no output, so every part fails and the empty
    // line is printed.
    for (const std::string& part : parts) EXPECT_NE(seen[name].find(part), std::string::npos) << seen[name];
  }
}

// Each thread owns its COM initialization and Classifier and classifies the corpus three times
// with the engine on. The shared atomic counters are the only state, and both are read only after
// every join.
TEST_F(CorpusTest, EightThreadsWithAnObjectEachClassifyTheCorpusAtOnce) {
  std::atomic<int> wrong{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&wrong, &done] {
      CoInitialize(nullptr);
      {
        Classifier classifier;
        if (classifier.Create() == S_OK && classifier.main->Initialize() == S_OK) {
          for (int round = 0; round < 3; ++round) {
            for (const CorpusFile& file : kCorpus) {
              LONG method = -1;
              if (classifier.Type(PathOf(file.name), &method) != file.withEngine || method != file.engineMethod) {
                ++wrong;
              }
              ++done;
            }
          }
        } else {
          // A failed Create or Initialize counts one wrong result and no done, so the done total
          // also falls short.
          ++wrong;
        }
      }
      CoUninitialize();
    });
  }
  // Joining first ensures every increment is visible before the totals are checked.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(done.load(), 8 * 3 * static_cast<int>(std::size(kCorpus)));
}

}  // namespace
