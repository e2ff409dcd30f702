// Cabinets through libmspack; see CabExtractor.h. libmspack reads and writes through a table of I/O functions:
// ours reads the cabinet by descriptor and sends every member's bytes to the flat writer, so limits are counted
// as the bytes come and no path of libmspack's choosing is ever opened for writing.
#include "mimeletter/CabExtractor.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mspack.h>
#include <unistd.h>

#include "mimeletter/ArchiveReader.h"
#include "platform/win/WinFile.h"

namespace mimeletter {

namespace {

constexpr char kSink[] = "\x01member";  // the only name our table opens for writing

struct CabSystem {
  mspack_system table;  // first: libmspack passes the table's address back
  FlatFolderWriter* writer;
  int status;  // first failure of the writer
};

struct CabHandle {
  int fd;         // the cabinet; -1 for the member sink
  CabSystem* system;
};

mspack_file* OpenFile(mspack_system* self, const char* name, int mode) {
  auto* system = reinterpret_cast<CabSystem*>(self);
  if (mode == MSPACK_SYS_OPEN_WRITE) {
    if (std::strcmp(name, kSink) != 0) return nullptr;
    return reinterpret_cast<mspack_file*>(new CabHandle{-1, system});
  }
  if (mode != MSPACK_SYS_OPEN_READ) return nullptr;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return reinterpret_cast<mspack_file*>(new CabHandle{fd, system});
}

void CloseFile(mspack_file* file) {
  auto* handle = reinterpret_cast<CabHandle*>(file);
  if (handle == nullptr) return;
  if (handle->fd >= 0) ::close(handle->fd);
  delete handle;
}

int ReadFile(mspack_file* file, void* buffer, int bytes) {
  auto* handle = reinterpret_cast<CabHandle*>(file);
  if (handle->fd < 0 || bytes < 0) return -1;
  ssize_t got;
  do {
    got = ::read(handle->fd, buffer, static_cast<size_t>(bytes));
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<int>(got);
}

int WriteFile(mspack_file* file, void* buffer, int bytes) {
  auto* handle = reinterpret_cast<CabHandle*>(file);
  CabSystem* system = handle->system;
  if (handle->fd >= 0 || bytes < 0) return -1;
  const int status = system->writer->Write(buffer, static_cast<size_t>(bytes));
  if (status != kArchiveExtracted) {
    system->status = status;
    return -1;
  }
  return bytes;
}

int SeekFile(mspack_file* file, off_t offset, int mode) {
  auto* handle = reinterpret_cast<CabHandle*>(file);
  if (handle->fd < 0) return -1;
  const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
  return ::lseek(handle->fd, offset, whence) < 0 ? -1 : 0;
}

off_t TellFile(mspack_file* file) {
  auto* handle = reinterpret_cast<CabHandle*>(file);
  return handle->fd < 0 ? -1 : ::lseek(handle->fd, 0, SEEK_CUR);
}

void Message(mspack_file*, const char*, ...) {}
void* Alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void Free(void* ptr) { std::free(ptr); }
void Copy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

time_t DosTime(const mscabd_file& file) {
  std::tm when{};
  when.tm_year = file.date_y - 1900;
  when.tm_mon = file.date_m - 1;
  when.tm_mday = file.date_d;
  when.tm_hour = file.time_h;
  when.tm_min = file.time_m;
  when.tm_sec = file.time_s;
  when.tm_isdst = -1;
  const time_t t = std::mktime(&when);
  return t < 0 ? 0 : t;
}

// Limits on the sizes the cabinet declares, before anything is written.
int CheckDeclared(const mscabd_cabinet& cab, const ArchiveLimits& limits) {
  uint64_t count = 0;
  uint64_t total = 0;
  for (const mscabd_file* f = cab.files; f != nullptr; f = f->next) {
    if (++count > limits.maxEntries) return kArchiveTooManyEntries;
    if (f->length > limits.maxEntryBytes) return kArchiveEntryTooLarge;
    total += f->length;
    if (total > limits.maxTotalBytes) return kArchiveTotalTooLarge;
  }
  return kArchiveExtracted;
}

// Owns the decompressor and the open cabinet.
class Cabinet {
 public:
  explicit Cabinet(CabSystem& system) : m_decompressor(mspack_create_cab_decompressor(&system.table)) {}
  Cabinet(const Cabinet&) = delete;
  Cabinet& operator=(const Cabinet&) = delete;
  ~Cabinet() {
    if (m_cab != nullptr) m_decompressor->close(m_decompressor, m_cab);
    if (m_decompressor != nullptr) mspack_destroy_cab_decompressor(m_decompressor);
  }
  // libmspack keeps the name (it opens the cabinet again for each member): it lives as long as this object.
  mscabd_cabinet* Open(std::string path) {
    if (m_decompressor == nullptr) return nullptr;
    m_path = std::move(path);
    m_cab = m_decompressor->open(m_decompressor, m_path.c_str());
    return m_cab;
  }
  bool Extract(mscabd_file* file) {
    return m_decompressor->extract(m_decompressor, file, kSink) == MSPACK_ERR_OK;
  }

 private:
  mscab_decompressor* m_decompressor;
  std::string m_path;
  mscabd_cabinet* m_cab = nullptr;
};

}  // namespace

int CabExtractor::Extract(const std::wstring& cabinet, FlatFolderWriter& writer, const ArchiveLimits& limits,
                          uint32_t& members) {
  members = 0;
  CabSystem system{{OpenFile, CloseFile, ReadFile, WriteFile, SeekFile, TellFile, Message, Alloc, Free, Copy, nullptr},
                   &writer, kArchiveExtracted};
  Cabinet cab(system);
  mscabd_cabinet* opened = cab.Open(amwin::NativePath(cabinet));
  if (opened == nullptr) return kArchiveNotOpened;
  if (const int declared = CheckDeclared(*opened, limits); declared != kArchiveExtracted) return declared;
  for (mscabd_file* f = opened->files; f != nullptr; f = f->next) {
    const std::string raw(f->filename != nullptr ? f->filename : "");
    if (const int begun = writer.Begin(ArchiveReader::DecodeName(raw)); begun != kArchiveExtracted) return begun;
    if (!cab.Extract(f)) {
      writer.Abandon();
      return system.status != kArchiveExtracted ? system.status : kArchiveDataError;
    }
    writer.Finish(DosTime(*f), (f->attribs & MSCAB_ATTRIB_RDONLY) != 0);
    ++members;
  }
  return kArchiveExtracted;
}

}  // namespace mimeletter
