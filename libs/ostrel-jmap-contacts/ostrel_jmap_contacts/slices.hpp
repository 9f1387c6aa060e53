#pragma once

// Work over a long list of cards shared out between a few threads, for the cache load and for
// preparing many cards at once; a short list stays on the calling thread.

#include <cstddef>
#include <functional>

namespace ostrel_jmap_contacts::slices {

// Calls `work(begin, end)` once for each of consecutive slices covering [0, count): on the
// caller's thread and, when the list is long, a few threads "ostrel-contacts-prepare", each
// taking the next slice when it is done with one; returns when all are done. `work` touches only
// the items of its slice.
void run(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work);

} // namespace ostrel_jmap_contacts::slices
