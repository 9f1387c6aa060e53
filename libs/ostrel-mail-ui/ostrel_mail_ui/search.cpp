/*
 * Prints one line of timings for an applied search to stderr, and returns before formatting
 * anything unless list tracing is on.
 */
#include "ostrel_mail_ui/search.hpp"

#include <cstdio>
#include <fmt/format.h>
#include <ostrel_mail_ui/list_reload.hpp>

namespace ostrel_mail_ui::search {

void trace_search(std::size_t rows, double index_ms, double list_ms) {
    if (!list::list_trace_enabled())
        return;
    fmt::print(stderr, "Suche: {} Treffer, Index {:.1f} ms, Liste steht nach {:.1f} ms\n", rows,
               index_ms, list_ms);
}

} // namespace ostrel_mail_ui::search
