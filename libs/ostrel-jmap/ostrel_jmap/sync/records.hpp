#pragma once

// The engine's own stored records: outbox entries with their snapshots, the sync
// progress of an account, and the test for locally made ids. The engine is sync/engine.hpp.

#include <ostrel_jmap/sync/local_ids.hpp>
#include <ostrel_jmap/sync/outbox.hpp>
#include <ostrel_jmap/sync/progress.hpp>
