// The message's RAR engine. None is built yet: CDecomp never takes RAR, so a RAR file stays a leaf part.
#include "mimeletter/IArchiveEngine.h"

IArchiveEngine::~IArchiveEngine() = default;

std::unique_ptr<IArchiveEngine> CreateRarEngine() { return nullptr; }
