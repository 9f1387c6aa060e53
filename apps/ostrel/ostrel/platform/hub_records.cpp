// The hub's pure parts: what a desktop event shows, what a click asks for, and the texts.
#include "ostrel/platform/hub.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::platform {

// The item goes in last and unescaped. reminder_action cuts at the first colon after the module
// name, so an item "a:b" comes back whole as "a:b"; a module name must therefore hold no colon
// itself.
std::string reminder_key(ModuleKind module, std::string_view item) {
    std::string id = "reminder:";
    id += shell::module_kind_name(module);
    id += ':';
    id += item;
    return id;
}

namespace {

namespace notify = ostrel_platform::notify;

// Every value other than 5 and 15 gets the 60-minute text, so a new duration in reminder_record
// also needs a label here.
std::string snooze_label(std::uint32_t minutes) {
    if (minutes == 15)
        return ostrel_i18n::tr("platform-snooze-15");
    if (minutes == 5)
        return ostrel_i18n::tr("platform-snooze-5");
    return ostrel_i18n::tr("platform-snooze-60");
}

NotificationRecord new_mail_record(const desktop_event::NewMail& mail) {
    NotificationRecord record;
    // Without a message id this is just "mail:", which parse_action reads as opening the mail
    // module with no particular message.
    record.id = "mail:" + mail.message_id.value_or("");
    // With several messages the title gives the number and the body names the last one. A count of
    // 0 or 1 takes the plain form: sender as title, subject as body.
    if (mail.count >= 2) {
        record.title = ostrel_i18n::tr_args("platform-mail-many",
                                            {{"count", static_cast<std::int64_t>(mail.count)}});
        record.body = mail.sender + ": " + mail.subject;
    } else {
        record.title = mail.sender;
        record.body = mail.subject;
    }
    record.kind = NotificationKind::NewMail;
    return record;
}

NotificationRecord reminder_record(const desktop_event::Reminder& reminder) {
    NotificationRecord record;
    record.id = reminder_key(reminder.module, reminder.id);
    record.title = reminder.title;
    record.body = reminder.when;
    // An empty detail counts as none, otherwise the body would end in a dangling ", ".
    if (reminder.detail && !reminder.detail->empty())
        record.body += ", " + *reminder.detail;
    // The keys, such as "snooze:15", are read back by reminder_action, so the prefix and the plain
    // decimal number must match what it parses.
    for (const std::uint32_t minutes : {5U, 15U, 60U})
        record.actions.emplace_back("snooze:" + std::to_string(minutes), snooze_label(minutes));
    record.actions.emplace_back("dismiss", ostrel_i18n::tr("platform-reminder-dismiss"));
    record.urgent = true;
    record.kind = NotificationKind::Reminder;
    return record;
}

NotificationRecord send_failed_record(const desktop_event::SendFailed& failed) {
    NotificationRecord record;
    record.id = "send-failed:" + failed.message_id.value_or("");
    record.title = ostrel_i18n::tr("platform-send-failed");
    // Whichever of sender and subject is there gets shown. Events from desktop_event_of carry
    // neither, so they end at the general text.
    if (!failed.sender.empty() && !failed.subject.empty())
        record.body = failed.sender + "\n" + failed.subject;
    else if (!failed.sender.empty())
        record.body = failed.sender;
    else if (!failed.subject.empty())
        record.body = failed.subject;
    else
        record.body = ostrel_i18n::tr("platform-send-failed-text");
    record.kind = NotificationKind::SendFailed;
    return record;
}

// All of `text` as a decimal number that fits 32 bits.
std::optional<std::uint32_t> minutes_of(std::string_view text) {
    std::uint32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign or leading space for an unsigned value. "15x" stops before the end,
    // "4294967296" overflows, and both give none, as does an empty text.
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<HubAction> reminder_action(std::string_view rest,
                                         const std::optional<std::string>& action) {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto module = shell::module_kind_from_name(rest.substr(0, colon));
    if (!module)
        return std::nullopt;
    // The item may be empty or hold further colons; it is passed on as it stands.
    std::string item(rest.substr(colon + 1));
    // No action key means the notification itself was chosen, which opens the item.
    if (!action)
        return hub_action::Open{*module, std::move(item)};
    if (*action == "dismiss")
        return hub_action::Dismiss{*module, std::move(item)};
    constexpr std::string_view snooze = "snooze:";
    if (std::string_view(*action).starts_with(snooze)) {
        // Any number that fits is accepted, not just the three offered: "snooze:7" asks for 7
        // minutes. "snooze:" and "snooze:x" fall through to none.
        if (const auto minutes = minutes_of(std::string_view(*action).substr(snooze.size())))
            return hub_action::Snooze{*module, *minutes, std::move(item)};
    }
    return std::nullopt;
}

} // namespace

std::string_view kind_name(NotificationKind kind) {
    switch (kind) {
    case NotificationKind::NewMail:
        return "NewMail";
    case NotificationKind::Reminder:
        return "Reminder";
    case NotificationKind::SendFailed:
        return "SendFailed";
    case NotificationKind::Info:
        // Info leaves the switch for the final return, which also covers a value outside the
        // enumeration.
        break;
    }
    return "Info";
}

std::optional<NotificationRecord> build_notification(const DesktopEvent& event) {
    if (const auto* mail = std::get_if<desktop_event::NewMail>(&event))
        return new_mail_record(*mail);
    if (const auto* reminder = std::get_if<desktop_event::Reminder>(&event))
        return reminder_record(*reminder);
    if (const auto* failed = std::get_if<desktop_event::SendFailed>(&event))
        return send_failed_record(*failed);
    return std::nullopt;
}

NotificationRecord test_notification() {
    NotificationRecord record;
    record.title = ostrel_i18n::tr("platform-test-title");
    record.body = ostrel_i18n::tr("platform-test-body");
    record.id = "test";
    record.kind = NotificationKind::Info;
    return record;
}

namespace {

// The server reads the body as its small markup (b, i, u, a, img) and its entities; the summary
// it shows as plain text.
std::string markup_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands written here are not escaped again: "<b>" becomes
    // "&lt;b&gt;" and a literal "&amp;" becomes "&amp;amp;". Bytes of multi-byte UTF-8 characters
    // pass unchanged, since the five escaped characters are ASCII.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

notify::Notification to_notification(const NotificationRecord& record,
                                     std::optional<ModuleKind> reminder_module) {
    notify::Notification out;
    out.title = record.title;
    out.body = markup_escaped(record.body);
    // The key carries the record's id, the form that parse_action takes apart.
    out.key = record.id;
    out.actions = record.actions;
    out.urgency = record.urgent ? 1 : 0;
    switch (record.kind) {
    case NotificationKind::NewMail:
        out.kind = 0;
        break;
    case NotificationKind::SendFailed:
        out.kind = 2;
        break;
    case NotificationKind::Reminder:
        // An empty optional equals no module, so a reminder without a known module counts as an
        // event reminder.
        out.kind = reminder_module == ModuleKind::Tasks ? 3 : 1;
        break;
    case NotificationKind::Info:
        // No mail category for the desktop to file it under.
        out.kind = 1;
        break;
    }
    return out;
}

std::string unavailable_text(ostrel_platform::PlatformLimit limit) {
    // This text stands alone and takes no reason; the other limits fill theirs into the shared
    // sentence.
    if (limit == ostrel_platform::PlatformLimit::DisabledBySystem)
        return ostrel_i18n::tr("platform-disabled-by-system");
    return ostrel_i18n::tr_args("platform-unavailable",
                                {{"reason", ostrel_i18n::tr(ostrel_platform::text_key(limit))}});
}

std::string failed_text(std::string_view error) {
    return ostrel_i18n::tr_args("platform-failed", {{"error", std::string(error)}});
}

std::optional<HubAction> parse_action(std::string_view id,
                                      const std::optional<std::string>& action) {
    // Tested before the search for a colon, because "test" has none and would be turned away
    // there.
    if (id == "test") {
        if (action)
            return std::nullopt;
        return hub_action::Show{};
    }
    const auto colon = id.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view prefix = id.substr(0, colon);
    const std::string_view rest = id.substr(colon + 1);
    if (prefix == "reminder")
        return reminder_action(rest, action);
    // Only reminder records carry action keys, so a key together with any other id asks for
    // nothing known.
    if (action)
        return std::nullopt;
    if (prefix == "mail" || prefix == "send-failed") {
        hub_action::Open open{ModuleKind::Mail, std::nullopt};
        // "mail:" with nothing after it still opens the mail module, only without an id.
        if (!rest.empty())
            open.id = std::string(rest);
        return open;
    }
    return std::nullopt;
}

std::string tray_title(std::uint32_t unread) {
    if (unread == 0)
        return std::string(brand);
    return ostrel_i18n::tr_args("platform-tray-unread",
                                {{"count", static_cast<std::int64_t>(unread)}});
}

std::optional<DesktopEvent> Hub::desktop_event_of(const ostrel_jmap::sync::EngineEvent& event,
                                                  bool window_active) {
    namespace engine_event = ostrel_jmap::sync::engine_event;
    if (const auto* mail = std::get_if<engine_event::NewMail>(&event)) {
        const auto& messages = mail->group.messages;
        // back() below needs at least one message; an empty group shows nothing.
        if (messages.empty())
            return std::nullopt;
        const auto& last = messages.back();
        desktop_event::NewMail out;
        const auto& name = last.from.name;
        // A name made only of white space would leave the title blank, so the address stands in. A
        // usable name is kept untrimmed.
        out.sender = name && !ostrel_core::text::trim(*name).empty() ? *name : last.from.email;
        out.subject = last.subject;
        if (!last.id.empty())
            out.message_id = last.id.str();
        // The whole group becomes one event: three messages give count 3 and the details of the
        // third.
        out.count = messages.size();
        return out;
    }
    if (const auto* failed = std::get_if<engine_event::SendFailed>(&event)) {
        // A failed send is left out while the window is active; new mail is reported either way.
        if (window_active)
            return std::nullopt;
        desktop_event::SendFailed out;
        if (!failed->message.empty())
            out.message_id = failed->message.str();
        return out;
    }
    return std::nullopt;
}

} // namespace ostrel::platform
