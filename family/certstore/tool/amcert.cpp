// amcert: the certificate store from the command line. Makes keys and certificates (self-signed, an
// authority, or signed by one), installs PEM pairs and PKCS#12 files into the store of the installation
// root, exports, lists, shows and removes installed certificates.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/amcertdesk.h"

namespace {

// Printed on stderr by Usage whenever the command, its word count or a required option does not
// match.
const char kUsage[] =
    "usage: amcert selfsigned --cn NAME --cert FILE --key FILE [--ca] [--days N | --seconds N] [--start-offset S]\n"
    "       amcert signed --cn NAME --ca-cert FILE --ca-key FILE --cert FILE --key FILE [--days N | --seconds N]\n"
    "       amcert install CERT.pem KEY.pem     (prints the identifier)\n"
    "       amcert import-p12 FILE.p12 PASSWORD (prints the identifier)\n"
    "       amcert export-p12 ID PASSWORD FILE.p12\n"
    "       amcert list | show ID | show-file CERT.pem | remove ID\n"
    "The store is <installation root>/certs; --folder DIR chooses another.\n";

// words keeps the arguments not starting with "--" in order, command first; options maps each
// "--name" to its value.
struct Arguments {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
  // Has tells an absent option from an empty one; Get returns an empty string in both cases.
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Get(const std::string& name) const {
    auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
  }
};

// The only flag without a value is "--ca", stored as "1". Any other option takes the next argument
// as its value, even if that starts with "--". An option given last with nothing after it is
// dropped, and a repeated option keeps its last value. For example, "selfsigned --cn a --ca --days
// 30" gives words {selfsigned} and options {--cn:a, --ca:1, --days:30}.
Arguments Parse(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.rfind("--", 0) != 0) {
      arguments.words.push_back(word);
    } else if (word == "--ca") {
      arguments.options[word] = "1";
    } else if (i + 1 < argc) {
      arguments.options[word] = argv[++i];
    }
  }
  return arguments;
}

int Usage() {
  std::fputs(kUsage, stderr);
  // Exit status 2 means misuse, 1 (from Failed) means an operation failed, and 0 means success.
  return 2;
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "amcert: %s\n", why.c_str());
  return 1;
}

// notBefore is now plus --start-offset seconds; atol gives 0 when the option is absent, so the
// default start is now. --seconds wins over --days. With neither, notAfter keeps the Request's own
// default. For example, --days 30 with no offset gives notAfter = now + 30 * 86400 = now +
// 2592000.
CCertificateGenerator::Request MakeRequest(const Arguments& arguments) {
  CCertificateGenerator::Request request;
  request.commonName = arguments.Get("--cn");
  request.organisation = arguments.Get("--org");
  request.certificateAuthority = arguments.Has("--ca");
  request.notBefore = time(nullptr) + std::atol(arguments.Get("--start-offset").c_str());
  if (arguments.Has("--seconds")) {
    request.notAfter = request.notBefore + std::atol(arguments.Get("--seconds").c_str());
  } else if (arguments.Has("--days")) {
    request.notAfter = request.notBefore + std::atol(arguments.Get("--days").c_str()) * 86400L;
  }
  return request;
}

void Show(const CCertificateDetail& detail) {
  std::printf("subject:     %s\nissuer:      %s\nnot before:  %s\nnot after:   %s\nserial:      %s\n"
              "sha1:        %s\nsha256:      %s\n",
              detail.GetSubject().c_str(), detail.GetIssuer().c_str(),
              CCertificateDetail::FormatDate(detail.GetNotBefore()).c_str(),
              CCertificateDetail::FormatDate(detail.GetNotAfter()).c_str(), detail.GetSerialNumber().c_str(),
              detail.GetSHA1Fingerprint().c_str(), detail.GetSHA256Fingerprint().c_str());
}

// Only called for "selfsigned" and "signed", so the else branch is "signed". Both need --cn,
// --cert and --key; signed also needs the authority's certificate and key.
int Generate(const std::string& command, const Arguments& arguments) {
  if (!arguments.Has("--cn") || !arguments.Has("--cert") || !arguments.Has("--key")) return Usage();
  CCertificateGenerator generator;
  const CCertificateGenerator::Request request = MakeRequest(arguments);
  bool ok = false;
  if (command == "selfsigned") {
    ok = generator.GenerateSelfSigned(request, arguments.Get("--cert"), arguments.Get("--key"));
  } else {
    if (!arguments.Has("--ca-cert") || !arguments.Has("--ca-key")) return Usage();
    ok = generator.GenerateSigned(request, arguments.Get("--ca-cert"), arguments.Get("--ca-key"),
                                  arguments.Get("--cert"), arguments.Get("--key"));
  }
  return ok ? 0 : Failed(generator.GetLastErrorText());
}

// Each store command is accepted only with its exact word count, command included. For example,
// "install CERT KEY" is three words. A wrong count or an unknown command falls through to Usage.
int RunStore(const std::string& command, const Arguments& arguments) {
  // --folder picks another store directory; otherwise the default constructor picks the one under
  // the installation root.
  amcertdesk store = arguments.Has("--folder") ? amcertdesk(arguments.Get("--folder")) : amcertdesk();
  const std::vector<std::string>& w = arguments.words;
  std::string id;
  if (command == "install" && w.size() == 3) {
    if (!store.ImportPEMFiles(w[1], w[2], id)) return Failed(store.GetLastErrorText());
    std::printf("%s\n", id.c_str());
  } else if (command == "import-p12" && w.size() == 3) {
    if (!store.ImportPKCS12(w[1], w[2], id)) return Failed(store.GetLastErrorText());
    std::printf("%s\n", id.c_str());
  } else if (command == "export-p12" && w.size() == 4) {
    if (!store.ExportPKCS12(w[1], w[2], w[3])) return Failed(store.GetLastErrorText());
  } else if (command == "list" && w.size() == 1) {
    for (const std::string& installed : store.List()) std::printf("%s\n", installed.c_str());
  } else if (command == "show" && w.size() == 2) {
    CCertificateDetail detail;
    if (!store.GetDetail(w[1], detail)) return Failed(store.GetLastErrorText());
    Show(detail);
  } else if (command == "remove" && w.size() == 2) {
    if (!store.Remove(w[1])) return Failed(store.GetLastErrorText());
  } else {
    return Usage();
  }
  return 0;
}

}  // namespace

// Generation and show-file run without opening the store. Everything else, including an unknown
// command or show-file with the wrong word count, goes to RunStore, which answers with Usage.
int main(int argc, char** argv) {
  const Arguments arguments = Parse(argc, argv);
  if (arguments.words.empty()) return Usage();
  const std::string& command = arguments.words.front();
  if (command == "selfsigned" || command == "signed") return Generate(command, arguments);
  if (command == "show-file" && arguments.words.size() == 2) {
    CCertificateDetail detail;
    if (!detail.ReadPEMFile(arguments.words[1])) return Failed("cannot read " + arguments.words[1]);
    Show(detail);
    return 0;
  }
  return RunStore(command, arguments);
}
