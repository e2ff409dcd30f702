// printf-style and FormatMessage-style formatting with Windows rules; see WinFormat.h.
//
// Conversions are parsed here and each argument is formatted on its own: glibc reads "%s" in a wide format as
// a narrow string, so a Windows format never reaches libc as it stands. Numbers go through narrow snprintf
// (their text is ASCII), strings and characters are converted and padded here.
#include "platform/win/WinFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <type_traits>

#include "platform/win/CodePage.h"

namespace amwin {

namespace {

// A width or precision (written or from '*') is clamped to this, so that no format makes us allocate gigabytes.
constexpr int kMaxWidth = 1 << 20;

// Highest FormatMessage insert number.
constexpr int kMaxInsert = 99;

enum class Size { kNone, kChar, kShort, kLong, kLongLong, kPointer, kLongDouble, kWide };

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = -1;
  bool widthStar = false;
  int precision = -1;
  bool precisionStar = false;
  Size size = Size::kNone;
  char conv = 0;
};

// How a FormatMessage argument slot is read from a va_list.
enum class ArgKind { kNone, kInt32, kInt64, kDouble, kPointer };

// Where the printf engine takes its arguments from, one at a time in format order.
class ArgSource {
 public:
  virtual ~ArgSource() = default;
  virtual int32_t Int32() = 0;
  virtual int64_t Int64() = 0;
  virtual double Double() = 0;
  virtual const void* Pointer() = 0;
};

class VaArgs final : public ArgSource {
 public:
  explicit VaArgs(va_list args) { va_copy(args_, args); }
  ~VaArgs() override { va_end(args_); }
  VaArgs(const VaArgs&) = delete;
  VaArgs& operator=(const VaArgs&) = delete;

  int32_t Int32() override { return va_arg(args_, int32_t); }
  int64_t Int64() override { return va_arg(args_, long long); }
  double Double() override { return va_arg(args_, double); }
  const void* Pointer() override { return va_arg(args_, const void*); }

 private:
  va_list args_;
};

// One FormatMessage argument, read before formatting starts.
struct Slot {
  ArgKind kind = ArgKind::kNone;
  int64_t bits = 0;
  double real = 0;
  const std::wstring* text = nullptr;  // set for inserts given as text
};

// Hands given slots to the printf engine in the order it asks for them.
class SlotArgs final : public ArgSource {
 public:
  SlotArgs(const Slot* const* order, int count) : order_(order), count_(count) {}

  int32_t Int32() override {
    const Slot& s = Next();
    if (s.text != nullptr) return static_cast<int32_t>(std::wcstol(s.text->c_str(), nullptr, 10));
    return static_cast<int32_t>(s.bits);
  }
  int64_t Int64() override {
    const Slot& s = Next();
    if (s.text != nullptr) return std::wcstoll(s.text->c_str(), nullptr, 10);
    return s.bits;
  }
  double Double() override {
    const Slot& s = Next();
    if (s.text != nullptr) return std::wcstod(s.text->c_str(), nullptr);
    return s.kind == ArgKind::kDouble ? s.real : static_cast<double>(s.bits);
  }
  const void* Pointer() override {
    const Slot& s = Next();
    if (s.text != nullptr) return s.text->c_str();
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(s.bits));
  }

 private:
  const Slot& Next() {
    static const Slot kEmpty;
    return next_ < count_ ? *order_[next_++] : kEmpty;
  }

  const Slot* const* order_;
  int count_;
  int next_ = 0;
};

template <typename Ch>
bool IsDigit(Ch c) {
  return c >= '0' && c <= '9';
}

template <typename Ch>
int ParseNumber(const Ch*& p) {
  int value = 0;
  for (; IsDigit(*p); ++p) {
    if (value < kMaxWidth) value = value * 10 + static_cast<int>(*p - '0');
  }
  return value > kMaxWidth ? kMaxWidth : value;
}

template <typename Ch>
bool ParseFlag(Ch c, Spec& spec) {
  switch (c) {
    case '-': spec.left = true; return true;
    case '+': spec.plus = true; return true;
    case ' ': spec.space = true; return true;
    case '#': spec.alt = true; return true;
    case '0': spec.zero = true; return true;
    default: return false;
  }
}

