// The scratch folder of a growth bench: one message written at a size and at half of it, and a fresh work folder
// for every run. Unless AM_ROOT is set, the installation root lies inside the folder too. The object owns the
// folder and removes it with everything in it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace bench {

class ScaledMessages {
 public:
  // `make` gives the message's text for a size. `tag` names the folder under /tmp.
  ScaledMessages(const std::string& tag, const std::function<std::string(int)>& make, int size);
  ~ScaledMessages();
  ScaledMessages(const ScaledMessages&) = delete;
  ScaledMessages& operator=(const ScaledMessages&) = delete;

  // False when the folder or a message could not be made.
  bool Ready() const { return m_ready; }
  const std::string& Full() const { return m_full; }
  const std::string& Half() const { return m_half; }
  int HalfSize() const { return m_halfSize; }
  uintmax_t FullBytes() const;
  // A work folder name no run has had.
  std::string NextWork();

 private:
  std::string m_scratch;
  std::string m_full;
  std::string m_half;
  int m_halfSize;
  int m_runs = 0;
  bool m_ready = false;
};

}  // namespace bench
