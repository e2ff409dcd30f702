// Classifies arbitrary bytes: the first byte chooses the file's extension (so the extension-led paths run), the
// rest is the file. The table is the shipped one and the engine runs in process.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "family/unpackcore/FileDecompEngine.h"
#include "fileclassify/FileClassifier.h"
#include "fileclassify/FileTypeTableLoader.h"
#include "fileclassify/FileTypeTableParser.h"
#include "platform/win/Utf8.h"

namespace {

// Sixteen entries, indexed by data[0] % 16: a first byte of 0x13 gives 19 % 16 = 3, so ".jpg". The
// empty entry yields a file with no extension.
const char* const kExtensions[] = {"",     ".doc", ".xls",  ".jpg",  ".html", ".zip", ".pdf", ".tga",
                                   ".exe", ".hta", ".docm", ".xlsm", ".swf",  ".rec", ".wsf", ".txt"};

struct Setup {
  FileTypeTable table;
  unpackcore::FileDecompEngine engine;
  FileClassifier classifier{table};
  std::string folder;

  Setup() {
    std::ifstream file(TABLE_FILE, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The callback hands each extension the parser reads to the engine, so the engine knows the
    // table's extensions once parsing is done.
    FileTypeTableParser parser(table, [this](int32_t id, const std::wstring& extension) {
      engine.RegisterCommonExtension(id, extension.c_str());
    });
    parser.Parse(FileTypeTableLoader::SplitLines(text.data(), text.size()));
    classifier.SetEngine(&engine);
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // literal.
    char pattern[] = "/tmp/fuzz-classify-XXXXXX";
    folder = mkdtemp(pattern);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input only, so the table is parsed once per process.
  static Setup setup;
  // An empty input has no first byte to pick the extension.
  if (size == 0) return 0;
  const std::string path = setup.folder + "/input" + kExtensions[data[0] % std::size(kExtensions)];
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  const std::wstring wide = amwin::FromUtf8(path);
  std::wstring type;
  setup.classifier.GetFileType(wide, type);
  setup.classifier.IsKindOf(L"[word\\password]", wide);
  setup.classifier.IsKindOf(L"[images]", L"/nonexistent");
  // Every input reuses the name "input" plus an extension, so removing it keeps the folder from
  // filling up.
  std::remove(path.c_str());
  return 0;
}
