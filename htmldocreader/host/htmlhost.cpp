// A small classification host: loads libHtmlDocReader.so with dlopen, fills PelkConfig from the command line,
// creates one document manager and parses every document named, printing one JSON line per document.
//
// htmlhost [--lib PATH] [--set KEY=VALUE]... [--charset] [--end-offset N] [--memory] [--summary] [--records]
//          [--list FILE] [FILE...]
//   --charset     let the parser re-decode a document in its declared charset
//   --memory      read each file here and hand the parser the buffer (else the parser opens the file)
//   --summary     sizes, flags and times only (no texts)
//   --records     each tag record with its raw text and attributes too
//   --list FILE   the documents' paths, one a line, after those on the command line
// Each line has the wall and thread CPU milliseconds of the parse call. Texts are written as JSON strings; bytes that are not UTF-8 appear as U+DC80..U+DCFF (Python: surrogateescape).
#include <dlfcn.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "family/bytebuf/PelkConfig.h"
#include "family/parsekit/CAttachmentDecodingMetaData.h"
#include "family/parsekit/CParserBase.h"
#include "family/parsekit/CThreadTime.h"
#include "family/urldocreader/ITextUrlParserResults.h"
#include "htmldocreader/HtmlDocReader.h"
#include "htmldocreader/IParserResults.h"

namespace {

// An endOffset of INT32_MAX is passed to SetTextEndOffset when --end-offset is not given.
struct Options {
  std::string library = HTMLDOCREADER_DEFAULT_PATH;
  bool charset = false;
  bool memory = false;
  bool summary = false;
  bool records = false;
  int32_t endOffset = INT32_MAX;
  std::vector<std::string> files;
};

// Returns the byte length of the UTF-8 sequence at `i`, or 0 when the lead byte cannot start one
// (continuations, 0xC0 and 0xC1, 0xF5 and up). When the sequence would run past the end, n is
// returned unchecked and the caller rejects it.
size_t Utf8Length(std::string_view s, size_t i) {
  unsigned char lead = static_cast<unsigned char>(s[i]);
  size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n <= 1 || i + n > s.size()) return n;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  // Overlong three-byte forms and encoded surrogates are not UTF-8.
  unsigned char second = static_cast<unsigned char>(s[i + 1]);
  // For example, E0 9F 80 is an overlong form and gives 0.
  if (lead == 0xE0 && second < 0xA0) return 0;
  // ED A0 and above encodes a surrogate.
  if (lead == 0xED && second >= 0xA0) return 0;
  // F0 below 90 is overlong.
  if (lead == 0xF0 && second < 0x90) return 0;
  // F4 90 and above would exceed U+10FFFF.
  if (lead == 0xF4 && second >= 0x90) return 0;
  return n;
}

std::string Json(std::string_view s) {
  std::string out = "\"";
  char esc[8];
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = Utf8Length(s, i);
    if (n == 0 || i + n > s.size()) {
      snprintf(esc, sizeof esc, "\\udc%02x", c);
      out += esc;
      ++i;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out + "\"";
}

std::string Json(const CBufferEx<char>& b) { return Json(b.View()); }

template <class Get>
std::string JsonList(int count, Get get) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + Json(get(i));
  return out + "]";
}

// Each tag is written as [id, closing, inner text]. With `records`, raw text and an attributes
// object are added. A field the tag's record type does not carry is written as null, decided by
// whether the dynamic_cast succeeds.
std::string TagsJson(const IParserResults& r, bool records) {
  std::string out = "[";
  for (int i = 0; i < r.GetTagCount(); ++i) {
    const ITagBase* tag = r.GetTag(i);
    out += i ? ",[" : "[";
    out += std::to_string(tag->GetId()) + "," + std::to_string(tag->IsClosing());
    auto* full = dynamic_cast<const IFullTag*>(tag);
    out += "," + (full ? Json(full->GetInnerText()) : std::string("null"));
    if (records) {
      auto* raw = dynamic_cast<const IRawTag*>(tag);
      out += "," + (raw ? Json(raw->GetRawText()) : std::string("null"));
      std::string attributes = "{";
      if (full)
        for (const auto& [name, value] : full->GetAttributes())
          attributes += (attributes.size() > 1 ? "," : "") + Json(name) + ":" + Json(value);
      out += "," + (full ? attributes + "}" : std::string("null"));
    }
    out += "]";
  }
  return out + "]";
}

