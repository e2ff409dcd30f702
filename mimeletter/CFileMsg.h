// The file under every message and every MIME part: the class library's CFile with one look-ahead read, so a
// reader can tell whether a delimiter straddles the end of what it read. Message and part files are regular
// files, so a read that returns less than asked has met the end: it is not asked again. The file position is
// kept beside the descriptor (every move goes through these calls), so asking for it costs no system call, and
// a move to a known place only records it: reads and writes go there by offset, and the descriptor's own
// position stays where it was.
//
// While a message is demimed its files are read again and again (the message file by its header, preamble and
// body readers, a multipart part's file by each of its children): a file whose whole content is known here (a
// new file written through this handle, or a small file read whole from its start) can keep that content as a
// mirror, and reads, lengths and moves to the end are then answered from memory; a larger file read from its
// start can keep those first bytes (a prefix mirror), so reads that fall on them are answered from memory and
// only the rest comes from the file. Every write goes to the file as well (a prefix mirror goes at the first). Only the owner knows when no other handle writes the file: it starts the mirror and drops it (the
// message model does so around demiming); opening, closing, cutting the file and a write elsewhere than at
// its end drop it too.
//
// A mirrored file appended to again and again (the header pseudo-part gets each part's header while the
// message is demimed) can hold its appends in the mirror: they reach the file in one write when the owner asks
// for it, or when the mirror is dropped, the file closed or the object destroyed.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "platform/afx/CFile.h"

class CFileMsg : public CFile {
 public:
  CFileMsg();
  // Opens as CFile does; failures are the base class's exceptions.
  CFileMsg(LPCWSTR fileName, UINT openFlags);
  ~CFileMsg() override;

