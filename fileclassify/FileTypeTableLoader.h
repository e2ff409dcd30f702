// Where the table's text comes from: the resource FILETYPES/206 of the deliverable's resource bundle (falling
// back to the deliverable's own module), and the optional user file beside the classifier module. Text is
// Windows-1252 (the ANSI code page); lines end with CR, LF or both.
#pragma once

#include <string>
#include <vector>

class FileTypeTableLoader {
 public:
  // The built-in table's lines, empty lines dropped; false when the resource is missing or empty.
  static bool ReadBuiltInTable(std::vector<std::wstring>& lines);
  // The user file's lines; false when the file cannot be opened or read.
  static bool ReadUserFile(const std::string& path, std::vector<std::wstring>& lines);
  // Splits text at CR and LF, dropping empty lines, and converts each from the ANSI code page.
  static std::vector<std::wstring> SplitLines(const char* text, size_t length);
};

class FileTypeTable;
struct IFileDecompEngine;

// The classifier's table: the built-in one, then (only when that loaded) the user file at `userFile`. Each file
// ID of the tables is registered with `engine` (which may be null) under its type's common extension.
// `builtInLoaded` tells whether the built-in table could be read.
void LoadClassifierTable(FileTypeTable& table, IFileDecompEngine* engine, const std::string& userFile,
                         bool& builtInLoaded);
// Hands every file ID of the table's types, with the type's common extension, to `engine`.
void RegisterFileIds(const FileTypeTable& table, IFileDecompEngine* engine);
