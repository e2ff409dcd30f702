// Opens a message file, changes it as a rules plug-in would and writes it back with the message writer. Used by
// the round-trip and banner tests, which check the output with Python's email package and GMime.
//
// Usage: mime_write [options] MESSAGE_FILE WORK_FOLDER OUTPUT_FILE
//   --no-demime            write without splitting the message into parts first
//   --mark                 let the writer add its processed mark (default: the registry switch turns it off)
//   --no-envelope          write with operator< (no envelope lines)
//   --twice                write twice; exit 3 when the second output differs from the first
//   --suite                the untouched forms in one run: OUTPUT_FILE.raw (never demimed), OUTPUT_FILE
//                          (demimed), OUTPUT_FILE.body (operator<), OUTPUT_FILE.mark (marked), each written
//                          twice (exit 3 when a second write differs); with texts also OUTPUT_FILE.banner
//   --delete NAME          delete every part of that declared name (DeleteAttachment)
//   --rewrite NAME FILE    a plug-in writes FILE's bytes into the part file of that declared name
//   --remove-file NAME     a plug-in deletes the part file of that declared name
//   --extended             after the changes, every attached message that is the last part of its multipart is
//                          replaced by an extended copy (CAttachmentEx), so its own serialiser writes it
//   --banner T, --footer T, --html-banner T, --html-footer T, --subject T   the inserts and subject prefix (UTF-8)
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "family/propstore/IDataStore.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CAttachmentEx.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "platform/win/Utf8.h"

namespace {

struct Options {
  bool demime = true;
  bool mark = false;
  bool envelope = true;
  bool twice = false;
  bool suite = false;
  bool extended = false;
  std::vector<std::string> deletes;
  std::vector<std::pair<std::string, std::string>> rewrites;
  std::vector<std::string> removes;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::string> files;
};

CStringW Wide(const std::string& text) { return CStringW(amwin::FromUtf8(text).c_str()); }

void SetDoNotMark(bool on) {
  RegistryKey key(std::wstring(qelreg::kRoot) + L"\\Server", HKEY_LOCAL_MACHINE);
  if (key.open(KEY_ALL_ACCESS, true)) key.setDWORDValue(L"DoNotMarkAsProcessed", on ? 1 : 0);
}

std::vector<CAttachment*> PartsNamed(CMimeLetter2& message, const std::string& name) {
  std::vector<CAttachment*> found;
  for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    if (part->GetDeclaredName() == Wide(name)) found.push_back(static_cast<CAttachment*>(part));
  }
  return found;
}

// A copy takes its younger siblings along: only a last part is replaced, so the copy stands alone.
void ExtendAttachedMessages(CMimeLetter2& message) {
  std::vector<CAttachment*> found;
  for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    if (part->IsCType(IAttType::message) && part->IsSubType(IAttType::rfc822) && part->FindImmediateParent() &&
        part->GetNextStructuredAtt() == nullptr) {
      found.push_back(static_cast<CAttachment*>(part));
    }
  }
  for (CAttachment* part : found) {
    part->InsertAttachment(new CAttachmentEx(*part));
    message.DeleteAttachment(part);
  }
}

bool WriteFile(const std::string& path, const CBufferEx<char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.GetData(), bytes.GetLength());
  return static_cast<bool>(out);
}

void ApplyTexts(CMimeLetter2& message, const Options& options) {
  for (const auto& [what, text] : options.texts) {
    const CBufferEx<wchar_t> wide(Wide(text).GetString());
    if (what == "--banner") message.SetBanner(wide);
    else if (what == "--footer") message.SetFooter(wide);
    else if (what == "--html-banner") message.SetHTMLBanner(wide);
    else if (what == "--html-footer") message.SetHTMLFooter(wide);
    else if (what == "--subject") message.PrependSubject(Wide(text).GetString());
  }
}

// Writes the message twice with `write` into `path`; false when the second write differs.
template <typename WriteFn>
bool WriteTwice(const std::string& path, WriteFn write) {
  CBufferEx<char> first;
  CBufferEx<char> second;
  write(first);
  write(second);
  WriteFile(path, first);
  if (first == second) return true;
  WriteFile(path + ".second", second);
  return false;
}

