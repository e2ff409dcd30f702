// The part tree's links: whatever links, moves or takes out parts leaves every sibling chain doubly linked, every
// parent's child link on its eldest child and every part finding its parent; a very wide message is walked,
// changed and written whole.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using lettertest::kEnvelope;
using lettertest::Wide;

// mixed: a, b, c, alternative: x, y
const std::string kNested = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
                            "--BB\r\nContent-Type: text/plain\r\n\r\na\r\n"
                            "--BB\r\nContent-Type: text/plain\r\n\r\nb\r\n"
                            "--BB\r\nContent-Type: text/plain\r\n\r\nc\r\n"
                            "--BB\r\nContent-Type: multipart/alternative; boundary=\"CC\"\r\n\r\n"
                            "--CC\r\nContent-Type: text/plain\r\n\r\nx\r\n"
                            "--CC\r\nContent-Type: text/plain\r\n\r\ny\r\n--CC--\r\n--BB--\r\n";

// A part by what it holds: the header pseudo-parts as "head", multiparts by subtype, other parts by their file.
std::string Label(IAttachment* part) {
  if (part->IsType(attflag::kHeaderPseudoPart | attflag::kGraftedHead)) return "head";
  if (part->IsCType(IAttType::multipart)) return part->IsSubType(IAttType::alternative) ? "alternative" : "mixed";
  return harness::ReadTextFile(amwin::ToUtf8(part->GetFullPath().GetStdString()));
}

// Checks the chain that starts at `eldest` under `parent` (null: the top level) and below, appending the labels
// in pre-order.
void CheckChain(CAttachment* eldest, CAttachment* parent, std::vector<std::string>& labels) {
  // The eldest in a chain must have no elder sibling; a failed ASSERT here returns only from this
  // call, and the caller's label comparison then reports the mismatch.
  ASSERT_EQ(eldest->GetESiblingPtr(), nullptr);
  if (parent != nullptr) {
    // For a nested chain the parent's child link must point at this eldest part, so a change that
    // takes out or puts in front of the first child must move that link.
    ASSERT_EQ(parent->GetChildPtr(), eldest);
  }
  for (CAttachment* part = eldest; part != nullptr; part = part->GetYSiblingPtr()) {
    if (part->GetYSiblingPtr() != nullptr) {
      // Each forward link must be matched by the younger part's back link, which keeps the chain
      // doubly linked.
      ASSERT_EQ(part->GetYSiblingPtr()->GetESiblingPtr(), part);
    }
    // The parent found by searching must be the one whose chain holds the part; top-level parts
    // must find null.
    ASSERT_EQ(part->FindImmediateParent(), parent) << Label(part);
    labels.push_back(Label(part));
    // Children are checked right after their parent and before its younger siblings, so the labels
    // come out in pre-order, the same order the GetNextAttachment walk is expected to give.
    if (part->GetChildPtr() != nullptr) CheckChain(static_cast<CAttachment*>(part->GetChildPtr()), part, labels);
  }
}

// The labels of the tree checked link by link; the walk by GetNextAttachment must give the same order.
std::vector<std::string> CheckedTree(CMimeLetter2& message) {
  std::vector<std::string> labels;
  // The top-level chain starts at the message's attachment head and has no parent.
  auto* head = static_cast<CAttachment*>(message.GetAttachmentHead());
  CheckChain(head, nullptr, labels);
  std::vector<std::string> walked;
  // A second, independent walk; if the link fields and GetNextAttachment disagree, the two label
  // lists differ.
  for (IAttachment* part = head; part != nullptr; part = part->GetNextAttachment()) walked.push_back(Label(part));
  EXPECT_EQ(walked, labels);
  return labels;
}

// Each case opens messages through this fixture and builds new parts over files in its temporary
// folder.
class PartTreeTest : public ::testing::Test {
 public:  // the cases' changes reach the fixture's helpers
  // The character-type locale is set to C.UTF-8 before any case runs.
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  // Writes the bytes to a file of that name and opens a letter over it; the returned reference
  // stays valid until m_letters is cleared, because unique_ptr keeps each letter's address fixed
  // while the vector grows.
  CMimeLetter2& Open(const std::string& bytes, const std::string& name = "message") {
    const std::string path = m_folder.Path() + "/" + name + ".eml";
    harness::WriteTextFile(path, bytes);
    m_letters.push_back(std::make_unique<CMimeLetter2>(Wide(path), Work(), nullptr, 0, 0));
    return *m_letters.back();
  }
  // Every letter of a test uses the same work folder under the fixture's temporary folder.
  CStringW Work() const { return Wide(m_folder.Path() + "/work"); }

