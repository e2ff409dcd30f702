// A seeded generator of part operations across two and three messages, and what the operations leave where.
// Messages of many layouts are opened, their parts moved, inserted, appended, copied, assigned, disconnected and
// removed at random, and every message left is written. The generator keeps its own account of which leaf (by a
// token in its content) and which signed entity each message must hold, updated by what each operation is to do
// (not by what the model did); the judge of the written mail is Python's email package (judge_parts.py). In
// process it checks that the model reads the same leaves back, and that no file is left once the messages and
// the free parts are gone. The unit test runs fixed seeds; the fuzz target takes its choices from the input.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "platform/afx/AfxArray.h"
#include "platform/win/Utf8.h"

namespace partops {

namespace fs = std::filesystem;

// Where the choices come from: a seed, or a fuzz input's bytes (zeros once they are used up).
class Choices {
 public:
  explicit Choices(uint64_t seed) : m_state(seed) {}
  Choices(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint32_t Next() {
    if (m_data != nullptr) {
      uint32_t value = 0;
      for (int i = 0; i < 2; ++i) value = (value << 8) | (m_at < m_size ? m_data[m_at++] : 0U);
      return value;
    }
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);  // splitmix64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
  }
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint64_t m_state = 0;
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_at = 0;
};

inline std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    if (i % 57 == 54) out += "\r\n";
  }
  if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n") out += "\r\n";
  return out;
}

inline std::string Uuencode(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 45) {
    const std::string line = bytes.substr(i, 45);
    out += static_cast<char>(32 + line.size());
    for (size_t j = 0; j < line.size(); j += 3) {
      uint32_t n = 0;
      for (size_t k = 0; k < 3; ++k) {
        n = (n << 8) | (j + k < line.size() ? static_cast<unsigned char>(line[j + k]) : 0U);
      }
      for (int shift = 18; shift >= 0; shift -= 6) {
        const uint32_t digit = (n >> shift) & 63;
        out += digit == 0 ? '`' : static_cast<char>(32 + digit);
      }
    }
    out += "\r\n";
  }
  return out + "`\r\nend\r\n";
}

inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline CStringW Wide(const std::string& path) { return CStringW(amwin::FromUtf8(path).c_str()); }
inline std::string PathOf(const IAttachment& part) { return amwin::ToUtf8(part.GetFullPath().GetStdString()); }

// One thing a message must hold: a leaf (found by its token) or a signed entity (its bytes, found whole).
struct Item {
  std::string token;  // in the leaf's decoded content; also names the item in reports
  std::string type;   // the leaf's content type; empty: not judged (a multipart kept whole)
  std::string name;   // its file name; empty: none
  std::string bytes;  // the decoded content (a leaf) or the entity as it stands between its delimiter lines
  enum Kind { kBinary, kText, kContains, kUuencoded, kSigned } kind = kBinary;
};

// The message layouts of the corpus.
inline constexpr int kLayouts = 14;
inline const char* const kLayoutNames[kLayouts] = {
    "single text",      "single base64 pdf", "html",           "alternative",       "related",
    "mixed",            "nested same bound", "nested own bound", "signed single",   "signed multipart",
    "encrypted",        "uuencoded",         "no delimiter",   "header only"};

// The boundary the alternative and mixed layouts use, and the attached message of "nested same bound" too.
inline const char kSharedBoundary[] = "=_shared_boundary_";

class Scenario {
 public:
  Scenario(std::string folder, Choices& choices, uint64_t contentSeed)
      : m_folder(std::move(folder)), m_choices(choices), m_content(contentSeed) {}
  ~Scenario() { Clear(); }
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  // The whole sequence. Returns the first fault seen in process (empty: none); the messages written and what
  // each must hold are left in the folder for the judge ("written<N>.eml" with "expected<N>.json").
  std::string Run(int maxOperations = 10) {
    std::error_code error;
    fs::create_directories(m_folder, error);
    const int messages = 2 + m_choices.Below(2);
    for (int i = 0; i < messages; ++i) {
      if (std::string fault = OpenOne(i, m_choices.Below(kLayouts)); !fault.empty()) return fault;
    }
    const int operations = 3 + m_choices.Below(maxOperations - 2);
    for (int i = 0; i < operations; ++i) Operate();
    for (size_t i = 0; i < m_messages.size(); ++i) {
      if (m_messages[i] == nullptr) continue;
      if (std::string fault = WriteOne(static_cast<int>(i)); !fault.empty()) return fault;
    }
    return DeleteAll();
  }

