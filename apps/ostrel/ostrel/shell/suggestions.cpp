/*
 * Merges address suggestions from the address book, past correspondents and the calendar directory
 * into one short list. Each compose lookup takes the correspondents from a cached list, which
 * `list()` rebuilds from the Sent folders when an atomic flag marks it stale, and then passes the
 * candidates source by source to a collector that drops repeats and stops at the cap. The engine's
 * listener shares nothing but that flag with the cache, so the cached list needs no lock as long
 * as `list()` stays on one thread.
 */
#include "ostrel/shell/suggestions.hpp"

#include <algorithm>
#include <optional>
#include <ostrel/sources/people/suggestions.hpp>
#include <ostrel_core/collections.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

namespace ostrel::shell {

namespace {

namespace store = ostrel_core::store;
namespace text = ostrel_core::text;
namespace fields = ostrel_jmap_contacts::fields;
namespace ev = ostrel_jmap::sync::engine_event;

// Strips the blanks around a name and turns a name of nothing but blanks into nullopt, which is
// how suggestions never come to carry a blank name.
std::optional<std::string> name_of(std::string_view name) {
    const auto trimmed = text::trim(name);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

// Keeps the suggestions of personal addresses not met before, up to the cap.
class Collector {
public:
    explicit Collector(std::size_t cap) : cap_(cap) {}

    bool full() const { return out_.size() >= cap_; }

    // Addresses are compared lower-cased but kept in the spelling that came first. A later repeat
    // is dropped whole, even when it has a name that the first one lacked, so the order of the
    // calls decides which name is shown.
    void add(std::string_view address, std::optional<std::string> name) {
        const auto trimmed = text::trim(address);
        if (full() || !ostrel_core::collections::is_personal_address(trimmed))
            return;
        if (taken_.insert(text::to_lower(trimmed)).second)
            out_.push_back({std::string(trimmed), std::move(name)});
    }

    // Moves the list out, so the collector is spent afterwards: the taken addresses stay behind.
    std::vector<Suggestion> take() { return std::move(out_); }

private:
    std::size_t cap_;
    std::unordered_set<std::string> taken_;
    std::vector<Suggestion> out_;
};

// Compares bytes, so both sides must be lower-cased already. An empty needle would match
// everything; the caller returns on blank text before it gets here.
bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

} // namespace

Correspondents read_correspondents(const store::MailSource& source) {
    // The shared listings, not copies: the walk needs only the newest few hundred messages.
    std::vector<store::SharedList> lists;
    // An account with no Sent folder or no listing for it is skipped, and the others still count.
    for (const auto& account : source.accounts())
        if (const auto sent = source.folder_with_role(account.id, store::FolderRole::Sent))
            if (auto list = source.message_list(sent->id))
                lists.push_back(std::move(list));

    // The message pointers reach into the listings, so `lists` has to live as long as the entries
    // are used.
    struct Entry {
        store::Instant date;
        std::size_t order; // in the listings, so equal dates keep the source's order
        const store::Message* message;
    };
    std::vector<Entry> entries;
    for (const auto& list : lists)
        for (const auto& m : *list)
            entries.push_back({m->date, entries.size(), m.get()});
    // `std::partial_sort` does not keep the order of equal elements; comparing `order` last makes
    // the result the same on each run.
    const auto newer = [](const Entry& a, const Entry& b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.order < b.order;
    };

    Correspondents out;
    std::unordered_set<std::string> taken;
    const auto take = [&](const ostrel_core::Address& address) {
        const auto trimmed = text::trim(address.email);
        if (trimmed.empty())
            return;
        auto lower = text::to_lower(trimmed);
        // Inserts a copy, because the lower-cased text is moved into the entry below. The newest
        // message with an address also fixes its name: an older one cannot fill in a missing name.
        if (!taken.insert(lower).second)
            return;
        auto name = address.name ? name_of(*address.name) : std::nullopt;
        auto lower_name = name ? text::to_lower(*name) : std::string();
        out.addresses.emplace_back(trimmed);
        out.entries.push_back(
            {{std::string(trimmed), std::move(name)}, std::move(lower_name), std::move(lower)});
    };
    // Ordered a growing slice at a time: the cap is usually met within the first slice, so a
    // large folder is scanned rather than sorted.
    std::size_t done = 0;
    while (done < entries.size()) {
        // The slice doubles what is done once past 512. With 1300 messages the slices are 512, 512
        // and the remaining 276.
        const auto slice = std::min(entries.size() - done, std::max<std::size_t>(512, done));
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(done);
        // Sorts the newest of everything not yet walked to the front of the rest, so the slices
        // one after another read like a full sort.
        std::partial_sort(first, first + static_cast<std::ptrdiff_t>(slice), entries.end(), newer);
        for (auto it = first; it != first + static_cast<std::ptrdiff_t>(slice); ++it)
            for (const auto* list : {&it->message->to, &it->message->cc})
                for (const auto& address : *list) {
                    // Checked before each address, so the walk can stop in the middle of a message
                    // with many recipients.
                    if (out.entries.size() >= max_correspondents)
                        return out;
                    take(address);
                }
        done += slice;
    }
    return out;
}

// The flag starts out true, so the first `list()` reads the source.
KnownCorrespondents::KnownCorrespondents(std::shared_ptr<const store::MailSource> source)
    : source_(std::move(source)), stale_(std::make_shared<std::atomic<bool>>(true)) {}

// A rebuild makes a new object instead of changing the old one, so a list handed out earlier stays
// intact for whoever still holds it.
std::shared_ptr<const Correspondents> KnownCorrespondents::list() {
    // Cleared before the read, so a change reported during it leads to another.
    if (stale_->exchange(false) || !list_)
        list_ = std::make_shared<const Correspondents>(source_ ? read_correspondents(*source_)
                                                               : Correspondents{});
    return list_;
}

void KnownCorrespondents::follow(ostrel_jmap::client::Handle& engine) {
    // Captures the flag and not `this`: the listener may run after this object is gone, and then
    // finds no flag to set.
    engine.add_event_listener([stale = std::weak_ptr<std::atomic<bool>>(stale_)](
                                  const ostrel_jmap::sync::EngineEvent& e) {
        if (!changes_mail_data(e))
            return;
        if (const auto flag = stale.lock())
            flag->store(true);
    });
}

// Names the harmless events rather than the harmful ones, so a kind of event added later causes a
// needless reread at worst, not an outdated list.
bool changes_mail_data(const ostrel_jmap::sync::EngineEvent& event) {
    return !std::holds_alternative<ev::BodyReady>(event) &&
           !std::holds_alternative<ev::AttachmentReady>(event);
}

std::shared_ptr<KnownCorrespondents>
known_correspondents(std::shared_ptr<const store::MailSource> source) {
    return std::make_shared<KnownCorrespondents>(std::move(source));
}

std::shared_ptr<const ostrel_ui::recipient_field::SuggestionProvider>
compose_suggestions(std::shared_ptr<KnownCorrespondents> correspondents,
                    std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> people,
                    std::shared_ptr<sources::calendar::CalendarProxy> calendar) {
    return std::make_shared<const ostrel_ui::recipient_field::SuggestionProvider>(
        [correspondents = std::move(correspondents), people = std::move(people),
         calendar = std::move(calendar)](std::string_view typed) -> std::vector<Suggestion> {
            const auto lower = text::to_lower(text::trim(typed));
            // Without this return, a blank text would match each known correspondent.
            if (lower.empty())
                return {};
            const auto known =
                correspondents ? correspondents->list() : std::make_shared<const Correspondents>();

            fields::SuggestionOptions options;
            options.preferred = known->addresses;
            options.limit = max_suggestions;
            auto book = people ? fields::rank_address_suggestions(*people, typed, options)
                               : std::vector<fields::AddressSuggestion>{};
            // The three sources fill the same eight places in turn: with three from the book and
            // four more correspondents, one place is left for the directory. A correspondent the
            // book already gave takes no second place.
            Collector kept(max_suggestions);
            for (auto& s : book)
                kept.add(s.address, name_of(s.name));
            for (const auto& k : known->entries) {
                if (kept.full())
                    break;
                if (contains(k.lower_name, lower) || contains(k.lower_address, lower))
                    kept.add(k.suggestion.address, k.suggestion.name);
            }
            // The directory comes last, so it cannot change a full list.
            if (calendar && !kept.full())
                for (auto& person : calendar->search_directory(typed))
                    kept.add(person.address, name_of(person.name));
            return kept.take();
        });
}

std::shared_ptr<const sources::calendar::Suggestions>
attendee_suggestions(std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> people) {
    return sources::people::calendar_suggestions(std::move(people), max_suggestions);
}

} // namespace ostrel::shell