  // A new part over a file of its own holding `text`.
  CAttachment* NewPart(const std::string& text, CMimeLetter2* message) {
    // The counter makes each new file distinct (new1.txt, new2.txt, ...), so two parts never share
    // a file.
    const std::string path = m_folder.Path() + "/new" + std::to_string(++m_made) + ".txt";
    harness::WriteTextFile(path, text);
    return new CAttachment(Wide(path), "", "text/plain", 1, message, 0, 1);
  }

  // Members are destroyed in reverse order, so the letters in m_letters go before the temporary
  // folder holding their files is removed.
  harness::TempFolder m_folder{"mimeletter-tree-"};
  std::vector<std::unique_ptr<CMimeLetter2>> m_letters;
  int m_made = 0;
};

// Each case opens kNested afresh, applies its change through the label-to-part map, then must
// leave a tree that passes every link check and lists these labels in pre-order.
TEST_F(PartTreeTest, LinkOperationsKeepTheTreeWhole) {
  using Parts = std::map<std::string, CAttachment*>;
  const struct {
    const char* name;
    // The last argument collects parts a change takes out of the tree; the unique_ptrs delete them
    // after the final check of the iteration.
    std::function<void(PartTreeTest&, CMimeLetter2&, Parts&, std::vector<std::unique_ptr<CAttachment>>&)> change;
    std::vector<std::string> tree;
  } cases[] = {
      {"a younger child linked as its family's takes only itself out",
       [](PartTreeTest&, CMimeLetter2&, Parts& p, auto& out) {
         // b is a younger child, not mixed's eldest; after this link, disconnecting it must still
         // leave a and c joined and mixed's child link on a.
         p["b"]->SetFamilyPtrs(p["mixed"]);
         p["b"]->DisconnectAttachment();
         EXPECT_EQ(p["b"]->GetESiblingPtr(), nullptr);
         EXPECT_EQ(p["b"]->GetYSiblingPtr(), nullptr);
         EXPECT_EQ(p["b"]->FindImmediateParent(), nullptr);
         // Once disconnected, b is no longer reachable from the message, so it is handed to the
         // vector that deletes it.
         out.emplace_back(p["b"]);
       },
       {"head", "mixed", "a", "c", "alternative", "x", "y"}},
      {"the eldest child taken out leaves the next one eldest",
       [](PartTreeTest&, CMimeLetter2&, Parts& p, auto& out) {
         // a is mixed's eldest, so CheckChain will assert that mixed's child link has moved on to
         // b.
         p["a"]->DisconnectAttachment();
         out.emplace_back(p["a"]);
       },
       {"head", "mixed", "b", "c", "alternative", "x", "y"}},
      {"a multipart taken out carries its children",
       [](PartTreeTest&, CMimeLetter2&, Parts& p, auto& out) {
         // Disconnecting a multipart keeps x and y linked under it, so they leave the walk
         // together with it yet still find it as their parent.
         p["alternative"]->DisconnectAttachment();
         EXPECT_EQ(p["x"]->FindImmediateParent(), p["alternative"]);
         EXPECT_EQ(p["y"]->FindImmediateParent(), p["alternative"]);
         out.emplace_back(p["alternative"]);
       },
       {"head", "mixed", "a", "b", "c"}},
      {"parts moved under a new parent",
       [](PartTreeTest& t, CMimeLetter2& m, Parts& p, auto&) {
         CPtrArray moved;
         moved.Add(static_cast<IAttachment*>(p["x"]));
         moved.Add(static_cast<IAttachment*>(p["c"]));
         // x comes out of alternative and c out of mixed; per the case's name both go under the
         // new part n, which the expected order shows after y.
         m.MoveAttachments(t.NewPart("n", &m), moved);
       },
       {"head", "mixed", "a", "b", "alternative", "y", "n", "x", "c"}},
      {"a part inserted after a child",
       [](PartTreeTest& t, CMimeLetter2& m, Parts& p, auto&) { p["a"]->InsertAttachment(t.NewPart("i", &m)); },
       {"head", "mixed", "a", "i", "b", "c", "alternative", "x", "y"}},
      {"a chain added after the last part below a multipart",
       [](PartTreeTest& t, CMimeLetter2& m, Parts& p, auto&) {
         CAttachment* first = t.NewPart("p", &m);
         CAttachment* second = t.NewPart("q", &m);
         // This makes p the elder sibling of q; handing q to AddAttachment must still bring the
         // whole chain in, p first, after y.
         second->SetSiblingPtrs(first);
         p["alternative"]->AddAttachment(second);
       },
       {"head", "mixed", "a", "b", "c", "alternative", "x", "y", "p", "q"}},
      {"a new part linked in front of the eldest child becomes the eldest and is written",
       [](PartTreeTest& t, CMimeLetter2& m, Parts& p, auto&) {
         // The new part becomes a's elder sibling, so it must also take over mixed's child link.
         p["a"]->SetSiblingPtrs(t.NewPart("in front", &m));
         CBufferEx<char> out;
         out << m;
         // The new text must be followed by the boundary and then a, which shows the writer
         // follows the new eldest link.
         EXPECT_NE(out.View().find("in front\r\n--BB\r\nContent-Type: text/plain\r\n\r\na"), std::string_view::npos)
             << out.GetData();
       },
       {"head", "mixed", "in front", "a", "b", "c", "alternative", "x", "y"}},
      {"a part linked beside the message's own body goes into it; a child added behind the last part goes alone",
       [](PartTreeTest& t, CMimeLetter2& m, Parts& p, auto&) {
         // n goes into mixed after alternative rather than beside the body at top level, which is
         // why it follows y.
         p["mixed"]->InsertAttachment(t.NewPart("n", &m));
         // x is moved alone, leaving y as alternative's only child and eldest, and x comes last in
         // the walk.
         p["head"]->AddAttachment(p["x"]);
         EXPECT_EQ(p["alternative"]->GetChildPtr(), p["y"]);
       },
       {"head", "mixed", "a", "b", "c", "alternative", "y", "n", "x"}},
      {"the eldest child deleted",
       [](PartTreeTest&, CMimeLetter2& m, Parts& p, auto&) { EXPECT_EQ(m.DeleteAttachment(p["a"]), p["mixed"]); },
       {"head", "mixed", "b", "c", "alternative", "x", "y"}},
      {"an empty part linked and deleted",
       [](PartTreeTest& t, CMimeLetter2& m, Parts& p, auto&) {
         const std::string path = t.m_folder.Path() + "/empty.bin";
         harness::WriteTextFile(path, "");
         // A part over a zero-length file, built with another constructor, must report itself
         // empty.
         auto* empty = new CAttachment(Wide(path), 0, "base64", "application/octet-stream", &m);
         EXPECT_TRUE(empty->IsEmpty());
         p["b"]->InsertAttachment(empty);
         // The deleted part is not handed to the vector, and the tree returns to the original
         // eight labels.
         EXPECT_EQ(m.DeleteAttachment(empty), p["b"]);
       },
       {"head", "mixed", "a", "b", "c", "alternative", "x", "y"}},
      {"a message grafted onto a part without children",
       [](PartTreeTest& t, CMimeLetter2&, Parts& p, auto&) {
         // The other letter is kept in m_letters, so it lives until the next case clears them.
         CMimeLetter2& other = t.Open(kEnvelope + "Content-Type: text/plain\r\n\r\ng", "other");
         ASSERT_NE(other.GetAttachmentHead(), nullptr);
         // The other message's head and its single body part land right after b, so a second
         // "head" label appears in the walk.
         other.GraftAttachments(*p["b"]);
       },
       {"head", "mixed", "a", "b", "head", "g", "c", "alternative", "x", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's letters are destroyed before message.eml is written again.
    m_letters.clear();
    CMimeLetter2& message = Open(kNested);
    // The original tree is checked before the change, so a failure here points at parsing rather
    // than at the change.
    ASSERT_EQ(CheckedTree(message),
              (std::vector<std::string>{"head", "mixed", "a", "b", "c", "alternative", "x", "y"}));
    Parts parts;
    // Labels are unique in kNested, so each map key names one part; a duplicate label would
    // overwrite its entry.
    for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      parts[Label(part)] = static_cast<CAttachment*>(part);
    }
    std::vector<std::unique_ptr<CAttachment>> takenOut;
    c.change(*this, message, parts, takenOut);
    EXPECT_EQ(CheckedTree(message), c.tree);
  }
}

// Thousands of parts under one multipart: each finds its parent, and a message changed among them is written with
// every other part in its place.
TEST_F(PartTreeTest, VeryWideMessage) {
  constexpr int kParts = 3000;
  std::string text = kEnvelope + "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n";
  for (int i = 0; i < kParts; ++i) text += "--BB\r\nContent-Type: text/plain\r\n\r\npart " + std::to_string(i) + "\r\n";
  CMimeLetter2& message = Open(text + "--BB--\r\n");
  ASSERT_NE(message.GetAttachmentHead(), nullptr);
  // The first part in the walk is the header pseudo-part, so the multipart/mixed body is the next
  // one.
  auto* mixed = static_cast<CAttachment*>(message.GetAttachmentHead()->GetNextAttachment());
  ASSERT_TRUE(mixed->IsCType(IAttType::multipart));
  std::vector<IAttachment*> children;
  // Each of the 3000 children must find mixed by searching, which is the cost this test exercises
  // at width.
  for (IAttachment* child = mixed->GetChildPtr(); child != nullptr; child = child->GetNextStructuredAtt()) {
    ASSERT_EQ(child->FindImmediateParent(), mixed);
    children.push_back(child);
  }
  ASSERT_EQ(children.size(), static_cast<size_t>(kParts));
  // Deletes the child holding "part 1".
  message.DeleteAttachment(children[1]);
  CBufferEx<char> out;
  // Written through operator< here, not operator<<.
  out < message;
  const std::string written(out.GetData(), out.GetLength());
  size_t at = 0;
  for (int i = 0; i < kParts; ++i) {
    // The blank line before and boundary after keep "part 1" from matching inside "part 10" or
    // "part 100".
    const std::string part = "\r\n\r\npart " + std::to_string(i) + "\r\n--BB";
    // Searching from the end of the previous match also checks that the parts come out in their
    // original order.
    const size_t found = written.find(part, at);
    // The deleted part must be absent; `at` is left where part 0 ended, so part 2 is searched for
    // from there.
    if (i == 1) {
      EXPECT_EQ(found, std::string::npos);
      continue;
    }
    ASSERT_NE(found, std::string::npos) << i;
    at = found + part.size();
  }
  // The closing "--\r\n" must follow the last part's boundary directly.
  EXPECT_EQ(written.substr(at, 4), "--\r\n");
}

// Plug-ins built against the interface call it by slot: the slots of the operations whose place matters, counted
// from GetCFile (slot 1; the compiler gives the destructor two entries, so slots are counted from there).
TEST(PartInterfaceTest, SlotOrder) {
  const auto slot = [](auto member) { return lettertest::VirtualSlot(member); };
  // Slots are compared as distances from GetCFile, so the expected numbers are each fixed slot
  // minus one.
  const int first = slot(&IAttachment::GetCFile);
  EXPECT_EQ(slot(&IAttachment::GetType) - first, 6 - 1);
  EXPECT_EQ(slot(&IAttachment::CloneFile) - first, 24 - 1);
  EXPECT_EQ(slot(&IAttachment::IsMessageType) - first, 35 - 1);
  EXPECT_EQ(slot(&IAttachment::ProcessDir) - first, 36 - 1);
  EXPECT_EQ(slot(&IAttachment::GetDataStore) - first, 37 - 1);
  EXPECT_EQ(slot(&IAttachment::GetMimeLetterInterface) - first, 38 - 1);
  EXPECT_EQ(slot(&IAttachment::bIsMixed) - first, 39 - 1);
  EXPECT_EQ(slot(&IAttachment::SetLastModified) - first, 40 - 1);
  EXPECT_EQ(slot(&IAttachment::CheckFileModifiedOnDisk) - first, 41 - 1);
}

}  // namespace AM_UNITY_ID
}  // namespace
