// ruletool: a small rules host. Loads a rules plug-in module, lists and describes its classes, and runs a
// rule on stored messages the way the rules service does.
//
//   ruletool classes MODULE                       the rule classes the module offers, one a line
//   ruletool describe MODULE CLASS [SETTINGS...]  the configuration class's title, category, pages, images
//                                                 and, per settings file, the rule's description
//   ruletool pages MODULE CLASS                   each configuration page the configuration class makes (and
//                                                 "none" for the index after the last)
//   ruletool run MODULE CLASS SETTINGS[,SETTINGS...] [--rule NAME] [--work DIR] MESSAGE...
//       runs the rule (one rule object per settings file, in the order given) on each message file
//       (received-file format) and writes it back whole (a temporary file beside it, synced, renamed over
//       it); prints each ".msg" file the rules made beside a message.
//
// A SETTINGS file is a configuration in the store's text form (see family/propstore/DataManager.h) with the
// node "Rule" (the rule's settings) and the node "Private" (the rule's private values, e.g. "LocalAdmin",
// "WorkDirectory"). The work folder defaults to the installation's queue/work.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "family/pluginhost/IPlugIn_RC.h"
#include "family/pluginhost/PlugInModule.h"
#include "family/pluginhost/ui/CConfigDialog.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/IDataStore.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "platform/afx/CException.h"
#include "platform/ui/CImageList.h"
#include "platform/win/DurableFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kRuleNode = L"Rule";
constexpr const wchar_t* kPrivateNode = L"Private";

int Usage() {
  std::fprintf(stderr,
               "usage: ruletool classes MODULE\n"
               "       ruletool describe MODULE CLASS [SETTINGS...]\n"
               "       ruletool pages MODULE CLASS\n"
               "       ruletool run MODULE CLASS SETTINGS[,SETTINGS...] [--rule NAME] [--work DIR] MESSAGE...\n");
  return 2;
}

std::string Utf8(const CString& text) { return amwin::ToUtf8(text.GetStdString()); }

PlugInModule* LoadModule(const std::string& path) {
  std::string error;
  PlugInModule* module = PlugInModule::Load(path, error);
  if (module == nullptr) std::fprintf(stderr, "ruletool: %s\n", error.c_str());
  return module;
}

template <typename T>
std::unique_ptr<T> Create(const PlugInModule& module, const CString& name) {
  std::unique_ptr<CObject> object(module.CreateObject(name));
  if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(T))) {
    std::fprintf(stderr, "ruletool: the module cannot create %s as a %s\n", Utf8(name).c_str(),
                 RUNTIME_CLASS(T)->m_lpszClassName);
    return nullptr;
  }
  return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

std::unique_ptr<DataManager> LoadSettings(const std::string& path) {
  auto settings = std::make_unique<DataManager>(false);
  if (!settings->LoadConfigData(amwin::FromUtf8(path).c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270)) {
    std::fprintf(stderr, "ruletool: cannot read the settings %s: %s\n", path.c_str(),
                 Utf8(settings->GetLastErrorText()).c_str());
    return nullptr;
  }
  return settings;
}

IDataStore* Node(DataManager& settings, const wchar_t* name) {
  IDataStore* node = nullptr;
  return settings.GetDataStore(name, node) ? node : nullptr;
}

int Classes(const std::string& modulePath) {
  PlugInModule* module = LoadModule(modulePath);
  if (module == nullptr) return 1;
  for (const CString& name : module->GetClassNames()) std::printf("%s\n", Utf8(name).c_str());
  return 0;
}

void PrintImages(IPlugIn_RC& config, IMAGESIZE size, const char* label) {
  CImageList list;
  if (!config.GetImageList(size, list)) {
    std::printf("images %s: none\n", label);
    return;
  }
  int cx = 0;
  int cy = 0;
  ImageList_GetIconSize(list.GetSafeHandle(), &cx, &cy);
  std::printf("images %s: %d of %dx%d\n", label, list.GetImageCount(), cx, cy);
}

int Describe(const std::string& modulePath, const CString& ruleClass, const std::vector<std::string>& settingsFiles) {
  PlugInModule* module = LoadModule(modulePath);
  if (module == nullptr) return 1;
  auto config = Create<IPlugIn_RC>(*module, PlugInModule::ConfigClassName(ruleClass));
  if (config == nullptr) return 1;
  CString title;
  config->GetTitle(title);
  CATEGORY category = 0;
  const int hasCategory = config->GetCategory(category);
  std::printf("class: %s\n", config->GetRuntimeClass()->m_lpszClassName);
  std::printf("title: %s\n", Utf8(title).c_str());
  std::printf("category: %d 0x%X\n", hasCategory, category);
  std::printf("pages: %d\n", config->GetNumPages());
  std::printf("validate: %d\n", config->Validate(nullptr));
  PrintImages(*config, IMAGESIZE_SMALL, "small");
  PrintImages(*config, IMAGESIZE_LARGE, "large");
  CString text;
  std::printf("description without settings: %d\n", config->GetDescription(nullptr, text, 0));
  for (const std::string& file : settingsFiles) {
    auto settings = LoadSettings(file);
    if (settings == nullptr) return 1;
    text.Empty();
    const int result = config->GetDescription(Node(*settings, kRuleNode), text, 0);
    std::printf("description: %d %s\n", result, Utf8(text).c_str());
  }
  return 0;
}

