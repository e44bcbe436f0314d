#pragma once
#include <string>

namespace skewer::backend {

// The SQLite database holds the session secret and the outbox: only the server's own user may
// read it. Makes the folder of `databasePath` 0700 and the database with its -wal and -shm
// companions 0600, narrowing looser modes found there (one log line each); creates the database
// file with that mode when it is missing, so that SQLite's companions, which copy its mode, are
// born private.
void KeepDatabasePrivate(const std::string& databasePath);

} // namespace skewer::backend