// `r` is null when the parse returned null or something that is not IParserResults. The line then
// reports "ok":false with only the sizes and times. found_urls is null when the results have no
// URL finder.
void Report(const std::string& path, size_t bytes, CParserBase* parsed, double ms, double cpuMs, const Options& o) {
  auto* r = dynamic_cast<IParserResults*>(parsed);
  std::string line = "{\"file\":" + Json(path) + ",\"bytes\":" + std::to_string(bytes) +
                     ",\"ok\":" + (r ? "true" : "false") + ",\"wall_ms\":" + std::to_string(ms) +
                     ",\"cpu_ms\":" + std::to_string(cpuMs);
  if (r != nullptr) {
    line += ",\"timed_out\":" + std::to_string(r->GetTimedOut()) + ",\"time_ms\":" +
            std::to_string(r->GetTimeUsedInMS()) + ",\"tag_counter\":" + std::to_string(r->GetTagCounter()) +
            ",\"text_length\":" + std::to_string(r->GetTextLength()) +
            ",\"hidden_length\":" + std::to_string(r->GetHiddenLength());
    if (!o.summary) {
      line += ",\"text\":" + Json(std::string_view(r->GetText(), size_t(r->GetTextLength())));
      line += ",\"hidden\":" + Json(std::string_view(r->GetHiddenText(), size_t(r->GetHiddenLength())));
      line += ",\"urls\":" + JsonList(r->GetURLCount(), [&](int i) { return r->GetURL(i); });
      ITextUrlParserResults* finder = r->GetURLFinder();
      line += ",\"found_urls\":" +
              (finder ? JsonList(finder->GetURLCount(), [&](int i) { return finder->GetURL(i); }) : "null");
      line += ",\"colors\":" + JsonList(r->GetColorCount(), [&](int i) { return r->GetColor(i); });
      line += ",\"tags\":" + TagsJson(*r, o.records);
    }
  }
  std::cout << line << "}\n";
}

// `value` consumes the next argument. An option missing its value, a --set without '=', or an
// unknown "--" option returns false, and main prints the usage line.
bool ParseArguments(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--lib" || a == "--set" || a == "--end-offset" || a == "--list") {
      const char* v = value();
      if (v == nullptr) return false;
      if (a == "--lib") {
        o.library = v;
      } else if (a == "--set") {
        const char* eq = std::strchr(v, '=');
        if (eq == nullptr) return false;
        // The setting goes into PelkConfig at once, before the library is loaded.
        PelkConfig::CreateInstance()->SetValue(std::string(v, eq).c_str(), eq + 1);
      } else if (a == "--end-offset") {
        // atol does no checking, so a non-numeric value gives 0.
        o.endOffset = static_cast<int32_t>(std::atol(v));
      } else {
        // A list file that cannot be opened adds nothing, and empty lines are skipped.
        std::ifstream list(v);
        for (std::string line; std::getline(list, line);)
          if (!line.empty()) o.files.push_back(line);
      }
    } else if (a == "--charset") {
      o.charset = true;
    } else if (a == "--memory") {
      o.memory = true;
    } else if (a == "--summary") {
      o.summary = true;
    } else if (a == "--records") {
      o.records = true;
    } else if (a.rfind("--", 0) == 0) {
      return false;
    } else {
      o.files.push_back(a);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_CTYPE, "C.UTF-8");
  Options o;
  if (!ParseArguments(argc, argv, o)) {
    std::cerr << "usage: htmlhost [--lib PATH] [--set KEY=VALUE]... [--charset] [--end-offset N] [--memory] "
                 "[--summary] [--records] [--list FILE] [FILE...]\n";
    return 2;
  }
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here instead of during a
  // parse. RTLD_LOCAL keeps the library's symbols out of later lookups.
  void* library = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::cerr << "htmlhost: " << dlerror() << "\n";
    return 1;
  }
  auto create = reinterpret_cast<CreateParserFunction>(dlsym(library, "CreateParser"));
  auto destroy = reinterpret_cast<DeleteParserFunction>(dlsym(library, "DeleteParser"));
  if (create == nullptr || destroy == nullptr) {
    std::cerr << "htmlhost: the library lacks CreateParser or DeleteParser\n";
    return 1;
  }
  // One parser and one metadata object serve every document in turn.
  CParserBase* parser = create();
  if (parser == nullptr) return 1;
  CAttachmentDecodingMetaData meta;
  meta.SetConvertDeclaredCharset(o.charset);
  meta.SetTextEndOffset(o.endOffset);
  for (const std::string& path : o.files) {
    std::string bytes;
    if (o.memory) {
      // Opening at the end lets tellg give the size. A file that cannot be opened leaves an empty
      // buffer, which is still parsed.
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      bytes.resize(in ? size_t(in.tellg()) : 0);
      in.seekg(0);
      in.read(bytes.data(), std::streamsize(bytes.size()));
    }
    // The timings cover only the parse call, not the read above or the size lookup below.
    auto start = std::chrono::steady_clock::now();
    int64_t cpuStart = CThreadTime::ThreadCpuNanoseconds();
    CParserBase* parsed = o.memory ? parser->Parse(bytes.data(), static_cast<int>(bytes.size()), &meta)
                                   : parser->ParseFile(path.c_str(), &meta);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double cpuMs = double(CThreadTime::ThreadCpuNanoseconds() - cpuStart) / 1e6;
    size_t size = bytes.size();
    if (!o.memory) {
      std::error_code error;
      // When the parser opened the file itself, the size comes from the filesystem, and an error
      // gives 0.
      size = size_t(std::filesystem::file_size(path, error));
      if (error) size = 0;
    }
    Report(path, size, parsed, ms, cpuMs, o);
    delete parsed;
  }
  // The parser is destroyed through the library's own function, before dlclose unmaps that code.
  destroy(parser);
  dlclose(library);
  return 0;
}
