// File helpers of the certificate store: whole-file reads that never wait on a FIFO or a device, and writes that replace a file atomically with
// the mode asked for (keys are written 0600 from the start, never readable by others for a moment).
#pragma once

#include <string>
#include <sys/types.h>

namespace certstore {

// Every read goes through amwin::ReadRegularFile: a FIFO, a device or a folder at the name is refused at once.
bool ReadWholeFile(const std::string& path, std::string& out);
// ReadWholeFile of a file the user chose: false with `why` saying, for the user, what stopped it.
bool ReadChosenFile(const std::string& path, std::string& out, std::string& why);
// Writes beside the target, syncs, then renames over it; false (nothing left behind) on failure.
// In the configuration's folders a key (a mode with no bits for others) stays root's alone unless it is the key
// the service serves; certificates and other files are read by the service's group.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);
// WriteFileAtomically of a key installed for the service to serve: in the configuration's folders its group
// reads it, elsewhere root alone.
bool WriteKeyToServe(const std::string& path, const std::string& bytes);
// Writes a file that must not exist yet: false with errno EEXIST when it does (it is kept as it was),
// false on any other failure; nothing is left behind either way.
bool WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode);
// `folder` joined with `name`; an absolute `name` stands alone.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace certstore