  const std::string& Log() const { return m_log; }
  // Each step also goes to standard error as it is taken (a crash then shows the steps before it).
  void TraceSteps() { m_trace = true; }

 private:
  static constexpr int kFree = 100;  // owners from here on are free parts, below it messages

  struct Candidate {
    CAttachment* part;
    int owner;
  };

  void Note(const std::string& text) {
    m_log += text;
    if (m_trace) std::fputs(text.c_str(), stderr);
  }

  // --- the corpus ---

  std::string Random(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(m_content.Below(256));
    return bytes;
  }

  int NewItem(Item item) {
    m_items.push_back(std::move(item));
    return static_cast<int>(m_items.size()) - 1;
  }

  std::string NewToken() {
    std::string token = "tk" + std::to_string(100 + static_cast<int>(m_items.size()));
    for (int i = 0; i < 6; ++i) token += static_cast<char>('a' + m_content.Below(26));
    return token;
  }

  // A leaf of the given kind as MIME text (header and body); its item is added to `items`.
  std::string Leaf(const std::string& type, std::vector<int>& items) {
    const std::string token = NewToken();
    Item item;
    item.token = token;
    item.type = type;
    std::string header = "Content-Type: " + type;
    std::string body;
    if (type == "text/plain" || type == "text/html") {
      item.kind = Item::kText;
      item.bytes = type == "text/plain" ? "leaf " + token + " of plain text\r\nand a second line\r\n"
                                        : "<html><body><p>leaf " + token + "</p></body></html>\r\n";
      header += "; charset=us-ascii\r\n";
      body = item.bytes;
    } else if (type == "application/pgp-signature") {
      item.kind = Item::kText;
      item.bytes = "-----BEGIN PGP SIGNATURE-----\r\n\r\n" + token + "\r\n-----END PGP SIGNATURE-----\r\n";
      item.name = "signature.asc";
      header += "; name=\"signature.asc\"\r\n";
      body = item.bytes;
    } else if (type == "application/pgp-encrypted") {
      item.kind = Item::kContains;
      item.bytes = "Version: 1\r\n" + token + "\r\n";
      header += "\r\n";
      body = item.bytes;
    } else {
      item.kind = Item::kBinary;
      item.name = "file-" + std::string(token.rbegin(), token.rend()) +
                  (type == "application/pdf" ? ".pdf" : type == "image/png" ? ".png" : ".bin");
      item.bytes = (type == "application/pdf" ? "%PDF-1.4\n%" : "\x89PNG\r\n\x1a\n") + token + "\n" + Random(90);
      header += "; name=\"" + item.name + "\"\r\nContent-Transfer-Encoding: base64\r\n";
      if (type == "image/png") header += "Content-ID: <" + token + "@example.org>\r\n";
      header += "Content-Disposition: attachment; filename=\"" + item.name + "\"\r\n";
      body = Base64(item.bytes);
    }
    items.push_back(NewItem(item));
    return header + "\r\n" + body;
  }

  static std::string Multipart(const std::string& type, const std::string& boundary,
                               const std::vector<std::string>& parts, const std::string& parameters = "") {
    std::string text = "Content-Type: multipart/" + type + "; boundary=\"" + boundary + "\"" + parameters + "\r\n\r\n";
    for (const std::string& part : parts) text += "--" + boundary + "\r\n" + part + "\r\n";
    return text + "--" + boundary + "--\r\n";
  }

  std::string OwnBoundary(int message, const char* what) {
    return "=_" + std::string(what) + std::to_string(message) + "_" + std::to_string(m_content.Below(100000));
  }

