// What the footer page tests share: a fresh installation root with the repository's bundles, a rule's data
// store kept in the embedded configuration store (saved, and loaded anew as the host would next time), the
// host's rule editor with both pages over it, import fixtures written through iconv, and names that hold no
// regular file for the imports to refuse.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "family/pluginhost/ui/CConfigSheet.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/IDataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "footerplugin/FootersPI_DLG.h"
#include "footerplugin/FootersPI_LDAP.h"
#include "platform/ui/uitest/UiTest.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/Deadline.h"
#include "tests/harness/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace footertest {

constexpr const wchar_t* kSource = L"DSN=ORDAConfig;";
constexpr const wchar_t* kSection = L"[ConfigData]";
constexpr const wchar_t* kRule = L"Rule 3";

inline std::filesystem::path PrepareRoot() {
  return harness::PrepareInstallRoot(std::filesystem::path(std::getenv("AM_SOURCE_DIR")) / "resources");
}

// A rule's store in the configuration store: Seed writes it, Load reads it back as a new reader would.
class StoredRule {
 public:
  IDataStore& Seed() {
    IDataStore* store = nullptr;
    EXPECT_TRUE(m_seed.AddNode(kRule, store));
    return *store;
  }
  void SaveSeed() { Save(m_seed); }
  void Save(DataManager& manager) {
    EXPECT_EQ(manager.SaveConfigData(kSource, kSection), 1) << amwin::ToUtf8(manager.GetLastErrorText().GetStdString());
  }
  // The rule as the configuration store holds it now.
  IDataStore& Load() {
    m_loaded = std::make_unique<DataManager>();
    EXPECT_EQ(m_loaded->LoadConfigData(kSource, kSection, L"[ConfigDataMap]", 270), 1)
        << amwin::ToUtf8(m_loaded->GetLastErrorText().GetStdString());
    IDataStore* store = nullptr;
    EXPECT_TRUE(m_loaded->GetDataStore(kRule, store));
    return *store;
  }
  DataManager& Loaded() { return *m_loaded; }

 private:
  DataManager m_seed;
  std::unique_ptr<DataManager> m_loaded;
};

// The host's editor of the rule: the text page and the query page.
struct Editor {
  explicit Editor(IDataStore* store) : sheet(L"Footers and Banners", store) {
    text = new FootersPI_DLG;
    query = new FootersPI_LDAP;
    loadedText = sheet.AddConfigPage(text);
    loadedQuery = sheet.AddConfigPage(query);
  }
  CConfigSheet sheet;
  FootersPI_DLG* text;
  FootersPI_LDAP* query;
  int loadedText;
  int loadedQuery;
};

inline std::vector<std::wstring> Values(IDataStore& store, const wchar_t* key) {
  std::vector<std::wstring> out;
  IDataStoreData* value = nullptr;
  if (!store.GetData(key, value)) return out;
  for (int i = 0; i < value->GetCount(); ++i) {
    CString text;
    if (value->ItemString(i, text)) {
      out.push_back(text.GetStdString());
    } else {
      int number = 0;
      value->ItemInt(i, number);
      out.push_back(std::to_wstring(number));
    }
  }
  return out;
}

inline void Put(IDataStore& store, const wchar_t* key, const std::vector<std::wstring>& values) {
  store.DeleteData(key);
  for (const std::wstring& v : values) EXPECT_TRUE(store.AddData(key, v.c_str()));
}

// Runs a shell command line (fixtures through iconv, checks through file); its output.
inline std::string Shell(const std::string& command) {
  harness::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", command};
  std::string output;
  EXPECT_EQ(0, harness::RunProgram(options, output, std::chrono::seconds(30))) << command << "\n" << output;
  return output;
}

// A fixture file in the root: the UTF-8 text converted by iconv to `charset`, behind `mark` (printf escapes).
inline std::wstring Fixture(const std::string& name, const std::string& utf8, const std::string& charset,
                            const std::string& mark = "") {
  const std::string path = (std::filesystem::path(std::getenv("AM_ROOT")) / name).string();
  std::string quoted;
  for (char c : utf8) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  Shell("{ printf '" + mark + "'; printf '%s' '" + quoted + "' | iconv -f UTF-8 -t " + charset + "; } > '" + path + "'");
  return amwin::FromUtf8(path);
}

// A FIFO made in the root under an innocent name, and /dev/zero: what an import must refuse at once.
inline std::vector<std::wstring> SpecialFiles(const std::string& name) {
  const std::string fifo = (std::filesystem::path(std::getenv("AM_ROOT")) / name).string();
  std::filesystem::remove(fifo);
  EXPECT_EQ(0, ::mkfifo(fifo.c_str(), 0600)) << fifo;
  return {amwin::FromUtf8(fifo), L"/dev/zero"};
}

// The page's Import button given `path`: one message box refusing it, shown at once. The click is bounded: the
// fault is a console that never comes back.
inline void ExpectImportRefused(CWnd* page, int importButton, const std::wstring& path) {
  uitest::ClearBoxes();
  uitest::AnswerFileDialog(path);
  uitest::AnswerBox(L"cannot be imported", IDOK);
  {
    harness::Deadline deadline(std::chrono::seconds(60), "the import of " + amwin::ToUtf8(path));
    uitest::Click(page, importButton);
  }
  ASSERT_EQ(1u, uitest::Boxes().size());
  EXPECT_EQ(L"The file " + path + L" cannot be imported: it is not a regular file.", uitest::Boxes()[0].text);
}

}  // namespace footertest