int RunSuite(const Options& options) {
  const CStringW file = Wide(options.files[0]);
  const std::string& out = options.files[2];
  bool same = true;
  SetDoNotMark(true);
  {
    CMimeLetter2 raw(file, Wide(options.files[1] + "/raw"), nullptr, 0, 0);
    same &= WriteTwice(out + ".raw", [&](CBufferEx<char>& buffer) { buffer << raw; });
  }
  CMimeLetter2 message(file, Wide(options.files[1]), nullptr, 0, 0);
  message.GetAttachmentHead();
  same &= WriteTwice(out, [&](CBufferEx<char>& buffer) { buffer << message; });
  same &= WriteTwice(out + ".body", [&](CBufferEx<char>& buffer) { buffer < message; });
  // A message opened from its file counts as marked already; one made otherwise does not.
  SetDoNotMark(false);
  message.GetDataStore()->SetData(L"ProcessMarked", 0);
  same &= WriteTwice(out + ".mark", [&](CBufferEx<char>& buffer) { buffer << message; });
  if (!options.texts.empty()) {
    // The inserts on a fresh copy of the message.
    SetDoNotMark(true);
    CMimeLetter2 changed(file, Wide(options.files[1] + "/banner"), nullptr, 0, 0);
    ApplyTexts(changed, options);
    same &= WriteTwice(out + ".banner", [&](CBufferEx<char>& buffer) { buffer << changed; });
  }
  return same ? 0 : 3;
}

int Run(const Options& options) {
  if (options.suite) return RunSuite(options);
  SetDoNotMark(!options.mark);
  CMimeLetter2 message(Wide(options.files[0]), Wide(options.files[1]), nullptr, 0, 0);
  if (options.mark) message.GetDataStore()->SetData(L"ProcessMarked", 0);
  if (options.demime) message.GetAttachmentHead();
  for (const std::string& name : options.deletes) {
    for (CAttachment* part : PartsNamed(message, name)) message.DeleteAttachment(part);
  }
  for (const auto& [name, file] : options.rewrites) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (CAttachment* part : PartsNamed(message, name)) {
      std::ofstream(amwin::ToUtf8(part->GetFullPath().GetStdString()), std::ios::binary | std::ios::trunc)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  for (const std::string& name : options.removes) {
    for (CAttachment* part : PartsNamed(message, name)) {
      std::remove(amwin::ToUtf8(part->GetFullPath().GetStdString()).c_str());
    }
  }
  if (!options.rewrites.empty() || !options.removes.empty()) message.CheckAllAttachmentsForModification();
  if (options.extended) ExtendAttachedMessages(message);
  ApplyTexts(message, options);
  CBufferEx<char> out;
  if (options.envelope) out << message;
  else out < message;
  if (options.twice) {
    CBufferEx<char> again;
    if (options.envelope) again << message;
    else again < message;
    if (!(again == out)) {
      WriteFile(options.files[2] + ".second", again);
      WriteFile(options.files[2], out);
      return 3;
    }
  }
  return WriteFile(options.files[2], out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasNext = i + 1 < argc;
    if (arg == "--no-demime") options.demime = false;
    else if (arg == "--mark") options.mark = true;
    else if (arg == "--no-envelope") options.envelope = false;
    else if (arg == "--twice") options.twice = true;
    else if (arg == "--suite") options.suite = true;
    else if (arg == "--extended") options.extended = true;
    else if (arg == "--delete" && hasNext) options.deletes.push_back(argv[++i]);
    else if (arg == "--remove-file" && hasNext) options.removes.push_back(argv[++i]);
    else if (arg == "--rewrite" && i + 2 < argc) {
      options.rewrites.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if ((arg == "--banner" || arg == "--footer" || arg == "--html-banner" || arg == "--html-footer" ||
                arg == "--subject") && hasNext) {
      options.texts.emplace_back(arg, argv[++i]);
    } else {
      options.files.push_back(arg);
    }
  }
  if (options.files.size() != 3) {
    std::fprintf(stderr, "usage: mime_write [options] MESSAGE_FILE WORK_FOLDER OUTPUT_FILE\n");
    return 2;
  }
  return Run(options);
}
