// The address suggestions no single module can make alone: the compose window's recipient fields
// get the address book, the addresses the user wrote to and the calendar server's directory; the
// appointment window gets the address book alone, through the calendar source proxy.
//
// The addresses the user wrote to come from the Sent folder of each account, read again only after
// the mail data changed, never per keystroke. The engine marks the list stale from its own thread;
// everything else runs on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_ui/recipient_field/state.hpp>
#include <string>
#include <vector>

namespace ostrel::shell {

// An address with its display name when it has one (never a blank one).
using Suggestion = ostrel_ui::recipient_field::Recipient;

inline constexpr std::size_t max_correspondents = 200;
inline constexpr std::size_t max_suggestions = 8;

struct KnownCorrespondent {
    Suggestion suggestion;
    // Lower-cased once per rebuild, so the keystrokes only compare.
    std::string lower_name;
    std::string lower_address;
    bool operator==(const KnownCorrespondent&) const = default;
};

struct Correspondents {
    std::vector<KnownCorrespondent> entries;
    std::vector<std::string> addresses; // of the entries, in their order
};

// The recipients of the mail in each account's Sent folder (To, then Cc), newest message first
// (equal seconds: the larger sub-second part first), each address once compared lower-cased
// (the first occurrence wins), at most `max_correspondents`. Blank addresses are left out.
Correspondents read_correspondents(const ostrel_core::store::MailSource& source);

// `read_correspondents` of the source, kept until the mail data changes.
class KnownCorrespondents {
public:
    // Without a source the list is empty.
    explicit KnownCorrespondents(std::shared_ptr<const ostrel_core::store::MailSource> source);

    // Reads the source on the first call and on the first call after the list went stale (see
    // `follow`); otherwise hands out the same list. Main thread.
    std::shared_ptr<const Correspondents> list();

    // Marks the list stale on each event of the engine that can change mail data (not the arrival
    // of a body or an attachment). The listener holds the list weakly and stays with the engine.
    void follow(ostrel_jmap::client::Handle& engine);

private:
    std::shared_ptr<const ostrel_core::store::MailSource> source_;
    std::shared_ptr<std::atomic<bool>> stale_;
    std::shared_ptr<const Correspondents> list_;
};

// Whether the event can change what the mail source lists.
bool changes_mail_data(const ostrel_jmap::sync::EngineEvent& event);

std::shared_ptr<KnownCorrespondents>
known_correspondents(std::shared_ptr<const ostrel_core::store::MailSource> source);

// The compose window's recipient suggestions for a typed text, at most `max_suggestions`: the
// address book ranked with the known correspondents preferred, then the known correspondents whose
// lower-cased name or address holds the lower-cased text, then the calendar server's directory;
// only personal addresses, each once in any letter case. A blank text looks up nothing. Any of
// the three may be absent; that part is then empty. Main thread.
std::shared_ptr<const ostrel_ui::recipient_field::SuggestionProvider>
compose_suggestions(std::shared_ptr<KnownCorrespondents> correspondents,
                    std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> people,
                    std::shared_ptr<sources::calendar::CalendarProxy> calendar);

// The appointment window's suggestions: the address book alone, at most `max_suggestions`, for the
// calendar source proxy's suggestions slot (`CalendarProxy::set_suggestions`). Main thread.
std::shared_ptr<const sources::calendar::Suggestions>
attendee_suggestions(std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> people);

} // namespace ostrel::shell
