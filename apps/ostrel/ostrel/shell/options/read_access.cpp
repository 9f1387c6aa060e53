/*
 * Holds the state behind the access log and turns allow-list entries and log entries into display
 * lines. Showing the log sets an empty list at once, and the background reading later replaces it
 * through a callback on the page. The two line builders only read what they are given, so they can
 * run on every render.
 */
#include "ostrel/shell/options/read_access.hpp"

#include "ostrel/shell/options/mapi.hpp"

#include <fmt/format.h>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::shell::options::mapi {

void MapiPage::set_accounts(AccountList accounts, Ctx& ctx) {
    accounts_ = std::move(accounts);
    ctx.notify();
}

void MapiPage::toggle_log(Ctx& ctx) {
    if (log_) {
        // The list, the loading mark and the task go together: the callback below checks loading_,
        // so a result that still arrived would not bring back a hidden log.
        log_.reset();
        loading_ = false;
        reading_ = {}; // a reading still under way is dropped
        ctx.notify();
        return;
    }
    log_.emplace();
    const auto path = access_log_path();
    // Without a path no reading starts, so loading_ must stay false or the page would look busy
    // for good.
    loading_ = path.has_value();
    if (path)
        reading_ = ctx.background(
            [path = *path] { return read_access_log(path, kShownLogEntries); },
            [](MapiPage& page, Ctx& c, std::vector<LogEntry> entries) {
                if (!page.loading_)
                    return;
                page.loading_ = false;
                page.log_ = std::move(entries);
                c.notify();
            });
    ctx.notify();
}

std::string_view program_file_name(std::string_view program) {
    const auto at = program.find_last_of("/\\");
    // "C:\Tools\scan.exe" gives "scan.exe", and a path ending in a separator gives an empty name.
    // The result points into the caller's text and must not outlive it.
    return at == std::string_view::npos ? program : program.substr(at + 1);
}

std::vector<ListLine> allow_list_lines(const UserAccess& access) {
    std::vector<ListLine> lines;
    lines.reserve(access.allowed.size());
    for (std::size_t i = 0; i < access.allowed.size(); ++i) {
        AllowEntryLines texts = allow_entry_lines(access.allowed[i], true);
        // The id is the entry's position, so it names a line only as long as the list keeps its
        // order.
        lines.push_back({std::to_string(i), std::move(texts.title), std::move(texts.detail)});
    }
    return lines;
}

std::vector<ListLine> log_lines(const std::vector<LogEntry>& log,
                                const ostrel_i18n::Formats& formats) {
    std::vector<ListLine> lines;
    lines.reserve(log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        const LogEntry& e = log[i];
        std::vector<std::string> parts;
        if (e.publisher)
            parts.push_back(*e.publisher);
        if (e.account)
            parts.push_back(ostrel_i18n::tr_args("options-mapi-account-detail", {{"name", *e.account}}));
        parts.push_back(e.function);
        parts.push_back(
            ostrel_i18n::tr_args("options-mapi-count", {{"name", std::to_string(e.count)}}));
        // An allowed access wins over any reason text; of the refusals only "account-unavailable"
        // has its own wording.
        parts.push_back(ostrel_i18n::tr(e.allowed                          ? "options-mapi-result-allowed"
                                        : e.reason == "account-unavailable" ? "options-mapi-result-no-account"
                                                                            : "options-mapi-result-denied"));
        std::string detail;
        for (const auto& part : parts) {
            if (!detail.empty())
                detail += " · ";
            detail += part;
        }
        lines.push_back({fmt::format("log-{}", i),
                         fmt::format("{} · {}",
                                     formats.format_timestamp(e.time.seconds, e.time.nanoseconds),
                                     program_file_name(e.program)),
                         std::move(detail)});
    }
    return lines;
}

} // namespace ostrel::shell::options::mapi
