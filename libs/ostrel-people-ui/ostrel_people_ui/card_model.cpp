/*
 * Turns one stored contact into plain strings and flags for drawing. `card_model` drives it: it
 * settles the name first, since the subtitle is compared with it, then adds the detail sections in
 * display order and ends with the initials and the avatar key. The text helpers work on grapheme
 * clusters, with byte offsets into UTF-8, and repair invalid input before they measure or cut it.
 * Two ICU objects are kept per thread between calls; everything else is computed anew from the
 * arguments.
 */
#include "ostrel_people_ui/card_model.hpp"

#include <memory>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/contact_list.hpp>
#include <ostrel_people_ui/countries.hpp>
#include <unicode/brkiter.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace ostrel_people_ui::card {

namespace fields = ostrel_jmap_contacts::fields;
namespace text = ostrel_core::text;

namespace {

// One character break iterator per thread: making one costs far more than using it, and every
// list row asks for its initials.
icu::BreakIterator* cluster_iterator() {
    // The initializer runs once per thread, so a failed creation leaves a null pointer for the
    // rest of that thread and is not tried again.
    thread_local const std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // Null tells `cluster_bounds` to do without ICU.
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return it.get();
}

// The byte offsets of the grapheme cluster boundaries of a valid UTF-8 text, 0 and the end
// included.
std::vector<std::size_t> cluster_bounds(std::string_view s) {
    // The leading 0 makes `size() - 1` the number of clusters, also for empty text, where that is
    // 0. An "e" with a combining U+0301 and then "x" gives {0, 3, 4}: two clusters in four bytes.
    std::vector<std::size_t> bounds{0};
    if (s.empty())
        return bounds;
    UErrorCode status = U_ZERO_ERROR;
    icu::BreakIterator* it = cluster_iterator();
    // Opened over the bytes themselves, so the iterator's positions are UTF-8 byte offsets and fit
    // `substr` directly.
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<std::int64_t>(s.size()), &status);
    // Without a usable iterator the whole text counts as one cluster: {0, size}.
    if (U_FAILURE(status) || it == nullptr) {
        utext_close(ut);
        bounds.push_back(s.size());
        return bounds;
    }
    // The iterator is shared within the thread, so the text is set at each call before any
    // boundary is read.
    it->setText(ut, status);
    for (std::int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        bounds.push_back(static_cast<std::size_t>(b));
    utext_close(ut);
    // Keeps the promise that the end is a bound, even when the iteration stops early.
    if (bounds.back() != s.size())
        bounds.push_back(s.size());
    return bounds;
}

// Expects valid, non-empty UTF-8; `word_initial` sees to both.
std::string first_cluster(std::string_view s) {
    // Below U+0300 no character joins the one before it, and below U+0600 none is a prepended
    // mark that joins the next: such a character before such a one, or before nothing, is a
    // cluster of its own (but CR LF is one). Most names need no ICU.
    std::size_t next = 0;
    const char32_t c = text::next_char(s, next);
    if (c < 0x600 && c != U'\r') {
        // The look-ahead moves a copy, so `next` still marks the end of the first character.
        // "Anna" returns "A" here, while "E" followed by U+0301 goes on to ICU and comes back as
        // three bytes.
        std::size_t after = next;
        if (next == s.size() || text::next_char(s, after) < 0x300)
            return std::string(s.substr(0, next));
    }
    const auto bounds = cluster_bounds(s);
    return std::string(s.substr(0, bounds.size() > 1 ? bounds[1] : s.size()));
}

// Tells `initials_of` whether two initials may stand side by side, judged by the first character
// of the cluster.
bool starts_with_letter(std::string_view s) {
    if (s.empty())
        return false;
    std::size_t i = 0;
    const char32_t c = text::next_char(s, i);
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // U+00AA is the first alphabetic character past ASCII, so lower ones need no property lookup.
    // U+FFFD, which takes the place of broken bytes, does not count as a letter.
    return c >= 0xAA && c != 0xFFFD &&
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Broken byte sequences are decoded lossily and encoded again, so the cluster functions get the
// valid UTF-8 they need.
std::string valid(std::string_view s) {
    return text::is_valid_utf8(s) ? std::string(s) : text::encode_utf8(text::decode_utf8_lossy(s));
}

// Shared by `card_name` and `contact_initials`, so the initials stand in the same order as the
// name beside them.
bool family_first_for(const ContactEntry& contact, const PeopleSettings& settings) {
    return fields::family_first(contact, settings.name_order == fields::NameOrder::FamilyGiven);
}

// The full upper case of a cluster, as `countries::to_upper` gives it, without making a case
// map or a UTF-16 copy per call; ASCII maps within itself.
std::string upper(std::string_view cluster) {
    // The cast matters where `char` is signed: a byte from 0x80 up would be negative there and
    // pass for ASCII.
    if (cluster.size() == 1 && static_cast<unsigned char>(cluster[0]) < 0x80) {
        const char c = cluster[0];
        return std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    // Made once per thread like the break iterator; when that fails, the calls on this thread go
    // to `countries::to_upper`.
    thread_local const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* made = ucasemap_open("", 0, &status);
        if (U_FAILURE(status)) {
            ucasemap_close(made);
            made = nullptr;
        }
        return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(made, &ucasemap_close);
    }();
    if (!map)
        return countries::to_upper(cluster);
    // Full upper case can be longer than its source: U+0390 has two bytes and becomes three
    // characters of two bytes, 6 in all. The buffer for it has 2 * 3 + 8 = 14.
    std::string out(cluster.size() * 3 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        ucasemap_utf8ToUpper(map.get(), out.data(), static_cast<std::int32_t>(out.size()),
                             cluster.data(), static_cast<std::int32_t>(cluster.size()), &status);
    // A result too long for the buffer is reported as a failure too, so it takes the slower path
    // instead of being cut.
    if (U_FAILURE(status))
        return countries::to_upper(cluster);
    // Drops the unused zero bytes behind the result.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The first cluster of the trimmed word, repaired when it is not valid UTF-8; empty when blank.
std::string word_initial(std::string_view word) {
    // Trimmed first, or a leading space would be taken for the initial.
    const std::string_view trimmed = text::trim(word);
    if (trimmed.empty())
        return {};
    if (text::is_valid_utf8(trimmed))
        return first_cluster(trimmed);
    // The repaired temporary lives until the call returns, and the result is a copy of its own.
    return first_cluster(valid(trimmed));
}

// Keeps the first non-blank initial and overwrites `last` with each later one, so middle words
// drop out: "Anna", "Maria", "Berg" give "AB". With "7" and "Berg" the first is no letter, and the
// result is "7".
std::string initials_of(std::span<const std::string_view> words) {
    std::string first;
    std::string last;
    std::size_t count = 0;
    for (const std::string_view word : words) {
        std::string initial = word_initial(word);
        if (initial.empty())
            continue;
        // `first` is copied, not moved, because the same initial also goes into `last` below.
        if (count++ == 0)
            first = initial;
        last = std::move(initial);
    }
    if (count == 0)
        return {};
    std::string out = upper(first);
    // With one word `first` and `last` are the same initial, so the count is what stops it from
    // being doubled.
    if (count == 1 || !starts_with_letter(first) || !starts_with_letter(last))
        return out;
    return out + upper(last);
}

} // namespace

// The views point at string literals and stay valid for the whole run. A value outside the
// enumerators falls back to the note, as in `section_icon`.
std::string_view section_title_key(CardSectionKind kind) {
    switch (kind) {
    case CardSectionKind::Email:
        return "people-card-email";
    case CardSectionKind::Phone:
        return "people-card-phone";
    case CardSectionKind::Address:
        return "people-card-address";
    case CardSectionKind::Birthday:
        return "people-card-birthday";
    case CardSectionKind::Note:
        return "people-card-note";
    case CardSectionKind::Categories:
        return "people-card-categories";
    }
    return "people-card-note";
}

// Kept in step with `section_title_key`: a new kind needs a case in both.
ostrel_ui::icons::AppIcon section_icon(CardSectionKind kind) {
    using ostrel_ui::icons::AppIcon;
    switch (kind) {
    case CardSectionKind::Email:
        return AppIcon::Mail;
    case CardSectionKind::Phone:
        return AppIcon::Phone;
    case CardSectionKind::Address:
        return AppIcon::MapPin;
    case CardSectionKind::Birthday:
        return AppIcon::Cake;
    case CardSectionKind::Note:
        return AppIcon::Note;
    case CardSectionKind::Categories:
        return AppIcon::Tag;
    }
    return AppIcon::Note;
}

// `Other` leaves the switch and shares the last return with values outside the enumerators.
std::string email_kind_label(EmailKind kind) {
    switch (kind) {
    case EmailKind::Work:
        return ostrel_i18n::tr("people-card-kind-work");
    case EmailKind::Private:
        return ostrel_i18n::tr("people-card-kind-private");
    case EmailKind::Other:
        break;
    }
    return ostrel_i18n::tr("people-card-kind-other");
}

// `Home` uses the "private" key, the same one as private e-mail and home addresses, so the three
// sections show the same word.
std::string phone_kind_label(PhoneKind kind) {
    switch (kind) {
    case PhoneKind::Mobile:
        return ostrel_i18n::tr("people-card-kind-mobile");
    case PhoneKind::Work:
        return ostrel_i18n::tr("people-card-kind-work");
    case PhoneKind::Home:
        return ostrel_i18n::tr("people-card-kind-private");
    case PhoneKind::Fax:
        return ostrel_i18n::tr("people-card-kind-fax");
    case PhoneKind::Other:
        break;
    }
    return ostrel_i18n::tr("people-card-kind-other");
}

std::string address_kind_label(AddressKind kind) {
    switch (kind) {
    case AddressKind::Work:
        return ostrel_i18n::tr("people-card-kind-work");
    case AddressKind::Home:
        return ostrel_i18n::tr("people-card-kind-private");
    case AddressKind::Other:
        break;
    }
    return ostrel_i18n::tr("people-card-kind-other");
}

// Two empty arguments give an empty string, which `title_line` then treats as a missing company.
std::string company_line(std::string_view company, std::string_view department) {
    if (!company.empty() && !department.empty())
        return ostrel_i18n::tr_args(
            "people-card-company-department",
            {{"company", std::string(company)}, {"department", std::string(department)}});
    return std::string(company.empty() ? department : company);
}

// `card_model` passes the line already joined by `company_line`, so up to three parts end up in
// one subtitle.
std::string title_line(std::string_view job_title, std::string_view company) {
    if (!job_title.empty() && !company.empty())
        return ostrel_i18n::tr_args(
            "people-card-title-at-company",
            {{"title", std::string(job_title)}, {"company", std::string(company)}});
    return std::string(job_title.empty() ? company : job_title);
}

std::string card_name(const ContactEntry& contact, const PeopleSettings& settings) {
    std::string name =
        fields::display_name(fields::name_parts(contact), family_first_for(contact, settings));
    return name.empty() ? contact.display_name : name;
}

// The stored display name is split only when both name parts are blank; a single blank part is
// skipped by `initials_of`.
std::string contact_initials(const ContactEntry& contact, const PeopleSettings& settings) {
    if (!fields::name_is_blank(fields::name_parts(contact))) {
        const bool family_first = family_first_for(contact, settings);
        const std::string_view words[] = {family_first ? contact.family : contact.given,
                                          family_first ? contact.given : contact.family};
        return initials_of(words);
    }
    // The stored display name's words, split at white space.
    const std::string_view name = contact.display_name;
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size();) {
        // `at` is where the character begins and `i` where it ends, so white space of several
        // bytes is left out whole.
        const std::size_t at = i;
        if (text::is_white_space(text::next_char(name, i))) {
            // Skips the empty words between neighbouring spaces. In "Anna  Berg" the space at 4
            // ends "Anna"; at the space at 5 `start` is 5 too, so nothing is added.
            if (at > start)
                words.push_back(name.substr(start, at - start));
            start = i;
        }
    }
    // The last word has no white space after it to end it in the loop.
    if (start < name.size())
        words.push_back(name.substr(start));
    return initials_of(words);
}

// For "a\r\n\nb\n" the result is "a", "" and "b": after the final break `start` equals the size
// and the loop ends without a further line.
std::vector<std::string> note_lines(std::string_view note) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < note.size()) {
        std::size_t end = note.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = note.size();
        std::string_view line = note.substr(start, end - start);
        // A carriage return at the very end, with no line feed after it, stays in the text.
        if (!last && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        // After the last line this is one past the size, which ends the loop.
        start = end + 1;
    }
    return lines;
}

CardModel card_model(const ContactEntry& contact, const PeopleSettings& settings) {
    CardModel m;
    m.name = card_name(contact, settings);
    // When the card is already titled with the company, the subtitle leaves it out and keeps the
    // department.
    const std::string company = contact.company == m.name
                                    ? contact.department
                                    : company_line(contact.company, contact.department);
    m.subtitle = title_line(contact.job_title, company);

    // Skipping empty lists here is what keeps the rule that a section has items. The order of the
    // calls below is the order on the card.
    const auto add = [&m](CardSectionKind kind, std::vector<CardItem> items) {
        if (!items.empty())
            m.sections.push_back(
                {ostrel_i18n::tr(section_title_key(kind)), std::move(items), kind});
    };
    std::vector<CardItem> items;
    for (const auto& email : contact.emails)
        items.push_back({email_kind_label(email.kind), {email.address}});
    add(CardSectionKind::Email, std::move(items));
    // A moved-from vector has no promised content, so it is emptied before the next section fills
    // it.
    items = {};
    for (const auto& phone : contact.phones)
        items.push_back(
            {phone_kind_label(phone.kind), {contact_list::normalize_phone(phone.number)}});
    add(CardSectionKind::Phone, std::move(items));
    items = {};
    for (const auto& address : contact.addresses) {
        auto lines = postal::address_lines(address, settings.home_region);
        // An address that yields no lines adds no item, so blank addresses alone make no section.
        if (!lines.empty())
            items.push_back({address_kind_label(address.kind), std::move(lines)});
    }
    add(CardSectionKind::Address, std::move(items));
    items = {};
    if (contact.birthday) {
        const auto& b = *contact.birthday;
        // The formatter takes the `date` library's types, so year, month and day are converted one
        // by one.
        const ostrel_i18n::CivilDate date{date::year{static_cast<int>(b.year())},
                                          date::month{static_cast<unsigned>(b.month())},
                                          date::day{static_cast<unsigned>(b.day())}};
        items.push_back(
            {"", {ostrel_i18n::Formats::for_settings(settings.format)->format_date(date)}});
    }
    add(CardSectionKind::Birthday, std::move(items));
    items = {};
    if (!contact.note.empty())
        items.push_back({"", note_lines(contact.note)});
    add(CardSectionKind::Note, std::move(items));
    items = {};
    for (const auto& category : contact.categories)
        items.push_back({"", {category}});
    add(CardSectionKind::Categories, std::move(items));

    m.initials = contact_initials(contact, settings);
    // The first e-mail address decides the key, so renaming a contact that has one leaves the key
    // as it was.
    m.avatar_key = contact.emails.empty() ? contact.display_name
                                          : fields::address_key(contact.emails.front().address);
    m.favorite = contact.favorite;
    m.has_email = !contact.emails.empty();
    return m;
}

// With `max` 6, "Anna Berg" (9 clusters) is cut at offset 5 to "Anna " and becomes "Anna…". A
// `max` of 1 leaves just "…", and 0 means no limit.
std::string shorten(std::string_view input, std::size_t max) {
    // Owns the bytes that `head` looks into below.
    const std::string s = valid(input);
    const auto bounds = cluster_bounds(s);
    // If ICU cannot be used the text counts as one cluster and comes back uncut.
    if (bounds.size() - 1 <= max || max == 0)
        return s;
    std::string_view head = std::string_view(s).substr(0, bounds[max - 1]);
    while (!head.empty()) {
        // Trailing white space is one character at a time from the end.
        std::size_t start = head.size() - 1;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last
        // character.
        while (start > 0 && (static_cast<unsigned char>(head[start]) & 0xC0) == 0x80)
            --start;
        std::size_t i = start;
        if (!text::is_white_space(text::next_char(head, i)))
            break;
        head = head.substr(0, start);
    }
    return std::string(head) + "\u2026";
}

} // namespace ostrel_people_ui::card
