// Importing and exporting directory query files with their messages.
#include "family/kyrldap/ui/QueryFileDialogs.h"

#include "family/kyr/TextFile.h"
#include "platform/afx/CFileException.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CFileDialog.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace queryfiledialogs {

namespace {

// Counted in bytes read, never taken from the size the file system reports.
constexpr size_t kMaxImportSize = 0x800000;

// Gives the installation root as a CString converted from UTF-8. Both the log's path and the
// import summary use it.
CString InstallFolder() { return CString(amwin::FromUtf8(amwin::InstallRoot())); }

// Builds a CFileDialog filter: pairs of display text and pattern separated by '|', ended by "||".
CString Filter(const Texts& texts) { return texts.filterName + L"|*.txt|All Files (*.*)|*.*||"; }

void ShowFileError(const Texts& texts, int cause, const CString& path) {
  CString text;
  // FormatMessage fills %1!d! with the numeric cause and %2 with the path.
  text.FormatMessage(texts.fileError, cause, path.GetString());
  AfxMessageBox(text, MB_ICONEXCLAMATION);
}

CString RefusalText(const textfile::ImportRefused& refused) {
  // Any reason other than kTooLarge takes the refusal's own text about a name that holds no
  // regular file.
  if (refused.GetReason() != textfile::ImportRefused::kTooLarge) return refused.NotRegularFileText();
  CString text;
  text.Format(L"The file %s is too large and over 8M.", refused.GetPath().GetString());
  return text;
}

bool WriteLog(const Texts& texts, const queryrows::ParsedFile& parsed) {
  // The log is written on every import, even when there are no bad lines.
  const CString path = InstallFolder() + L"/" + texts.logName;
  try {
    textfile::WriteUnicode(path, queryrows::LogText(parsed.badLines));
    return true;
  } catch (const CFileException& e) {
    ShowFileError(texts, e.m_cause, path);
    return false;
  }
}

}  // namespace

void Export(CWnd* parent, const Texts& texts, const std::vector<queryrows::Row>& rows, int columns) {
  // With "txt" as the default extension, a name typed without one gets .txt added.
  // OFN_OVERWRITEPROMPT asks before replacing an existing file.
  CFileDialog dialog(FALSE, L"txt", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, Filter(texts), parent);
  dialog.m_ofn.lpstrTitle = texts.title;
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  try {
    textfile::WriteUnicode(path, queryrows::FormatFile(rows, columns));
  } catch (const CFileException& e) {
    ShowFileError(texts, e.m_cause, path);
  }
}

std::optional<queryrows::ParsedFile> Import(CWnd* parent, const Texts& texts, int columns) {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, Filter(texts), parent);
  dialog.m_ofn.lpstrTitle = texts.title;
  if (dialog.DoModal() != IDOK) return std::nullopt;
  const CString path = dialog.GetPathName();
  CString text;
  try {
    // A read error and a refusal both end with their message and nullopt, so nothing is parsed.
    text = textfile::ReadText(path, false, kMaxImportSize);
  } catch (const CFileException& e) {
    ShowFileError(texts, e.m_cause, path);
    return std::nullopt;
  } catch (const textfile::ImportRefused& refused) {
    AfxMessageBox(RefusalText(refused), MB_ICONEXCLAMATION);
    return std::nullopt;
  }
  queryrows::ParsedFile parsed = queryrows::ParseFile(text, columns);
  // The limit message is only a warning: the rows read up to the limit are still logged and
  // returned.
  if (parsed.limitReached) AfxMessageBox(L"Too many queries. Only 32 can be in the table at once.", MB_ICONEXCLAMATION);
  // A log that cannot be written ends the import, even though the file itself was parsed.
  if (!WriteLog(texts, parsed)) return std::nullopt;
  CString summary;
  // The counts are cast to long to match %ld.
  summary.Format(L"%ld lines are in correct format.\r\n%ld lines are in incorrect format and will be logged in "
                 L"%s/%s.\r\n",
                 static_cast<long>(parsed.rows.size()), static_cast<long>(parsed.badLines.size()),
                 InstallFolder().GetString(), texts.logName.GetString());
  AfxMessageBox(summary, MB_ICONINFORMATION);
  return parsed;
}

}  // namespace queryfiledialogs