template <typename Ch>
void ParseSize(const Ch*& p, Spec& spec) {
  switch (*p) {
    case 'h':
      spec.size = p[1] == 'h' ? Size::kChar : Size::kShort;
      p += p[1] == 'h' ? 2 : 1;
      return;
    case 'l':
      spec.size = p[1] == 'l' ? Size::kLongLong : Size::kLong;
      p += p[1] == 'l' ? 2 : 1;
      return;
    case 'I':
      if (p[1] == '6' && p[2] == '4') {
        spec.size = Size::kLongLong;
        p += 3;
      } else if (p[1] == '3' && p[2] == '2') {
        spec.size = Size::kLong;
        p += 3;
      } else {
        spec.size = Size::kPointer;  // "%Id": pointer width
        p += 1;
      }
      return;
    case 'L': spec.size = Size::kLongDouble; break;  // double on Windows
    case 'w': spec.size = Size::kWide; break;
    case 'j': spec.size = Size::kLongLong; break;
    case 'z':
    case 't': spec.size = Size::kPointer; break;
    default: return;
  }
  ++p;
}

// Parses one conversion after its '%'; on success p is past the conversion character.
template <typename Ch>
bool ParseSpec(const Ch*& p, Spec& spec) {
  while (ParseFlag(*p, spec)) ++p;
  if (*p == '*') {
    spec.widthStar = true;
    ++p;
  } else if (IsDigit(*p)) {
    spec.width = ParseNumber(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      spec.precisionStar = true;
      ++p;
    } else {
      spec.precision = ParseNumber(p);  // "." alone is precision 0
    }
  }
  ParseSize(p, spec);
  static constexpr char kConversions[] = "diouxXcCsSeEfFgGaApn%";
  const uint32_t c = static_cast<uint32_t>(*p);
  if (c == 0 || c > 0x7F || std::strchr(kConversions, static_cast<int>(c)) == nullptr) return false;
  spec.conv = static_cast<char>(c);
  ++p;
  return true;
}

bool IsWideText(const Spec& spec, bool wideFormat) {
  if (spec.size == Size::kShort || spec.size == Size::kChar) return false;
  if (spec.size == Size::kLong || spec.size == Size::kWide) return true;
  const bool otherWidth = spec.conv == 'C' || spec.conv == 'S';
  return otherWidth ? !wideFormat : wideFormat;
}

bool Is64Bit(const Spec& spec) {
  return spec.size == Size::kLongLong || spec.size == Size::kPointer;
}

ArgKind KindOf(const Spec& spec) {
  switch (spec.conv) {
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      return ArgKind::kDouble;
    case 's': case 'S': case 'p': case 'n': case '%':
      return ArgKind::kPointer;
    case 'c': case 'C':
      return ArgKind::kInt32;
    default:
      return Is64Bit(spec) ? ArgKind::kInt64 : ArgKind::kInt32;
  }
}

void ResolveStars(Spec& spec, ArgSource& args) {
  if (spec.widthStar) {
    const int64_t w = args.Int32();
    if (w < 0) spec.left = true;
    const int64_t magnitude = w < 0 ? -w : w;
    spec.width = static_cast<int>(magnitude > kMaxWidth ? kMaxWidth : magnitude);
  }
  if (spec.precisionStar) {
    const int32_t p = args.Int32();
    spec.precision = p < 0 ? -1 : (p > kMaxWidth ? kMaxWidth : p);
  }
}

template <typename Ch>
void AppendAscii(std::basic_string<Ch>& out, std::string_view text) {
  for (char c : text) out += static_cast<Ch>(static_cast<unsigned char>(c));
}

template <typename Ch>
void Pad(std::basic_string<Ch>& out, std::basic_string_view<Ch> text, const Spec& spec) {
  const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  const size_t fill = width > text.size() ? width - text.size() : 0;
  if (spec.left) {
    out += text;
    out.append(fill, static_cast<Ch>(' '));
  } else {
    // Windows pads strings and characters with zeros too when the '0' flag is given.
    out.append(fill, static_cast<Ch>(spec.zero ? '0' : ' '));
    out += text;
  }
}

