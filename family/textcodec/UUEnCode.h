// The uuencode transfer codec of non-MIME bodies: a block opened by a "begin <mode> <name>" line and closed by
// an "end" line.
//
// Decoding skips everything up to the first begin line, decodes each following line by the count in its first
// character (a short line is filled with zero bits, blanks and '`' after the counted characters are padding,
// other characters there are ignored) and stops at the first line that reads "end" between blanks. A begin line
// is the word begin, one space, an octal mode, one space and the name; or, as mail also has it, the word begin
// and blanks (space, tab, zero byte) before anything else: a name alone, a mode alone, a mode and a name with
// other blanks. Such a looser line counts only when the line after it decodes or ends the block; otherwise that
// next line is judged as a begin line itself. A body without a begin line, or a line with a character outside
// ' '..'`' among its counted characters, cannot be decoded (result 0, the lines before it are kept). A body that
// ends without an "end" line keeps everything decoded.
//
// Encoding writes the data lines (45 bytes each, '`' for zero) and the closing "`" and "end" lines, each ended
// by CR LF; the begin line in front of them is the part writer's. CMIME_UUEnCode writes it itself.
#pragma once

#include "family/bytebuf/BufferEx.h"
#include "family/textcodec/MIMECode.h"

class CUUEnCode : public CMIMECode {
  DECLARE_DYNCREATE(CUUEnCode)

 public:
  static constexpr int kBytesPerLine = 45;

  CUUEnCode();
  CUUEnCode(const CUUEnCode& other);
  CUUEnCode& operator=(const CUUEnCode& other);
  ~CUUEnCode() override;

  int TransferDecode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int more) override;
  int TransferEncode(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int last) override;
  void Reset() override;
  BOOL CopyFrom(const CMIMECode& source) override;

  // The file name of the begin line: set for encoding (wide names in the ANSI code page; CR, LF and zero bytes
  // become '_'), and replaced by the name of each begin line decoded (without its line break).
  void SetFileName(const char* name);
  void SetFileName(const wchar_t* name);
  const CBufferEx<char>& GetFileName() const { return m_FileName; }

 protected:
  // Whether the encoder writes the "begin 666 <name>" line itself.
  virtual bool WritesBeginLine() const { return false; }

 private:
  enum class DecodePhase { SeekBegin, Data, Done, Failed };
  // Progress through "begin <mode> " at the start of a line; Name once the mode field has ended.
  enum class BeginStep { Word, ModeLead, ModeSign, ModeZero, ModePrefix, ModeDigit, ModeUnderscore, ModeTrail, Name,
                         Dead };
  enum class BeginKind { None, Strict, Loose };
  enum class EndStep { Lead, E, N, D, Dead };
  struct DecodeState {
    DecodePhase phase = DecodePhase::SeekBegin;
    // begin line recognition, for the line being read while no block has begun for sure
    int wordPos = 0;
    BeginStep begin = BeginStep::Word;
    bool loose = false;           // the line began with "begin" and a blank
    CBufferEx<char> looseText;    // what follows "begin" on such a line
    bool tentative = false;       // a loose begin line waits for the line after it
    CBufferEx<char> tentativeName;
    // data line
    int lineChars = 0;      // characters of the line seen, the count character included
    int toDecode = 0;       // bytes the line still owes
    unsigned leftChar = 0;
    int leftBits = 0;
    bool badData = false;   // an illegal character among the counted ones
    EndStep end = EndStep::Lead;
    unsigned char line[64] = {};  // the line's decoded bytes, held until its end
    int lineLength = 0;
    CBufferEx<char> name;
  };
  struct EncodeState {
    unsigned char pending[kBytesPerLine] = {};
    int pendingCount = 0;
    bool begun = false;
  };

  void DecodeByte(unsigned char c, CBufferEx<char>& out);
  void SeekBeginByte(unsigned char c);
  BeginKind EndBeginLine(CBufferEx<char>& name);
  void StartBlock(BeginKind kind, const CBufferEx<char>& name);
  void DataByte(unsigned char c, CBufferEx<char>& out);
  void FinishDataLine(CBufferEx<char>& out);
  void StartDataLine(unsigned char countChar);
  void EncodeLine(const unsigned char* bytes, int count, CBufferEx<char>& out);
  void WriteBeginLine(CBufferEx<char>& out);

  CBufferEx<char> m_FileName;
  DecodeState m_decode;
  EncodeState m_encode;
};
