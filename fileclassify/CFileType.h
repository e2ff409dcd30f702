// One file type of the table: its descriptive texts, rules and content checks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fileclassify/CFileClassification.h"
#include "fileclassify/CMagicNumber.h"

class CFileType : public CFileClassification {
 public:
  explicit CFileType(std::wstring name) : CFileClassification(kFileType, std::move(name)) {}

  std::wstring commonExtension;
  std::wstring extensionList;  // each extension followed by "; "
  std::wstring groupName;
  std::wstring decompositionGroupName;
  std::wstring toolTip;
  std::vector<std::unique_ptr<CMagicNumber>> magicNumbers;  // table order
  std::vector<int32_t> fileIds;
  bool hasClsid = false;
  bool hasMimeType = false;
  bool hasMagicNumbers = false;
  bool hasLogicObjects = false;
  std::vector<std::wstring> logicObjects;  // the type's own checks
  // Checks of its sub-types: object name and the sub-type's full name ("word\password").
  std::vector<std::pair<std::wstring, std::wstring>> subTypeLogic;
  std::vector<std::wstring> secondaryTypes;
};
