// The file IDs the decomposition engine answers. The classifier's file-type table maps them to type names, so
// a number, once shipped, keeps its meaning.
#pragma once

#include <cstdint>

namespace unpackcore::FileId {

// Compound documents, told by stream names and class ID.
constexpr int32_t kWordDocument = 1300;              // Word 97-2003 (WordDocument stream)
constexpr int32_t kWordOpenXml = 1310;               // .docx
constexpr int32_t kWordMacroOpenXml = 1312;          // .docm
constexpr int32_t kWordTemplateOpenXml = 1314;       // .dotx
constexpr int32_t kOpenDocumentText = 1330;          // .odt
constexpr int32_t kExcelWorkbook = 1450;             // Excel 97-2003 (Workbook or Book stream)
constexpr int32_t kExcelOpenXml = 1452;              // .xlsx
constexpr int32_t kExcelMacroOpenXml = 1455;         // .xlsm
constexpr int32_t kOpenDocumentSheet = 1460;         // .ods
constexpr int32_t kPowerPoint = 1500;                // PowerPoint 97-2003 (PowerPoint Document stream)
constexpr int32_t kPowerPointOpenXml = 1502;         // .pptx
constexpr int32_t kPowerPointMacroOpenXml = 1505;    // .pptm
constexpr int32_t kOpenDocumentPresentation = 1510;  // .odp
constexpr int32_t kPdf = 1557;
constexpr int32_t kInstallerPackage = 1600;  // .msi
constexpr int32_t kOutlookMessage = 1610;    // .msg
constexpr int32_t kVisioDrawing = 1620;      // .vsd
constexpr int32_t kEncryptedOpenXml = 1630;  // password-protected .docx/.xlsx/.pptx (a compound file)
constexpr int32_t kEpub = 1640;
// Archives and compressed files, told by signature (ZIP by its directory).
constexpr int32_t kZip = 1700;
constexpr int32_t kJar = 1701;
constexpr int32_t kGzip = 1702;
constexpr int32_t kBzip2 = 1703;
constexpr int32_t kXz = 1704;
constexpr int32_t kSevenZip = 1705;
constexpr int32_t kRar = 1706;
constexpr int32_t kCabinet = 1707;
constexpr int32_t kTar = 1708;
constexpr int32_t kZstd = 1709;
// An ID the classifier re-checks: its table maps it and kUnknownData.
constexpr int32_t kRecordData = 1711;
constexpr int32_t kUnknownData = 1999;
// Programs.
constexpr int32_t kPeProgram = 1800;
constexpr int32_t kPeLibrary = 1803;
constexpr int32_t kElfProgram = 1810;
constexpr int32_t kElfLibrary = 1811;
constexpr int32_t kElfObject = 1812;
// Markup.
constexpr int32_t kHtml = 1400;

}  // namespace unpackcore::FileId