std::string NumberFormat(const Spec& spec, const char* length) {
  std::string f = "%";
  if (spec.left) f += '-';
  if (spec.plus) f += '+';
  if (spec.space) f += ' ';
  if (spec.alt) f += '#';
  if (spec.zero) f += '0';
  if (spec.width >= 0) f += std::to_string(spec.width);
  if (spec.precision >= 0) f += '.' + std::to_string(spec.precision);
  f += length;
  f += spec.conv;
  return f;
}

template <typename T>
std::string PrintNumber(const std::string& format, T value) {
  const int n = std::snprintf(nullptr, 0, format.c_str(), value);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, format.c_str(), value);
  return text;
}

int64_t ReadSigned(const Spec& spec, ArgSource& args) {
  switch (spec.size) {
    case Size::kChar: return static_cast<signed char>(args.Int32());
    case Size::kShort: return static_cast<int16_t>(args.Int32());
    case Size::kLongLong:
    case Size::kPointer: return args.Int64();
    default: return args.Int32();
  }
}

uint64_t ReadUnsigned(const Spec& spec, ArgSource& args) {
  switch (spec.size) {
    case Size::kChar: return static_cast<uint8_t>(args.Int32());
    case Size::kShort: return static_cast<uint16_t>(args.Int32());
    case Size::kLongLong:
    case Size::kPointer: return static_cast<uint64_t>(args.Int64());
    default: return static_cast<uint32_t>(args.Int32());
  }
}

// Text of the other width goes through the ANSI code page, as Windows converts it.
template <typename Ch>
std::basic_string<Ch> ToFormatWidth(std::string_view text) {
  if constexpr (std::is_same_v<Ch, char>) {
    return std::string(text);
  } else {
    return NarrowToWide(text, CP_ACP);
  }
}

template <typename Ch>
std::basic_string<Ch> ToFormatWidth(std::wstring_view text) {
  if constexpr (std::is_same_v<Ch, wchar_t>) {
    return std::wstring(text);
  } else {
    return WideToNarrow(text, CP_ACP);
  }
}

template <typename Ch>
void FormatString(const Spec& spec, ArgSource& args, std::basic_string<Ch>& out) {
  const void* arg = args.Pointer();
  const size_t limit = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : SIZE_MAX;
  std::basic_string<Ch> text;
  if (arg == nullptr) {
    text = ToFormatWidth<Ch>(std::string_view("(null)").substr(0, limit));
  } else if (IsWideText(spec, std::is_same_v<Ch, wchar_t>)) {
    // With a precision the text need not be terminated: never look past it.
    const wchar_t* w = static_cast<const wchar_t*>(arg);
    text = ToFormatWidth<Ch>(std::wstring_view(w, limit == SIZE_MAX ? std::wcslen(w) : wcsnlen(w, limit)));
  } else {
    const char* s = static_cast<const char*>(arg);
    text = ToFormatWidth<Ch>(std::string_view(s, limit == SIZE_MAX ? std::strlen(s) : strnlen(s, limit)));
  }
  Pad<Ch>(out, text, spec);
}

template <typename Ch>
void FormatChar(const Spec& spec, ArgSource& args, std::basic_string<Ch>& out) {
  const int32_t value = args.Int32();
  std::basic_string<Ch> text;
  if (IsWideText(spec, std::is_same_v<Ch, wchar_t>)) {
    const wchar_t c = static_cast<wchar_t>(value);
    text = c == 0 ? std::basic_string<Ch>(1, Ch(0)) : ToFormatWidth<Ch>(std::wstring_view(&c, 1));
  } else {
    const char c = static_cast<char>(value);
    text = c == 0 ? std::basic_string<Ch>(1, Ch(0)) : ToFormatWidth<Ch>(std::string_view(&c, 1));
  }
  Pad<Ch>(out, text, spec);
}

// Windows prints a pointer as all its hex digits, upper case, without "0x".
template <typename Ch>
void FormatPointer(const Spec& spec, ArgSource& args, std::basic_string<Ch>& out) {
  char digits[2 * sizeof(void*) + 1];
  std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(args.Pointer())));
  std::basic_string<Ch> text;
  AppendAscii(text, digits);
  Pad<Ch>(out, text, spec);
}

