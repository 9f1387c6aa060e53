// Carrying the unsent mail of a damaged mail cache into its new file (not part of the
// interface).
#pragma once

#include <functional>
#include <ostrel_jmap/persist/backend.hpp>
#include <ostrel_store/sqlite.hpp>
#include <string_view>
#include <vector>

namespace ostrel_jmap::persist::sqlite {

// What survives of a damaged cache: the unsent mail that still decodes, row by row.
struct Salvage {
    LoadedCache cache; // only outbox, outgoing, delivery and next_local
    bool any = false;  // some unsent mail was carried
    std::vector<DroppedRows> dropped;
};

// Reads the unsent mail of a damaged file: every row that SQLite can still read and that
// decodes, stepping over rows and pages it cannot read; counts the rest per table. Reads only
// the tables of the file that are exactly ours, so no SQL of its own runs.
// `own_table` says whether a table of the file is exactly ours; no other table is read.
Salvage salvage(ostrel_store::sqlite::Connection& c,
                const std::function<bool(std::string_view)>& own_table);
// Puts the carried rows into the new file, in one transaction; a failure leaves it empty.
void store_salvage(ostrel_store::sqlite::Connection& c, const LoadedCache& carried);

} // namespace ostrel_jmap::persist::sqlite