  // The message text of layout `kind` (its header fields after the envelope); its items go to `items`.
  std::string Body(int kind, int message, std::vector<int>& items) {
    switch (kind) {
      case 0: return Leaf("text/plain", items);
      case 1: return Leaf("application/pdf", items);
      case 2: return Leaf("text/html", items);
      case 3:
        return Multipart("alternative", kSharedBoundary, {Leaf("text/plain", items), Leaf("text/html", items)});
      case 4:
        return Multipart("related", OwnBoundary(message, "rel"),
                         {Leaf("text/html", items), Leaf("image/png", items)}, "; type=\"text/html\"");
      case 5:
        return Multipart("mixed", kSharedBoundary,
                         {Leaf("text/plain", items), Leaf("application/pdf", items),
                          Leaf("application/octet-stream", items)});
      case 6:
      case 7: {
        const std::string inner = kind == 6 ? std::string(kSharedBoundary) : OwnBoundary(message, "inner");
        const std::string attached = "Content-Type: message/rfc822\r\n\r\nFrom: c@example.org\r\nSubject: inner\r\n"
                                     "MIME-Version: 1.0\r\n" +
                                     Multipart("mixed", inner, {Leaf("text/plain", items),
                                                                Leaf("application/pdf", items)});
        return Multipart("mixed", OwnBoundary(message, "outer"), {Leaf("text/plain", items), attached});
      }
      case 8:
      case 9: {
        const bool pgp = m_content.Below(2) == 0;
        const std::string content =
            kind == 8 ? Leaf("text/plain", items)
            : m_content.Below(2) == 0
                ? Multipart("alternative", OwnBoundary(message, "alt"),
                            {Leaf("text/plain", items), Leaf("text/html", items)})
                : Multipart("mixed", OwnBoundary(message, "mix"),
                            {Leaf("text/plain", items), Leaf("application/pdf", items)});
        Item entity;
        entity.token = "signed" + std::to_string(m_items.size());
        entity.kind = Item::kSigned;
        entity.bytes = content;
        while (!entity.bytes.empty() && (entity.bytes.back() == '\n' || entity.bytes.back() == '\r')) {
          entity.bytes.pop_back();
        }
        items.push_back(NewItem(entity));
        const std::string signature =
            pgp ? Leaf("application/pgp-signature", items) : Leaf("application/pkcs7-signature", items);
        return Multipart("signed", OwnBoundary(message, "sig"), {content, signature},
                         pgp ? "; protocol=\"application/pgp-signature\"; micalg=pgp-sha256"
                             : "; protocol=\"application/pkcs7-signature\"; micalg=sha-256");
      }
      case 10:
        return Multipart("encrypted", OwnBoundary(message, "enc"),
                         {Leaf("application/pgp-encrypted", items), Leaf("application/octet-stream", items)},
                         "; protocol=\"application/pgp-encrypted\"");
      case 11: {
        std::string text = Leaf("text/plain", items);
        Item& intro = m_items[items.back()];
        intro.kind = Item::kContains;
        Item uu;
        uu.token = NewToken();
        uu.kind = Item::kUuencoded;
        uu.name = "uu-" + std::string(uu.token.rbegin(), uu.token.rend()) + ".bin";
        uu.bytes = uu.token + "\n" + Random(70);
        items.push_back(NewItem(uu));
        return text + "\r\nbegin 644 " + uu.name + "\r\n" + Uuencode(uu.bytes);
      }
      case 12: {
        Item whole;
        whole.token = NewToken();
        whole.kind = Item::kContains;
        whole.bytes = "a multipart body " + whole.token + " without any delimiter line\r\n";
        items.push_back(NewItem(whole));
        return "Content-Type: multipart/mixed; boundary=\"" + OwnBoundary(message, "none") + "\"\r\n\r\n" +
               whole.bytes;
      }
      default: return "";  // header only
    }
  }

