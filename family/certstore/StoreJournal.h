// A configuration store left in write-ahead-log mode needs a "-shm" file its readers can write: once the
// configuration is root's, the service's group could no longer read it. Taking it back makes such a store a
// rollback-journal database, its committed log content kept.
#pragma once

#include <string>
#include <vector>

namespace certstore {

// Every root's store directly in `root`/data still in write-ahead-log mode is replaced by a copy of the same
// owner, group and mode in rollback-journal mode, the log checkpointed into it, and its "-wal" and "-shm" files
// go. The log is replayed in a folder only root can enter: nothing of the account's is followed or written.
// What could not be done is appended to `said`.
void StoresToRollbackJournal(const std::string& root, std::vector<std::string>& said);

}  // namespace certstore