int Pages(const std::string& modulePath, const CString& ruleClass) {
  PlugInModule* module = LoadModule(modulePath);
  if (module == nullptr) return 1;
  auto config = Create<IPlugIn_RC>(*module, PlugInModule::ConfigClassName(ruleClass));
  if (config == nullptr) return 1;
  for (int page = 0; page <= config->GetNumPages(); ++page) {
    std::unique_ptr<CConfigDialog> dialog(config->CreateConfigDialog(page, 0));
    std::printf("page %d: %s\n", page, dialog != nullptr ? dialog->GetRuntimeClass()->m_lpszClassName : "none");
  }
  return 0;
}

std::set<fs::path> MsgFiles(const fs::path& folder) {
  std::set<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".msg") found.insert(entry.path());
  }
  return found;
}

// The bytes replace the file whole: a temporary file beside it, synced, renamed over it, the folder synced.
bool WriteBack(const fs::path& path, const CBufferEx<char>& bytes, std::string& error) {
  amwin::DurableFileOptions options;
  options.temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  options.keepTargetMode = true;
  amwin::DurableFile file(path.string(), std::move(options));
  amwin::DurableResult result = file.Create();
  if (!result.Ok()) {
    error = "cannot create a file beside " + path.string() + ": " + std::strerror(result.error);
    return false;
  }
  result = file.Write(std::string_view(bytes.GetData(), static_cast<size_t>(bytes.GetLength())));
  if (!result.Ok()) {
    error = "write " + file.TempPath() + ": " + std::strerror(result.error);
    return false;
  }
  result = file.Commit();
  if (result.step == amwin::DurableStep::kSyncFolder) {
    error = "sync the folder of " + path.string() + ": " + std::strerror(result.error);
    return false;
  }
  if (!result.Ok()) {
    error = "replace " + path.string() + ": " + std::strerror(result.error);
    return false;
  }
  return true;
}

bool RunOne(const std::vector<std::unique_ptr<PlugIn>>& rules, const fs::path& given, const std::string& work) {
  const fs::path path = fs::absolute(given);
  const fs::path folder = path.parent_path();
  const std::set<fs::path> before = MsgFiles(folder);
  CBufferEx<char> bytes;
  try {
    CMimeLetter2 message(CString(amwin::FromUtf8(path.string()).c_str()), CString(amwin::FromUtf8(work).c_str()),
                         nullptr, 0, 0);
    for (const auto& rule : rules) rule->Execute(static_cast<CFile*>(&message));
    bytes << message;
  } catch (const CException& e) {
    wchar_t text[512] = {};
    e.GetErrorMessage(text, 512);
    std::fprintf(stderr, "ruletool: %s: %s\n", path.c_str(), amwin::ToUtf8(text).c_str());
    return false;
  }
  std::string error;
  if (!WriteBack(path, bytes, error)) {
    std::fprintf(stderr, "ruletool: %s\n", error.c_str());
    return false;
  }
  for (const fs::path& made : MsgFiles(folder)) {
    if (before.count(made) == 0) std::printf("%s\n", made.c_str());
  }
  return true;
}

// One rule object per settings file of the comma-separated list, configured from it.
bool MakeRules(const PlugInModule& module, const CString& ruleClass, const std::string& list,
               const std::string& ruleName, std::vector<std::unique_ptr<PlugIn>>& rules,
               std::vector<std::unique_ptr<DataManager>>& settings) {
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string file = list.substr(start, end - start);
    start = end + 1;
    auto rule = Create<PlugIn>(module, ruleClass);
    auto loaded = LoadSettings(file);
    if (rule == nullptr || loaded == nullptr) return false;
    rule->SetRuleName(CString(amwin::FromUtf8(ruleName).c_str()));
    if (IDataStore* privateStore = Node(*loaded, kPrivateNode)) rule->SetExtPrivateDS(*privateStore);
    if (!rule->Configure(Node(*loaded, kRuleNode))) {
      std::fprintf(stderr, "ruletool: the rule does not take the settings of %s\n", file.c_str());
      return false;
    }
    rules.push_back(std::move(rule));
    settings.push_back(std::move(loaded));
  }
  return true;
}

int Run(const std::string& modulePath, const CString& ruleClass, const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  std::string ruleName = "Footer rule";
  std::string work = amwin::RootFolder("queue") + "/work";
  std::vector<std::string> messages;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--rule" && i + 1 < args.size()) {
      ruleName = args[++i];
    } else if (args[i] == "--work" && i + 1 < args.size()) {
      work = args[++i];
    } else {
      messages.push_back(args[i]);
    }
  }
  PlugInModule* module = LoadModule(modulePath);
  if (module == nullptr) return 1;
  std::vector<std::unique_ptr<PlugIn>> rules;
  std::vector<std::unique_ptr<DataManager>> settings;  // the rules' stores: they outlive the rules' runs
  if (!MakeRules(*module, ruleClass, args[0], ruleName, rules, settings)) return 1;
  std::error_code ec;
  fs::create_directories(work, ec);
  int failures = 0;
  for (const std::string& message : messages) failures += RunOne(rules, message, work) ? 0 : 1;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string modulePath = argv[2];
  if (command == "classes" && argc == 3) return Classes(modulePath);
  if (argc < 4) return Usage();
  const CString ruleClass(amwin::FromUtf8(argv[3]).c_str());
  const std::vector<std::string> rest(argv + 4, argv + argc);
  if (command == "describe") return Describe(modulePath, ruleClass, rest);
  if (command == "pages" && rest.empty()) return Pages(modulePath, ruleClass);
  if (command == "run") return Run(modulePath, ruleClass, rest);
  return Usage();
}