template <typename Ch>
void FormatOne(Spec spec, ArgSource& args, std::basic_string<Ch>& out) {
  ResolveStars(spec, args);
  switch (spec.conv) {
    case 'd': case 'i':
      AppendAscii(out, PrintNumber(NumberFormat(spec, "ll"), static_cast<long long>(ReadSigned(spec, args))));
      break;
    case 'u': case 'o': case 'x': case 'X':
      AppendAscii(out,
                  PrintNumber(NumberFormat(spec, "ll"), static_cast<unsigned long long>(ReadUnsigned(spec, args))));
      break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      AppendAscii(out, PrintNumber(NumberFormat(spec, ""), args.Double()));  // 'L' is double on Windows
      break;
    case 'c': case 'C': FormatChar(spec, args, out); break;
    case 's': case 'S': FormatString(spec, args, out); break;
    case 'p': FormatPointer(spec, args, out); break;
    case 'n': args.Pointer(); break;  // refused: nothing is ever written through the argument
    default: out += static_cast<Ch>('%'); break;
  }
}

template <typename Ch>
std::basic_string<Ch> Printf(const Ch* format, ArgSource& args) {
  std::basic_string<Ch> out;
  if (format == nullptr) return out;
  const Ch* p = format;
  while (*p != 0) {
    if (*p != '%') {
      const Ch* end = p;
      while (*end != 0 && *end != '%') ++end;
      out.append(p, end);
      p = end;
      continue;
    }
    const Ch* q = p + 1;
    Spec spec;
    if (ParseSpec(q, spec)) {
      FormatOne(spec, args, out);
      p = q;
    } else {
      out += *p++;  // not a conversion: the '%' stands as written
    }
  }
  return out;
}

// A message text cut into literal text and inserts.
template <typename Ch>
struct Piece {
  std::basic_string<Ch> text;  // literal text, or the insert as written
  int number = 0;              // insert number, 0 for literal text
  Spec spec;
};

template <typename Ch>
void AppendLiteral(std::vector<Piece<Ch>>& pieces, std::basic_string_view<Ch> text) {
  if (pieces.empty() || pieces.back().number != 0) pieces.emplace_back();
  pieces.back().text += text;
}

// Parses the insert whose first digit is at p; p moves past it.
template <typename Ch>
Piece<Ch> ParseInsert(const Ch* percent, const Ch*& p) {
  Piece<Ch> piece;
  piece.number = static_cast<int>(*p++ - '0');
  if (IsDigit(*p)) piece.number = piece.number * 10 + static_cast<int>(*p++ - '0');
  piece.spec.conv = 's';  // without "!fmt!" an insert is text of the format's width
  if (*p == '!') {
    const Ch* close = p + 1;
    while (*close != 0 && *close != '!') ++close;
    if (*close == '!') {
      const Ch* q = p + 1;
      Spec spec;
      if (ParseSpec(q, spec) && q == close) piece.spec = spec;
      else piece.number = 0;  // not a format we know: the insert stays as written
      p = close + 1;
    }
  }
  piece.text.assign(percent, p);
  return piece;
}

// What "%c" stands for in a message: "%n" CR LF, "%r" CR, "%t" a tab, any other character itself ("%%", "%.").
template <typename Ch>
std::basic_string<Ch> EscapeText(Ch c) {
  switch (c) {
    case 'n': return {Ch('\r'), Ch('\n')};
    case 'r': return {Ch('\r')};
    case 't': return {Ch('\t')};
    default: return {c};
  }
}

template <typename Ch>
std::vector<Piece<Ch>> ParseMessage(const Ch* format) {
  std::vector<Piece<Ch>> pieces;
  if (format == nullptr) return pieces;
  const Ch* p = format;
  while (*p != 0) {
    if (*p != '%') {
      const Ch* end = p;
      while (*end != 0 && *end != '%') ++end;
      AppendLiteral<Ch>(pieces, std::basic_string_view<Ch>(p, static_cast<size_t>(end - p)));
      p = end;
      continue;
    }
    const Ch* percent = p++;
    const Ch c = *p;
    if (c >= '1' && c <= '9') {
      pieces.push_back(ParseInsert(percent, p));
      continue;
    }
    if (c == '0') break;  // "%0" ends the message
    if (c == 0) {
      AppendLiteral<Ch>(pieces, std::basic_string_view<Ch>(percent, 1));  // a lone '%' at the end stays
      break;
    }
    AppendLiteral<Ch>(pieces, EscapeText(c));
    ++p;
  }
  return pieces;
}

