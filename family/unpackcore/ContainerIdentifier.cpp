// Compound-file and ZIP identification over libgsf.
#include "family/unpackcore/ContainerIdentifier.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-input-stdio.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "family/unpackcore/FileIds.h"
#include "platform/com/CompoundFileCheck.h"
#include "platform/com/GsfInit.h"
#include "platform/com/GsfRef.h"
#include "platform/win/Utf8.h"

namespace unpackcore {

namespace {

using amcom::GsfRef;

// The cap on how much of a ZIP member is read. A content type that lies beyond the first 64 KiB of
// [Content_Types].xml is not found.
constexpr size_t kLongestMember = 64 * 1024;
constexpr unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The installer database's class ID {000C1084-0000-0000-C000-000000000046}, as stored.
constexpr unsigned char kInstallerClsid[16] = {0x84, 0x10, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// InitGsf is called before every open. gsf_input_stdio_new gives null when the file cannot be
// opened, and every caller checks for that.
GsfRef<GsfInput> OpenInput(const std::string& path) {
  amcom::InitGsf();
  return GsfRef<GsfInput>(gsf_input_stdio_new(path.c_str(), nullptr));
}

// A member's first bytes as text, at most kLongestMember.
std::string ReadMember(GsfInput* member) {
  // Members larger than kLongestMember are read only up to the cap.
  const size_t size = static_cast<size_t>(std::min<gsf_off_t>(gsf_input_size(member), kLongestMember));
  std::string text(size, '\0');
  // A failed read gives an empty string, which matches no rule.
  if (size > 0 && gsf_input_read(member, size, reinterpret_cast<guint8*>(text.data())) == nullptr) return std::string();
  return text;
}

// Looks only at the directory's direct children and compares names with ASCII case folding, so
// "workbook" matches "Workbook".
bool HasChild(GsfInfile* dir, const char* name) {
  const int count = gsf_infile_num_children(dir);
  for (int i = 0; i < count; ++i) {
    const char* child = gsf_infile_name_by_index(dir, i);
    if (child != nullptr && g_ascii_strcasecmp(child, name) == 0) return true;
  }
  return false;
}

struct ContentRule {
  const char* contentType;
  int32_t fileId;
};

// Macro-enabled forms first: their names contain the plain ones' words.
const ContentRule kOpenXmlRules[] = {
    {"application/vnd.ms-word.document.macroEnabled.main+xml", FileId::kWordMacroOpenXml},
    {"application/vnd.ms-word.template.macroEnabledTemplate.main+xml", FileId::kWordMacroOpenXml},
    {"wordprocessingml.document.main+xml", FileId::kWordOpenXml},
    {"wordprocessingml.template.main+xml", FileId::kWordTemplateOpenXml},
    {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", FileId::kExcelMacroOpenXml},
    {"spreadsheetml.sheet.main+xml", FileId::kExcelOpenXml},
    {"application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml", FileId::kPowerPointMacroOpenXml},
    {"presentationml.presentation.main+xml", FileId::kPowerPointOpenXml},
};

// Matching is by substring, so a mimetype member that ends in a newline or other trailing bytes
// still matches.
const ContentRule kMimetypeRules[] = {
    {"application/vnd.oasis.opendocument.text", FileId::kOpenDocumentText},
    {"application/vnd.oasis.opendocument.spreadsheet", FileId::kOpenDocumentSheet},
    {"application/vnd.oasis.opendocument.presentation", FileId::kOpenDocumentPresentation},
    {"application/epub+zip", FileId::kEpub},
};

// The first rule in array order that the text contains wins, which is why the macro-enabled forms
// come first. On no match, fileId is left unchanged.
template <size_t N>
bool MatchRule(const std::string& text, const ContentRule (&rules)[N], int32_t& fileId) {
  for (const ContentRule& rule : rules) {
    if (text.find(rule.contentType) != std::string::npos) {
      fileId = rule.fileId;
      return true;
    }
  }
  return false;
}

// Checks in order: OOXML content types, then the ODF/EPUB mimetype member, then the bare presence
// of META-INF/MANIFEST.MF, which marks a JAR.
bool IdentifyPackage(GsfInfile* zip, int32_t& fileId) {
  GsfRef<GsfInput> types(gsf_infile_child_by_name(zip, "[Content_Types].xml"));
  if (types && MatchRule(ReadMember(types.get()), kOpenXmlRules, fileId)) return true;
  GsfRef<GsfInput> mimetype(gsf_infile_child_by_name(zip, "mimetype"));
  if (mimetype && MatchRule(ReadMember(mimetype.get()), kMimetypeRules, fileId)) return true;
  GsfRef<GsfInput> manifest(gsf_infile_child_by_vname(zip, "META-INF", "MANIFEST.MF", nullptr));
  if (manifest) {
    fileId = FileId::kJar;
    return true;
  }
  return false;
}

// Returns the extension with its dot, lowercased: "/x/App.JAR" gives ".jar". Only '/' counts as a
// separator, and "/a.b/file" gives an empty string because the dot lies before the last slash.
std::wstring ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::wstring();
  std::wstring extension = amwin::FromUtf8(path.substr(dot));
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension;
}

}  // namespace

bool IdentifyCompoundFile(const FileHead& file, int32_t& fileId) {
  // The signature check is made before CompoundFileIsSound, and both run before libgsf parses the
  // file.
  if (!file.HasAt(0, kCompoundSignature, sizeof(kCompoundSignature))) return false;
  if (!amcom::CompoundFileIsSound(file.Path())) return false;
  GsfRef<GsfInput> input = OpenInput(file.Path());
  if (!input) return false;
  GsfRef<GsfInfile> root(gsf_infile_msole_new(input.get(), nullptr));
  if (!root) return false;
  guint8 clsid[16] = {};
  gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(root.get()), clsid);
  // The root class ID is checked first. After that the chain tests stream names in a fixed order
  // and the first match wins, so a file with both EncryptionInfo and EncryptedPackage counts as
  // encrypted OOXML even if it also has other known streams.
  if (std::memcmp(clsid, kInstallerClsid, sizeof(clsid)) == 0) {
    fileId = FileId::kInstallerPackage;
  } else if (HasChild(root.get(), "EncryptionInfo") && HasChild(root.get(), "EncryptedPackage")) {
    fileId = FileId::kEncryptedOpenXml;
  } else if (HasChild(root.get(), "WordDocument")) {
    fileId = FileId::kWordDocument;
  } else if (HasChild(root.get(), "Workbook") || HasChild(root.get(), "Book")) {
    fileId = FileId::kExcelWorkbook;
  } else if (HasChild(root.get(), "PowerPoint Document")) {
    fileId = FileId::kPowerPoint;
  } else if (HasChild(root.get(), "__properties_version1.0")) {
    fileId = FileId::kOutlookMessage;
  } else if (HasChild(root.get(), "VisioDocument")) {
    fileId = FileId::kVisioDrawing;
  } else {
    // No known stream means no identification, and fileId keeps its old value.
    return false;
  }
  return true;
}

bool IdentifyZip(const FileHead& file, const std::map<std::wstring, int32_t>& extensionIds, int32_t& fileId) {
  // Accepts a local-header start or an end-of-central-directory start. The latter is how an empty
  // archive begins.
  if (!file.HasAt(0, "PK\x03\x04", 4) && !file.HasAt(0, "PK\x05\x06", 4)) return false;
  GsfRef<GsfInput> input = OpenInput(file.Path());
  GsfRef<GsfInfile> zip(input ? gsf_infile_zip_new(input.get(), nullptr) : nullptr);
  // If libgsf cannot open the archive, the file is still reported as a plain ZIP.
  if (zip && IdentifyPackage(zip.get(), fileId)) return true;
  fileId = FileId::kZip;
  // The extension map can only promote a plain ZIP to a JAR; any other id it maps to is ignored.
  auto named = extensionIds.find(ExtensionOf(file.Path()));
  if (named != extensionIds.end() && named->second == FileId::kJar) fileId = FileId::kJar;
  return true;
}

bool IsEncryptedZip(const FileHead& file) {
  // General-purpose flag bit 0 of the first local header.
  return file.HasAt(0, "PK\x03\x04", 4) && file.Length() > 6 && (file.Data()[6] & 0x01) != 0;
}

}  // namespace unpackcore
