/*
 * Reads the trusted senders from a JSON file at start, hands them to the mail module, and rewrites
 * the file when the module announces a new one. Reading and writing both go through the same
 * cleaning step, so the file and the list handed to the module follow the same rules. The
 * subscription holds the module weakly and owns the path, so saving goes on for as long as the
 * caller keeps the subscription.
 */
#include "ostrel/wiring/picture_senders.hpp"

#include "ostrel/main/json_file.hpp"
#include "ostrel/main/log.hpp"

#include <nlohmann/json.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <unordered_set>
#include <utility>

namespace ostrel::wiring {

namespace {

constexpr std::string_view kFileName = "picture-senders.json";

// Trimmed, without blanks and without repeats by the address rule, in the given order; past
// the limit the oldest go, since the module appends each newly trusted sender.
template <class Range> std::vector<std::string> cleaned(const Range& addresses) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& address : addresses) {
        const std::string_view trimmed = ostrel_core::text::trim(address);
        if (!trimmed.empty() && seen.insert(ostrel_mail_ui::reading::address_key(trimmed)).second)
            out.emplace_back(trimmed);
    }
    // Runs after the repeats are gone, so they do not push real entries out: 10,002 different
    // addresses lose the first two.
    if (out.size() > kMaxPictureSenders)
        out.erase(out.begin(), out.end() - std::ptrdiff_t(kMaxPictureSenders));
    return out;
}

} // namespace

std::optional<std::filesystem::path> picture_senders_path() {
    auto dir = main::config_dir();
    if (!dir)
        return std::nullopt;
    return *dir / kFileName;
}

std::vector<std::string> parse_picture_senders(std::string_view text) {
    const std::optional<main::ParsedJson> parsed = main::parse_json(text);
    if (!parsed || !parsed->value.is_object())
        return {};
    const auto senders = parsed->value.find("senders");
    if (senders == parsed->value.end() || !senders->is_array())
        return {};
    // Views into the strings owned by parsed, which lives to the end of the function; cleaned
    // copies them into strings of their own.
    std::vector<std::string_view> addresses;
    // Entries that are not strings are passed over without giving up the rest of the list.
    for (const nlohmann::json& entry : *senders)
        if (entry.is_string())
            addresses.emplace_back(entry.get_ref<const std::string&>());
    return cleaned(addresses);
}

std::string render_picture_senders(const std::vector<std::string>& senders) {
    nlohmann::ordered_json doc;
    doc["version"] = 1;
    doc["senders"] = cleaned(senders);
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw here.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> load_picture_senders(const std::filesystem::path& path) {
    const std::optional<std::string> text = main::read_json_or_set_aside(path);
    return text ? parse_picture_senders(*text) : std::vector<std::string>{};
}

ostrel_platform::IoStatus save_picture_senders(const std::filesystem::path& path,
                                               const std::vector<std::string>& senders) {
    return main::write_via_temp(path, render_picture_senders(senders));
}

ui_kit::Subscription
keep_picture_senders(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                     std::filesystem::path path) {
    namespace mm = ostrel_mail_ui::module;
    // Must come before path is moved into the subscription below. An empty result leaves the
    // module's own list untouched.
    const std::vector<std::string> kept = load_picture_senders(path);
    if (!kept.empty())
        mail.update([&](mm::MailModule& m, mm::MailModule::Ctx& ctx) {
            m.set_trusted_picture_senders(kept, ctx);
        });
    return ui_kit::subscribe<mm::MailModuleEvent>(
        mail, [weak = mail.downgrade(), path = std::move(path)](const mm::MailModuleEvent& event) {
            if (!std::holds_alternative<mm::TrustedPictureSender>(event.value))
                return;
            const auto module = weak.upgrade();
            if (!module)
                return;
            // The event is just the signal; the list comes from the module's current state, so one
            // write also covers senders added since.
            const auto saved = save_picture_senders(path, module->read().trusted_picture_senders());
            if (!saved)
                main::log(main::LogLevel::Warn, "{} nicht geschrieben: {}", path.string(),
                          saved.error().text);
        });
}

} // namespace ostrel::wiring