  // Reads up to count + lookAhead bytes; keeps `count` of them in `buf` and steps the file back over the rest.
  // Returns how many bytes (at most lookAhead) follow the ones kept: 0 or less when the file ended within the
  // requested bytes (-count when nothing was read).
  int ReadAhead(CBufferEx<char>& buf, int count, int lookAhead);
  // The same read under the name the part code uses.
  int ReadBuf(CBufferEx<char>& buf, int count, int lookAhead) { return ReadAhead(buf, count, lookAhead); }
  int GetLookAhead() const { return m_nLookAhead; }
  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  // Write of bytes that `source`'s mirror holds (a body written as it stands in its message): an empty mirror
  // that holds its writes refers to them there instead of copying them. Either file that changes its bytes
  // afterwards does so in storage of its own.
  void WriteFrom(const CFileMsg& source, std::string_view bytes);
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override;
  void Close() override;
  void Abort() override;
  // Takes over an open descriptor of `fileName` (closed with this object), at position 0.
  void Adopt(int fd, const CStringW& fileName);
  // Appends up to `count` bytes from `offset` to `buf` without moving the file position; returns how many.
  int ReadAt(LONGLONG offset, CBufferEx<char>& buf, int count);
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG dwNewLen) override;

  // Mirrors a file that is empty now (a new file, just made); false when no file is open.
  bool MirrorNewFile();
  // Mirrors a file whose whole content is `bytes`, as read from its start just now.
  void MirrorWholeFile(const char* bytes, int length);
  // Mirrors the first `length` bytes of a longer file, as read from its start just now.
  void MirrorPrefix(const char* bytes, int length);
  void DropMirror();
  bool IsMirrored() const { return m_bMirrored; }
  // Keeps later appends in the mirror only (a mirrored file; false otherwise).
  bool HoldWrites();
  // Writes the held appends to the file; failures are the base class's exceptions (nothing is held afterwards).
  void WriteHeld();
  // The same without exceptions, for closing paths that cannot report: false (errno set) when the file refused.
  bool TryWriteHeld() noexcept;
  // Appends `bytes` and gives the mirror up: for a file not read again through this handle, so that its last
  // bytes are not copied into a mirror nobody reads. Held appends and `bytes` go in one write. Failures are the
  // base class's exceptions (the mirror is gone either way).
  void WriteLastUnmirrored(std::string_view bytes);
  // Reads the file from its start into a mirror with one read sized from the length its open saw: the whole
  // file when it is shorter than kReadWholeLimit (a whole mirror), else its first kReadWholeLimit bytes (a
  // prefix mirror). Returns how many bytes are mirrored; the file position stays. Failures are the base class's
  // exceptions.
  int MirrorFromStart();
  // The mirrored bytes a read of `count` bytes at `offset` would give, without copying them: their address, with
  // `count` cut where a whole mirror ends; nullptr when such a read needs the file (no mirror, or past a prefix).
  const char* MirroredAt(LONGLONG offset, int& count) const;
  // Gives up the open file without closing it, for a caller that closes many at once: held appends are written
  // first (a failure goes unreported, as with Abort) and the mirror goes. Returns the descriptor, or -1 when no
  // file is open or this object does not own it.
  int ReleaseDescriptor() noexcept;
  // Closes descriptors, every run of consecutive numbers with one system call.
  static void CloseDescriptors(std::vector<int> fds) noexcept;
  // Largest content a mirror takes by appends (and MirrorWholeFile); a file that grows beyond it drops its
  // mirror. Appending copies every byte once more, which pays only while a file is small enough for the system
  // calls it spares to matter; a file read whole costs no copy of its own, so it may be longer.
  static constexpr int kMirrorLimit = 128 * 1024 - 256;
  static constexpr int kReadWholeLimit = 1024 * 1024;

 private:
  // Copies mirrored bytes from `offset` (with the file's bytes after a prefix mirror); how many. Failures of
  // the file are the base class's exceptions.
  UINT ReadMirror(LONGLONG offset, void* into, UINT count) const;
  bool IsWholeMirror() const { return m_bMirrored && !m_bPrefix; }
  // Lets the mirror go without writing what it holds.
  void ForgetMirror() noexcept;
  // Writes all bytes at `at` without moving the descriptor, as CFile::Write writes them at its position.
  void WriteAt(LONGLONG at, const void* lpBuf, UINT nCount);

  int m_nLookAhead = 0;
  mutable LONGLONG m_nPosition = -1;  // -1: not known, ask the system
  bool m_bBehind = false;             // the descriptor's position is not m_nPosition (which is known)
  bool m_bMirrored = false;
  // A mirror's bytes: storage that is not zeroed as it grows, and that goes to a few spares of its thread when
  // the last mirror using it goes, so the next file's mirror takes memory already in use instead of new pages.
  // Mirrors may share storage (one refers to bytes of another's); shared bytes are never changed in place.
  class MirrorBytes {
   public:
    MirrorBytes() = default;
    ~MirrorBytes() { Release(); }
    MirrorBytes(const MirrorBytes&) = delete;
    MirrorBytes& operator=(const MirrorBytes&) = delete;
    const char* data() const { return m_data ? m_data.get() + m_offset : nullptr; }
    size_t size() const { return m_size; }
    // Makes the content `length` bytes long, keeping what fits; bytes beyond the old end are the caller's to
    // fill.
    char* Resize(size_t length);
    void Assign(const char* bytes, size_t length);
    void Append(const char* bytes, size_t length);
    // Becomes `length` bytes of `other`'s from `offset` (within its content), in its storage.
    void Share(const MirrorBytes& other, size_t offset, size_t length);
    void Release();

   private:
    std::shared_ptr<char[]> m_data;
    size_t m_offset = 0;    // where the content starts in the storage
    size_t m_size = 0;
    size_t m_capacity = 0;  // of the storage, from its start
  };

  bool m_bPrefix = false;  // the mirror holds only the start of the file
  MirrorBytes m_mirror;    // the whole file (or its start) while mirrored
  bool m_bHolding = false;
  size_t m_nOnDisk = 0;  // while holding: how much of the mirror is in the file
};
