// Reading the table's text from the resource bundle and the user file.
#include "fileclassify/FileTypeTableLoader.h"

#include <fstream>

#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/unpackcore/IFileDecompEngine.h"
#include "fileclassify/FileTypeTable.h"
#include "fileclassify/FileTypeTableParser.h"
#include "platform/resources/LibraryHandle.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/CodePage.h"
#include "platform/win/Utf8.h"

namespace {

constexpr int kTableResourceId = 206;

// The size from SizeofResource bounds the split, so the resource text needs no terminator.
bool ReadResource(HMODULE module, std::vector<std::wstring>& lines) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kTableResourceId), L"FILETYPES");
  if (resource == nullptr) return false;
  const DWORD size = SizeofResource(module, resource);
  const void* data = LockResource(LoadResource(module, resource));
  if (data == nullptr || size == 0) return false;
  lines = FileTypeTableLoader::SplitLines(static_cast<const char*>(data), size);
  return !lines.empty();
}

}  // namespace

std::vector<std::wstring> FileTypeTableLoader::SplitLines(const char* text, size_t length) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  // i runs up to length inclusive so a last line without a line end is still kept. A CR LF pair
  // leaves an empty piece between them, which i > start drops: "a\r\nb" yields "a" then "b".
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '\r' || text[i] == '\n') {
      if (i > start) lines.push_back(amwin::NarrowToWide(std::string_view(text + start, i - start), CP_ACP));
      start = i + 1;
    }
  }
  return lines;
}

bool FileTypeTableLoader::ReadBuiltInTable(std::vector<std::wstring>& lines) {
  amres::LibraryHandle bundle(LoadLibraryW(QELRegistry::getResourceOnlyDLLPath(L"\\FerrinClassify_res.dll").c_str()));
  // The fallback is tried only when the bundle cannot be loaded; a bundle that loads but lacks the
  // resource gives false.
  if (bundle) return ReadResource(bundle.Get(), lines);
  // The deliverable's own module, which always has its bundle.
  return ReadResource(GetModuleHandleW(L"FerrinClassify.dll"), lines);
}

bool FileTypeTableLoader::ReadUserFile(const std::string& path, std::vector<std::wstring>& lines) {
  try {
    // Binary mode keeps CR, so it is stripped by hand; lines are appended to what the vector
    // holds, and empty lines are kept for the parser to skip.
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string line;
    while (std::getline(file, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(amwin::NarrowToWide(line, CP_ACP));
    }
    // Reaching end of file sets eofbit and failbit, which still count as success; only badbit
    // means a read error.
    return !file.bad();
  } catch (const std::exception&) {
    Tracer::TraceError(L"An error occurred whilst reading the file %s\n", amwin::FromUtf8(path).c_str());
    return false;
  }
}

void LoadClassifierTable(FileTypeTable& table, IFileDecompEngine* engine, const std::string& userFile,
                         bool& builtInLoaded) {
  // The sink registers each record's file IDs as the record ends; a null engine leaves
  // registration out.
  FileTypeTableParser parser(table, [engine](int32_t fileId, const std::wstring& extension) {
    if (engine != nullptr) engine->RegisterCommonExtension(fileId, extension.c_str());
  });
  std::vector<std::wstring> lines;
  builtInLoaded = FileTypeTableLoader::ReadBuiltInTable(lines);
  if (!builtInLoaded) return;
  parser.Parse(lines);
  // Cleared because ReadUserFile appends. One parser reads both texts, so user entries replace
  // built-in ones with the same key.
  lines.clear();
  if (FileTypeTableLoader::ReadUserFile(userFile, lines)) parser.Parse(lines);
}

void RegisterFileIds(const FileTypeTable& table, IFileDecompEngine* engine) {
  for (const auto& [name, entry] : table.Names()) {
    if (entry->GetKind() != CFileClassification::kFileType) continue;
    const auto* type = static_cast<const CFileType*>(entry);
    // engine is used without a null check, so callers must pass a valid one.
    for (int32_t id : type->fileIds) engine->RegisterCommonExtension(id, type->commonExtension.c_str());
  }
}
