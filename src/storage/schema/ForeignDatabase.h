// Telling the kernel's own task database from another program's SQLite file
// before anything is written to it: the schema check adds its tables to
// whatever it opens. Interface thread, on the connection just opened, before
// the serial worker uses it.
#pragma once

struct sqlite3;

namespace ZkTorvane {

// True for a file that holds tables, views, indexes or triggers of its own but
// no version table "Module": another program's data. False for a file with no
// schema yet, one with the version table, and one whose catalogue cannot be
// read (a damaged file, which the schema check refuses on its own).
bool IsForeignDatabase(sqlite3* db);

}  // namespace ZkTorvane