  std::string OpenOne(int index, int kind) {
    std::vector<int> items;
    const std::string body = Body(kind, index, items);
    std::string text = "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
                       "X-Envelope-To: <one@example.test>\r\nReturn-Path: <sender@example.org>\r\n"
                       "From: a@example.org\r\nTo: b@example.test\r\nSubject: message " +
                       std::to_string(index) + "\r\nMIME-Version: 1.0\r\n" + body;
    if (kind == 13) text += "X-Last: header only\r\n";
    const std::string path = m_folder + "/message" + std::to_string(index) + ".eml";
    WriteFile(path, text);
    Note("message " + std::to_string(index) + ": " + kLayoutNames[kind] + "\n");
    m_messages.push_back(std::make_unique<CMimeLetter2>(Wide(path), Wide(m_folder + "/work" + std::to_string(index)),
                                                        nullptr, 0, 0));
    CMimeLetter2& message = *m_messages.back();
    std::map<int, int> found;
    for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      auto* each = static_cast<CAttachment*>(part);
      CBufferEx<char> type;
      each->GetContentField().GetSimpleContentType(type);
      if (type == "multipart/signed") {
        for (int item : items) {
          if (m_items[item].kind == Item::kSigned) m_track[each] = item;
        }
      }
      if (part->IsType(attflag::kNotWrittenOut) || part->GetChildPtr() != nullptr) continue;
      const std::string content = ReadFile(PathOf(*part));
      for (int item : items) {
        if (m_items[item].kind == Item::kSigned || content.find(m_items[item].token) == std::string::npos) continue;
        ++found[item];
        m_track[each] = item;
      }
    }
    for (int item : items) {
      ++m_expected[index][item];
      if (m_items[item].kind != Item::kSigned && found[item] != 1) {
        return "the model reads leaf " + m_items[item].token + " of message " + std::to_string(index) + " " +
               std::to_string(found[item]) + " times";
      }
    }
    return "";
  }

  // --- where parts are ---

  // Every part of every message and free chain, in pre-order, with its owner.
  std::vector<Candidate> Candidates() {
    std::vector<Candidate> all;
    for (size_t i = 0; i < m_messages.size(); ++i) {
      if (m_messages[i] == nullptr) continue;
      for (IAttachment* p = m_messages[i]->GetHeadPart(); p != nullptr; p = p->GetNextAttachment()) {
        all.push_back({static_cast<CAttachment*>(p), static_cast<int>(i)});
      }
    }
    for (const auto& [owner, head] : m_free) {
      for (IAttachment* p = head; p != nullptr; p = p->GetNextAttachment()) {
        all.push_back({static_cast<CAttachment*>(p), owner});
      }
    }
    return all;
  }

  int OwnerOf(CAttachment* part) {
    CAttachment* top = part;
    while (top->GetParentPtr() != nullptr) top = top->GetParentPtr();
    while (top->GetESiblingPtr() != nullptr) top = top->GetESiblingPtr();
    for (size_t i = 0; i < m_messages.size(); ++i) {
      if (m_messages[i] != nullptr && m_messages[i]->GetHeadPart() == top) return static_cast<int>(i);
    }
    for (const auto& [owner, head] : m_free) {
      if (head == top) return owner;
    }
    return -1;
  }

  bool IsHead(CAttachment* part) {
    for (const auto& message : m_messages) {
      if (message != nullptr && message->GetHeadPart() == part) return true;
    }
    return false;
  }

  static bool IsLinked(CAttachment* part) { return part->GetParentPtr() != nullptr || part->GetESiblingPtr() != nullptr; }

  // Whether the part hangs in a message's tree (or below a part of a free chain).
  bool InTree(CAttachment* part) {
    if (part->GetParentPtr() != nullptr) return true;
    CAttachment* eldest = part;
    while (eldest->GetESiblingPtr() != nullptr) eldest = eldest->GetESiblingPtr();
    return IsHead(eldest);
  }

  // What an operation takes along: a part in a tree alone (it is disconnected first), a free chain whole.
  std::vector<CAttachment*> Unit(CAttachment* part) {
    if (InTree(part)) return {part};
    CAttachment* eldest = part;
    while (eldest->GetESiblingPtr() != nullptr) eldest = eldest->GetESiblingPtr();
    std::vector<CAttachment*> unit;
    for (CAttachment* next = eldest; next != nullptr; next = next->GetYSiblingPtr()) unit.push_back(next);
    return unit;
  }

  static void Subtree(CAttachment* part, std::vector<CAttachment*>& out) {
    out.push_back(part);
    for (auto* child = static_cast<CAttachment*>(part->GetChildPtr()); child != nullptr;
         child = child->GetYSiblingPtr()) {
      Subtree(child, out);
    }
  }

  std::vector<CAttachment*> Parts(const std::vector<CAttachment*>& unit) {
    std::vector<CAttachment*> parts;
    for (CAttachment* each : unit) Subtree(each, parts);
    return parts;
  }

  std::map<int, int> ItemsOf(const std::vector<CAttachment*>& parts) {
    std::map<int, int> items;
    for (CAttachment* part : parts) {
      if (auto found = m_track.find(part); found != m_track.end()) ++items[found->second];
    }
    return items;
  }

  void Shift(int from, int to, const std::map<int, int>& items) {
    for (const auto& [item, count] : items) {
      if (from >= 0) m_expected[from][item] -= count;
      if (to >= 0) m_expected[to][item] += count;
    }
  }

  static bool Within(CAttachment* part, const std::vector<CAttachment*>& unit) {
    for (CAttachment* up = part; up != nullptr; up = up->GetParentPtr()) {
      if (std::find(unit.begin(), unit.end(), up) != unit.end()) return true;
    }
    return false;
  }

  int AddFree(CAttachment* head) {
    const int owner = m_nextFree++;
    m_free[owner] = head;
    return owner;
  }

  // Free chains whose head an operation linked somewhere belong to that place now.
  void PruneFree() {
    for (auto it = m_free.begin(); it != m_free.end();) {
      it = IsLinked(it->second) ? m_free.erase(it) : std::next(it);
    }
  }

  void Forget(const std::vector<CAttachment*>& parts) {
    for (CAttachment* part : parts) m_track.erase(part);
  }

  std::string Describe(CAttachment* part) {
    CBufferEx<char> type;
    part->GetContentField().GetSimpleContentType(type);
    std::string text = type.IsEmpty() ? std::string("(no type)") : std::string(type.GetData(), type.GetLength());
    if (auto found = m_track.find(part); found != m_track.end()) text += " " + m_items[found->second].token;
    if (IsHead(part)) text += " (head)";
    return text + " [" + std::to_string(OwnerOf(part)) + "]";
  }

  // --- the operations ---

  // The parts of each signed entity (the first child of a multipart/signed part, with its subtree) as they stand.
  std::map<CAttachment*, std::vector<CAttachment*>> SignedShapes() {
    std::map<CAttachment*, std::vector<CAttachment*>> shapes;
    for (const auto& [part, item] : m_track) {
      if (m_items[static_cast<size_t>(item)].kind != Item::kSigned) continue;
      std::vector<CAttachment*> shape;
      if (auto* content = static_cast<CAttachment*>(part->GetChildPtr())) Subtree(content, shape);
      shapes[part] = shape;
    }
    return shapes;
  }

  // A signed entity an operation changed (a part taken out of it, put into it, replaced) is no longer the bytes
  // that were signed: from then on it is not judged.
  void DropChangedSigned(const std::map<CAttachment*, std::vector<CAttachment*>>& before) {
    const auto after = SignedShapes();
    for (const auto& [container, shape] : before) {
      auto now = after.find(container);
      if (now == after.end() || now->second == shape) continue;
      const int item = m_track[container];
      Note("  signed " + m_items[static_cast<size_t>(item)].token + " changed\n");
      m_unjudged.insert(item);
    }
  }

  void Operate() {
    const auto signedBefore = SignedShapes();
    OperateOnce();
    DropChangedSigned(signedBefore);
  }

  void OperateOnce() {
    std::vector<Candidate> all = Candidates();
    if (all.empty()) return;
    // Parts that are not written (heads, an attached message's header part) take part only as heads now and
    // then, which the linking operations must refuse.
    auto pick = [&](bool heads) -> Candidate {
      for (int tries = 0; tries < 8; ++tries) {
        const Candidate c = all[static_cast<size_t>(m_choices.Below(static_cast<int>(all.size())))];
        if (heads ? IsHead(c.part) || !c.part->IsType(attflag::kNotWrittenOut)
                  : !c.part->IsType(attflag::kNotWrittenOut)) {
          return c;
        }
      }
      return {nullptr, -1};
    };
    const int kind = m_choices.Below(13);
    // Heads are picked now and then: the linking operations must refuse them.
    const bool heads = m_choices.Below(8) == 0;
    switch (kind) {
      case 0: Link("AddAttachment", pick(false), pick(heads)); break;
      case 1: Link("InsertAttachment", pick(true), pick(heads)); break;
      case 2: Append(m_choices.Below(static_cast<int>(m_messages.size())), pick(heads)); break;
      case 3: Move(m_choices.Below(static_cast<int>(m_messages.size())), all); break;
      case 4: Disconnect(pick(false)); break;
      case 5: RemoveOne(pick(false)); break;
      case 6: Assign(pick(false), pick(false)); break;
      case 7: Copy(pick(false)); break;
      case 8: DeleteFree(); break;
      case 9: DeleteMessage(m_choices.Below(static_cast<int>(m_messages.size()))); break;
      case 10: Append(m_choices.Below(static_cast<int>(m_messages.size())), pick(heads)); break;
      case 11: Link("InsertAttachment", pick(true), pick(heads)); break;
      default: Move(m_choices.Below(static_cast<int>(m_messages.size())), all); break;
    }
    PruneFree();
  }

  void Link(const char* what, Candidate target, Candidate moved) {
    if (target.part == nullptr || moved.part == nullptr) return;
    Note(std::string(what) + ": " + Describe(moved.part) + " at " + Describe(target.part) + "\n");
    const std::vector<CAttachment*> unit = Unit(moved.part);
    const bool refused = IsHead(moved.part) || Within(target.part, unit);
    const int from = OwnerOf(moved.part);
    const int to = OwnerOf(target.part);
    if (!refused) Shift(from, to, ItemsOf(Parts(unit)));
    if (what[0] == 'A') {
      target.part->AddAttachment(moved.part);
    } else {
      target.part->InsertAttachment(moved.part);
    }
  }

  void Append(int message, Candidate moved) {
    if (moved.part == nullptr || m_messages[static_cast<size_t>(message)] == nullptr) return;
    Note("+= into message " + std::to_string(message) + ": " + Describe(moved.part) + "\n");
    if (!IsHead(moved.part)) Shift(OwnerOf(moved.part), message, ItemsOf(Parts(Unit(moved.part))));
    *m_messages[static_cast<size_t>(message)] += *moved.part;
  }

  // A new multipart part of a plug-in's, or a part of the messages, takes up to three parts that are neither
  // heads nor inside one another.
  void Move(int message, const std::vector<Candidate>& all) {
    if (m_messages[static_cast<size_t>(message)] == nullptr) return;
    CMimeLetter2& into = *m_messages[static_cast<size_t>(message)];
    CAttachment* parent = nullptr;
    if (m_choices.Below(2) == 0) {
      const std::string path = m_folder + "/plugin" + std::to_string(m_files++) + ".txt";
      WriteFile(path, "");
      parent = new CAttachment(Wide(path), "", "multipart/mixed;boundary=\"TO-BE-REPLACED\"", 0, &into, 0, 1);
      fs::remove(path);  // the caller's name is the caller's: the part took the file over
    } else {
      // Only a multipart part writes the parts below it (one kept whole for want of a delimiter line would write
      // them in place of its text: not asked of the model here).
      parent = all[static_cast<size_t>(m_choices.Below(static_cast<int>(all.size())))].part;
      if (parent->IsType(attflag::kNotWrittenOut) || !parent->IsCType(IAttType::multipart) ||
          parent->GetChildPtr() == nullptr) {
        return;
      }
    }
    std::vector<CAttachment*> chosen{parent};
    const int count = 1 + m_choices.Below(3);
    for (int i = 0; i < count * 3 && static_cast<int>(chosen.size()) <= count; ++i) {
      CAttachment* part = all[static_cast<size_t>(m_choices.Below(static_cast<int>(all.size())))].part;
      bool related = part->IsType(attflag::kNotWrittenOut);
      for (CAttachment* other : chosen) {
        related = related || Within(part, Unit(other)) || Within(other, Unit(part));
      }
      if (!related) chosen.push_back(part);
    }
    Note("MoveAttachments into message " + std::to_string(message) + " under " + Describe(parent) + ":");
    CPtrArray parts;
    for (size_t i = 1; i < chosen.size(); ++i) {
      Note(" " + Describe(chosen[i]));
      parts.Add(static_cast<IAttachment*>(chosen[i]));
    }
    Note("\n");
    if (IsLinked(parent) || OwnerOf(parent) >= 0) {
      Shift(OwnerOf(parent), message, ItemsOf(Parts(Unit(parent))));
    }
    // A part of the parent's own chain came along with it.
    for (size_t i = 1; i < chosen.size(); ++i) {
      if (!Within(chosen[i], Unit(parent))) Shift(OwnerOf(chosen[i]), message, ItemsOf(Parts(Unit(chosen[i]))));
    }
    into.MoveAttachments(parent, parts);
  }

  void Disconnect(Candidate part) {
    if (part.part == nullptr) return;
    Note("DisconnectAttachment: " + Describe(part.part) + "\n");
    if (!IsLinked(part.part)) {
      part.part->DisconnectAttachment();  // a free chain's head: nothing to take it out of
      return;
    }
    Shift(part.owner, AddFree(part.part), ItemsOf(Parts({part.part})));
    part.part->DisconnectAttachment();
  }

  void RemoveOne(Candidate part) {
    if (part.part == nullptr) return;
    Note("Remove: " + Describe(part.part) + "\n");
    const std::vector<CAttachment*> gone = Parts(Unit(part.part));
    Shift(part.owner, -1, ItemsOf(gone));
    Forget(gone);
    if (part.owner < kFree) {
      m_messages[static_cast<size_t>(part.owner)]->DeleteAttachment(part.part);
    } else {
      if (m_free.count(part.owner) != 0 && m_free[part.owner] == part.part) m_free.erase(part.owner);
      part.part->Remove();
    }
  }

  // The items of `source` and its younger siblings, in pre-order, for the copies made of them.
  std::vector<int> CopiedItems(CAttachment* source) {
    std::vector<CAttachment*> chain{source};
    for (CAttachment* next = source->GetYSiblingPtr(); next != nullptr; next = next->GetYSiblingPtr()) {
      chain.push_back(next);
    }
    std::vector<int> items;
    for (CAttachment* part : Parts(chain)) {
      auto found = m_track.find(part);
      items.push_back(found != m_track.end() ? found->second : -1);
    }
    return items;
  }

  // The copies in `copies` (pre-order) take the items of their originals; false when the shapes differ.
  bool TrackCopies(const std::vector<CAttachment*>& copies, const std::vector<int>& items) {
    if (copies.size() != items.size()) return false;
    for (size_t i = 0; i < copies.size(); ++i) {
      if (items[i] >= 0) m_track[copies[i]] = items[i];
    }
    return true;
  }

  void Assign(Candidate target, Candidate source) {
    if (target.part == nullptr || source.part == nullptr || target.part == source.part) return;
    Note("=: " + Describe(target.part) + " = " + Describe(source.part) + "\n");
    const std::vector<int> items = CopiedItems(source.part);
    const std::vector<CAttachment*> given = Parts({target.part});
    Shift(target.owner, -1, ItemsOf(given));
    Forget(given);
    std::map<int, int> taken;
    for (int item : items) {
      if (item >= 0) ++taken[item];
    }
    Shift(-1, OwnerOf(target.part), taken);
    const size_t siblings = CopiedItemsChainLength(source.part);
    *target.part = *source.part;
    std::vector<CAttachment*> chain{target.part};
    for (CAttachment* next = target.part->GetYSiblingPtr(); next != nullptr && chain.size() < siblings;
         next = next->GetYSiblingPtr()) {
      chain.push_back(next);
    }
    if (!TrackCopies(Parts(chain), items)) m_fault = "an assigned part does not hold a copy of its source's subtree";
  }

  static size_t CopiedItemsChainLength(CAttachment* source) {
    size_t length = 1;
    for (CAttachment* next = source->GetYSiblingPtr(); next != nullptr; next = next->GetYSiblingPtr()) ++length;
    return length;
  }

  void Copy(Candidate source) {
    if (source.part == nullptr) return;
    Note("copy: " + Describe(source.part) + "\n");
    const std::vector<int> items = CopiedItems(source.part);
    auto* copy = new CAttachment(*source.part);
    const int owner = AddFree(copy);
    std::vector<CAttachment*> chain;
    for (CAttachment* part = copy; part != nullptr; part = part->GetYSiblingPtr()) chain.push_back(part);
    if (!TrackCopies(Parts(chain), items)) m_fault = "a copy does not hold its source's subtree";
    std::map<int, int> taken;
    for (int item : items) {
      if (item >= 0) ++taken[item];
    }
    Shift(-1, owner, taken);
  }

  void DeleteFree() {
    if (m_free.empty()) return;
    auto it = std::next(m_free.begin(), m_choices.Below(static_cast<int>(m_free.size())));
    Note("delete free " + Describe(it->second) + "\n");
    CAttachment* head = it->second;
    Forget(Parts(Unit(head)));
    m_free.erase(it);
    delete head;
  }

  void DeleteMessage(int index) {
    auto& message = m_messages[static_cast<size_t>(index)];
    if (message == nullptr) return;
    Note("delete message " + std::to_string(index) + "\n");
    std::vector<CAttachment*> parts;
    for (IAttachment* p = message->GetHeadPart(); p != nullptr; p = p->GetNextAttachment()) {
      parts.push_back(static_cast<CAttachment*>(p));
      m_kept.insert(PathOf(*p));  // a message's part files stay on disk when it goes
    }
    Forget(parts);
    m_expected.erase(index);
    message.reset();
  }

  // --- writing and judging ---

  std::string WriteOne(int index) {
    CBufferEx<char> out;
    out << *m_messages[static_cast<size_t>(index)];
    const std::string written(out.GetData(), static_cast<size_t>(out.GetLength()));
    WriteFile(m_folder + "/written" + std::to_string(index) + ".eml", written);
    std::string json = "{\"items\": [";
    bool first = true;
    for (size_t item = 0; item < m_items.size(); ++item) {
      const Item& it = m_items[item];
      static const char* const kKinds[] = {"binary", "text", "contains", "uuencoded", "signed"};
      const int count = m_unjudged.count(static_cast<int>(item)) != 0 ? -1 : m_expected[index][static_cast<int>(item)];
      json += std::string(first ? "" : ", ") + "{\"token\": " + JsonText(it.token) + ", \"type\": " +
              JsonText(it.type) + ", \"name\": " + JsonText(it.name) + ", \"bytes\": " + JsonText(Base64(it.bytes)) +
              ", \"kind\": \"" + kKinds[it.kind] + "\", \"count\": " + std::to_string(count) + "}";
      first = false;
    }
    WriteFile(m_folder + "/expected" + std::to_string(index) + ".json", json + "]}\n");
    return ReadBack(index, written);
  }

  // The model opens what it wrote and finds each leaf as often as the account says.
  std::string ReadBack(int index, const std::string& written) {
    const std::string path = m_folder + "/reread" + std::to_string(index) + ".eml";
    WriteFile(path, written);
    std::map<int, int> found;
    {
      CMimeLetter2 reread(Wide(path), Wide(m_folder + "/rework" + std::to_string(index)), nullptr, 0, 0);
      for (IAttachment* p = reread.GetAttachmentHead(); p != nullptr; p = p->GetNextAttachment()) {
        m_kept.insert(PathOf(*p));
        if (p->IsType(attflag::kNotWrittenOut) || p->GetChildPtr() != nullptr) continue;
        const std::string content = ReadFile(PathOf(*p));
        for (size_t item = 0; item < m_items.size(); ++item) {
          if (m_items[item].kind == Item::kSigned) continue;
          for (size_t at = content.find(m_items[item].token); at != std::string::npos;
               at = content.find(m_items[item].token, at + 1)) {
            ++found[static_cast<int>(item)];
          }
        }
      }
    }
    for (size_t item = 0; item < m_items.size(); ++item) {
      if (m_items[item].kind == Item::kSigned) continue;
      const int expected = m_expected[index][static_cast<int>(item)];
      if (found[static_cast<int>(item)] != expected) {
        return "message " + std::to_string(index) + " read back by the model holds leaf " + m_items[item].token + " " +
               std::to_string(found[static_cast<int>(item)]) + " times, not " + std::to_string(expected);
      }
    }
    return "";
  }

  // Deletes the messages in random order, then the free parts; no part file may stay but a message's own.
  std::string DeleteAll() {
    while (true) {
      std::vector<int> live;
      for (size_t i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i] != nullptr) live.push_back(static_cast<int>(i));
      }
      if (live.empty()) break;
      DeleteMessage(live[static_cast<size_t>(m_choices.Below(static_cast<int>(live.size())))]);
    }
    while (!m_free.empty()) DeleteFree();
    if (!m_fault.empty()) return m_fault;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(m_folder, error)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = entry.path().string();
      const std::string name = entry.path().filename().string();
      if (entry.path().parent_path() == fs::path(m_folder) && name.find(".json") == std::string::npos &&
          name.find(".eml") == std::string::npos) {
        return "file left behind: " + path;
      }
      if (entry.path().parent_path() != fs::path(m_folder) && m_kept.count(path) == 0) {
        return "file left behind: " + path;
      }
    }
    return "";
  }

  void Clear() {
    for (auto& message : m_messages) message.reset();
    for (auto& [owner, head] : m_free) delete head;
    m_free.clear();
  }

  std::string m_folder;
  Choices& m_choices;
  Choices m_content;
  std::vector<Item> m_items;
  std::vector<std::unique_ptr<CMimeLetter2>> m_messages;
  std::map<int, CAttachment*> m_free;  // free chains by owner number
  int m_nextFree = kFree;
  std::map<CAttachment*, int> m_track;  // the leaf or signed entity each part stands for
  std::map<int, std::map<int, int>> m_expected;  // owner -> item -> how often
  std::set<int> m_unjudged;  // signed entities changed by an operation
  std::set<std::string> m_kept;  // part files of messages that went (they stay by design)
  std::string m_log;
  bool m_trace = false;
  std::string m_fault;
  int m_files = 0;
};

}  // namespace partops
