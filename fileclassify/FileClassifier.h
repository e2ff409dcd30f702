// Classification of one file at a time against a file-type table: the engine's file ID, the compound
// document's class ID, critical extensions, magic numbers, content-logic checks and the extension, then the
// sub-type checks. Keeps the method of the last classification and the last result for IsKindOf. One object
// per thread; the table and the engine belong to the caller and must outlive the classifier.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "family/unpackcore/IFileDecompEngine.h"
#include "fileclassify/CClassifyLogicAbs.h"
#include "fileclassify/FileProbe.h"
#include "fileclassify/FileTypeTable.h"
#include "platform/win/WinTypes.h"

class FileClassifier {
 public:
  explicit FileClassifier(const FileTypeTable& table) : m_table(&table) {}

  // Classifies against another table from now on (which must outlive the classifier too).
  void SetTable(const FileTypeTable& table) {
    m_table = &table;
    m_classified = false;
  }

  void SetEngine(IFileDecompEngine* engine) { m_engine = engine; }

  // Makes the content checks the table names; CClassifyLogicAbs::Create unless replaced.
  typedef std::function<std::unique_ptr<CClassifyLogicAbs>(const std::wstring&, IFileDecompEngine*)> CheckFactory;
  void SetCheckFactory(CheckFactory factory) { m_checkFactory = std::move(factory); }

  // S_OK with the type name ("word\password" with sub-types), S_FALSE when no type matches, E_INVALIDARG when
  // the file's status cannot be read.
  HRESULT GetFileType(const std::wstring& file, std::wstring& type);
  // `typeText`: an extension without brackets, or "[type]", "[type\sub]", "[group]". S_OK / S_FALSE;
  // E_INVALIDARG when the file's status cannot be read.
  HRESULT IsKindOf(const std::wstring& typeText, const std::wstring& file);

  LONG GetMethod() const { return m_method; }
  void SetMethod(LONG method) { m_method = method; }

  // The engine's ID after the classifier's own re-check of kRecordData (see FileIds.h).
  static int32_t RemapFileId(int32_t fileId, const std::string& utf8Path);

 private:
  // Step by step; each returns the type found or null and sets the method when it finds one.
  bool EngineStep(FileProbe& probe, std::wstring& type);
  const CFileType* ClassIdStep(FileProbe& probe);
  const CFileType* MagicStep(FileProbe& probe, bool extensionFirst);
  const CFileType* LogicStep(FileProbe& probe);
  const CFileType* ExtensionStep(FileProbe& probe);
  // The sub-type suffixes ("\password") that match; method 8 when any does.
  std::wstring CheckSubTypes(const CFileType* type, FileProbe& probe, int32_t fileId, IFileDecompEngine* engine);
  // The last secondary type that matches, or `name`.
  std::wstring CheckSecondaryTypes(const CFileType* type, FileProbe& probe, int32_t fileId, const std::wstring& name);
  bool MagicMatches(const CMagicNumber& magic, FileProbe& probe);
  bool RunCheck(const std::wstring& object, FileProbe& probe, int32_t fileId, IFileDecompEngine* engine);
  void OpenStorage(FileProbe& probe);
  // The chain IsKindOf runs on a file not classified last.
  const CFileType* ShortChain(FileProbe& probe);
  void Remember(const std::wstring& file, const CFileType* type, const std::wstring& suffix);

  const FileTypeTable* m_table;
  IFileDecompEngine* m_engine = nullptr;
  CheckFactory m_checkFactory = &CClassifyLogicAbs::Create;
  LONG m_method = 0;
  bool m_classified = false;  // whether m_lastFile holds a classification
  std::wstring m_lastFile;
  const CFileType* m_lastType = nullptr;  // null when the last classification found nothing
  // The sub-type text found with it: kept here, not on the type, as the table is shared by every object.
  std::wstring m_lastSubType;
};
