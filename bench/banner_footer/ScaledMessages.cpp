// See ScaledMessages.h.
#include "bench/banner_footer/ScaledMessages.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace bench {

ScaledMessages::ScaledMessages(const std::string& tag, const std::function<std::string(int)>& make, int size)
    : m_halfSize(size / 2) {
  std::string pattern = "/tmp/" + tag + "-XXXXXX";
  // If the folder cannot be made, nothing is set up and the scratch path stays empty, so the
  // destructor removes nothing.
  if (mkdtemp(pattern.data()) == nullptr) return;
  m_scratch = pattern;
  // The overwrite flag is 0, so an AM_ROOT that is already set is kept; otherwise the root lies
  // inside the scratch folder.
  setenv("AM_ROOT", (m_scratch + "/root").c_str(), 0);
  m_full = m_scratch + "/full.eml";
  m_half = m_scratch + "/half.eml";
  std::ofstream full(m_full, std::ios::binary);
  std::ofstream half(m_half, std::ios::binary);
  full << make(size);
  half << make(m_halfSize);
  m_ready = full.flush().good() && half.flush().good();
}

ScaledMessages::~ScaledMessages() {
  std::error_code ignored;  // a bench leaves what it cannot remove in /tmp
  if (!m_scratch.empty()) fs::remove_all(m_scratch, ignored);
}

uintmax_t ScaledMessages::FullBytes() const { return fs::file_size(m_full); }

// Each call names a new folder, work1, work2 and so on; it is not created here.
std::string ScaledMessages::NextWork() { return m_scratch + "/work" + std::to_string(++m_runs); }

}  // namespace bench