int StarCount(const Spec& spec) {
  return (spec.widthStar ? 1 : 0) + (spec.precisionStar ? 1 : 0);
}

// The type of each argument slot, 1-based, as the inserts referring to it first give it. An insert with '*'
// takes its arguments in printf order from its own number on: "%1!*.*s!" reads width 1, precision 2, text 3.
// Returns the highest slot referred to.
template <typename Ch>
int SlotKinds(const std::vector<Piece<Ch>>& pieces, std::vector<Slot>& slots) {
  int highest = 0;
  slots.assign(kMaxInsert + 3, Slot());
  for (const Piece<Ch>& piece : pieces) {
    if (piece.number == 0) continue;
    const int stars = StarCount(piece.spec);
    for (int i = 0; i <= stars; ++i) {
      Slot& slot = slots[piece.number + i];
      if (slot.kind == ArgKind::kNone) slot.kind = i < stars ? ArgKind::kInt32 : KindOf(piece.spec);
    }
    if (piece.number + stars > highest) highest = piece.number + stars;
  }
  return highest;
}

void ReadSlot(Slot& slot, ArgSource& args) {
  switch (slot.kind) {
    case ArgKind::kInt32: slot.bits = args.Int32(); break;
    case ArgKind::kInt64: slot.bits = args.Int64(); break;
    case ArgKind::kDouble: slot.real = args.Double(); break;
    default: slot.bits = static_cast<int64_t>(reinterpret_cast<uintptr_t>(args.Pointer())); break;
  }
}

// Writes the pieces with the first `available` slots given; an insert that needs a later one stays as written.
template <typename Ch>
std::basic_string<Ch> WriteMessage(const std::vector<Piece<Ch>>& pieces, const std::vector<Slot>& slots,
                                   int available) {
  std::basic_string<Ch> out;
  for (const Piece<Ch>& piece : pieces) {
    const int stars = StarCount(piece.spec);
    if (piece.number == 0 || piece.number + stars > available) {
      out += piece.text;
      continue;
    }
    const Slot* order[3];
    for (int i = 0; i <= stars; ++i) order[i] = &slots[piece.number + i];
    SlotArgs args(order, stars + 1);
    FormatOne(piece.spec, args, out);
  }
  return out;
}

template <typename Ch>
std::basic_string<Ch> MessageFromVaList(const Ch* format, va_list args, int count) {
  const std::vector<Piece<Ch>> pieces = ParseMessage(format);
  std::vector<Slot> slots;
  int available = SlotKinds(pieces, slots);
  if (count >= 0 && count < available) available = count;
  VaArgs source(args);
  for (int i = 1; i <= available; ++i) ReadSlot(slots[i], source);  // unreferenced slots: pointer size
  return WriteMessage(pieces, slots, available);
}

}  // namespace

std::wstring FormatV(const wchar_t* format, va_list args) {
  VaArgs source(args);
  return Printf(format, source);
}

std::string FormatV(const char* format, va_list args) {
  VaArgs source(args);
  return Printf(format, source);
}

std::wstring Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatV(format, args);
  va_end(args);
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

std::wstring FormatMessageV(const wchar_t* format, va_list args, int count) {
  return MessageFromVaList(format, args, count);
}

std::string FormatMessageV(const char* format, va_list args, int count) {
  return MessageFromVaList(format, args, count);
}

std::wstring FormatMessageStrings(const wchar_t* format, const std::vector<std::wstring>& inserts) {
  std::vector<Piece<wchar_t>> pieces = ParseMessage(format);
  for (Piece<wchar_t>& piece : pieces) {
    // The text goes in as it stands: only width, justification and a string precision apply.
    if (piece.number == 0) continue;
    Spec& spec = piece.spec;
    if (spec.conv != 's' && spec.conv != 'S') spec.precision = -1, spec.precisionStar = false;
    spec.conv = 's';
    spec.size = Size::kNone;
  }
  std::vector<Slot> slots(kMaxInsert + 3);
  const int available = static_cast<int>(inserts.size() < kMaxInsert ? inserts.size() : kMaxInsert);
  for (int i = 1; i <= available; ++i) slots[i].text = &inserts[static_cast<size_t>(i - 1)];
  return WriteMessage(pieces, slots, available);
}

}  // namespace amwin
