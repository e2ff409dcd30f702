// A batch driver of the message header's subject and extension-field edits, for the comparison of encoded words
// with Python's email package (encoded_words.py).
//
// Reads records from stdin until its end; each is a line "<op> <n1> <n2> <n3>\n" followed by three texts of those
// byte lengths: a header block (the stored bytes, ending in its blank line), and two UTF-8 arguments. Ops:
//   decode    nothing changed
//   prefix    PrependSubject(arg1)
//   add       AddSubject(arg1)
//   set       SetSubject(arg1)
//   replace   FindReplaceSubject(arg1, arg2, no prefix, every occurrence)
//   xreplace  FindReplaceXtentionValues("X-Note", arg1, arg2, no prefix, every occurrence)
//   from      the envelope header's SetFrom with address arg1 and display name arg2 (8-bit as given)
// For each record it writes "<n1> <n2>\n", the header block as the message writer stores it and the subject as
// the model decodes it from that written block (UTF-8).
#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>

#include "family/headerdocreader/CKYRHeaderParser.h"
#include "mimeletter/CHalskHeader.h"
#include "mimeletter/CHeader.h"
#include "platform/win/Utf8.h"

namespace {

std::string ReadText(size_t length) {
  std::string text(length, '\0');
  if (length > 0 && !std::cin.read(text.data(), static_cast<std::streamsize>(length))) text.clear();
  return text;
}

std::wstring Wide(const std::string& utf8) { return amwin::FromUtf8(utf8); }

// The header bound to a parser fed with `block`.
struct Block {
  explicit Block(const std::string& block) : parser(1) {
    parser.Read(block.data(), static_cast<int>(block.size()));
    header.SetHeaderParser(&parser, 0);
    header.InitialiseHeader();
    envelope.SetHalskHeaderParser(&parser, 0);
    envelope.InitialiseHalskHeader();
  }
  CKYRHeaderParser parser;
  CHeader header;
  CHalskHeader envelope;
};

bool Apply(Block& block, const std::string& op, const std::string& a8, const std::string& b8) {
  CHeader& header = block.header;
  const std::wstring a = Wide(a8), b = Wide(b8);
  if (op == "decode") return true;
  if (op == "from") block.envelope.SetFrom(CRecipient(a8.c_str(), b8.c_str()));
  else if (op == "prefix") header.PrependSubject(a.c_str());
  else if (op == "add") header.AddSubject(a.c_str());
  else if (op == "set") header.SetSubject(a.c_str());
  else if (op == "replace") header.FindReplaceSubject(a.c_str(), b.c_str(), nullptr, true);
  else if (op == "xreplace") header.FindReplaceXtentionValues(L"X-Note", a.c_str(), b.c_str(), nullptr, true);
  else return false;
  return true;
}

}  // namespace

int main() {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::string line;
  while (std::getline(std::cin, line)) {
    char op[16] = {0};
    size_t n1 = 0, n2 = 0, n3 = 0;
    if (std::sscanf(line.c_str(), "%15s %zu %zu %zu", op, &n1, &n2, &n3) != 4) {
      std::cerr << "header_edit: bad record header: " << line << "\n";
      return 2;
    }
    const std::string block = ReadText(n1);
    const std::string a = ReadText(n2);
    const std::string b = ReadText(n3);
    std::string written;
    {
      Block edited(block);
      if (!Apply(edited, op, a, b)) {
        std::cerr << "header_edit: unknown operation: " << op << "\n";
        return 2;
      }
      written.assign(edited.header.GetEncodedDataForMimeLetter(1).View());
    }
    Block reread(written);
    const std::string decoded(reread.header.GetDecodedSubjectForParsing().View());
    std::cout << written.size() << ' ' << decoded.size() << '\n' << written << decoded;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
