/*
 * Translates the settings record to and from JSON text. On reading, parse_settings checks the
 * version, then passes each section through its own decoder, which pulls the members out with
 * Fields and the read overloads; a decoder gives a whole section or nothing. Once all sections are
 * in, normalise repairs values that have the right type but make no sense. On writing, to_json
 * builds the document and render_settings turns it into text. A new member therefore needs its
 * place in the struct, in the decoder and in to_json, and a check in normalise if its range is
 * limited.
 */
#include "ostrel/shell/options/settings.hpp"

#include "ostrel/main/json_file.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

namespace ostrel::shell::options {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The position of a text is the numeric value of its enumerator: enum_of casts the index to the
// enum and to_json indexes with the enum. "en" at index 2 is LanguageChoice::En. Reordering a
// table or its enum alone would change the meaning of stored files.
constexpr std::array kLanguages = {"system", "de", "en"};
constexpr std::array kThemes = {"system", "light", "dark"};
constexpr std::array kReceipts = {"ask", "never", "always"};
constexpr std::array kWeekNumberings = {"iso", "firstday"};

// The members of one record, read by key from an object or by position from an array holding
// the values in member order (missing trailing values take their defaults).
class Fields {
public:
    static std::optional<Fields> of(const json& value) {
        if (value.is_object() || value.is_array())
            return Fields(value);
        return std::nullopt;
    }

    // The member's value; nullptr when it is missing.
    const json* next(const char* key) {
        if (value_->is_array()) {
            // The position advances even past the end, so complete() can compare the array's size
            // with the number of members asked for. For the general section ["de"] gives the
            // language and leaves the theme at its default, while three values fail against two
            // members.
            const std::size_t at = index_++;
            return at < value_->size() ? &(*value_)[at] : nullptr;
        }
        // The object form goes by name, so the order does not matter, and complete() lets unknown
        // keys pass.
        auto it = value_->find(key);
        return it == value_->end() ? nullptr : &*it;
    }

    // Surplus values of the array form fail the record.
    bool complete() const { return !value_->is_array() || value_->size() <= index_; }

private:
    // Only a pointer is kept: the JSON value must outlive the Fields object.
    explicit Fields(const json& value) : value_(&value) {}
    const json* value_;
    std::size_t index_ = 0;
};

// Each reader leaves `out` alone when the member is missing and fails on a wrong type.
bool read(const json* v, bool& out) {
    if (v == nullptr)
        return true;
    if (!v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

template <class Int>
requires std::is_unsigned_v<Int>
bool whole_number(const json& v, Int& out) {
    // The JSON library stores a parsed whole number without a sign as unsigned, so 5 passes here,
    // while -5 and 5.0 do not.
    if (!v.is_number_unsigned())
        return false; // negative numbers, fractions and non-numbers
    const auto n = v.get<std::uint64_t>();
    // Checked before the cast, which would otherwise wrap: 256 read into eight bits would become
    // 0.
    if (n > std::numeric_limits<Int>::max())
        return false;
    out = static_cast<Int>(n);
    return true;
}

template <class Int>
requires std::is_unsigned_v<Int>
bool read(const json* v, Int& out) {
    // Null is a wrong type here; only the overloads for optional members accept it.
    return v == nullptr || whole_number(*v, out);
}

template <class Int>
requires std::is_unsigned_v<Int>
bool read(const json* v, std::optional<Int>& out) {
    if (v == nullptr)
        return true;
    // Null and missing differ: null clears the value, missing keeps the default. For months_ahead,
    // null gives none and a missing member gives 24.
    if (v->is_null()) {
        out.reset();
        return true;
    }
    Int n{};
    if (!whole_number(*v, n))
        return false;
    out = n;
    return true;
}

bool read(const json* v, std::string& out) {
    if (v == nullptr)
        return true;
    if (!v->is_string())
        return false;
    out = v->get<std::string>();
    return true;
}

bool read(const json* v, std::optional<std::string>& out) {
    if (v == nullptr)
        return true;
    if (v->is_null()) {
        out.reset();
        return true;
    }
    if (!v->is_string())
        return false;
    out = v->get<std::string>();
    return true;
}

bool read(const json* v, std::vector<std::string>& out) {
    if (v == nullptr)
        return true;
    if (!v->is_array())
        return false;
    // Collected aside first, so that a bad item late in the list leaves `out` as it was.
    std::vector<std::string> items;
    for (const auto& item : *v) {
        if (!item.is_string())
            return false;
        items.push_back(item.get<std::string>());
    }
    out = std::move(items);
    return true;
}

bool read(const json* v, std::optional<std::vector<std::uint8_t>>& out) {
    if (v == nullptr)
        return true;
    if (v->is_null()) {
        out.reset();
        return true;
    }
    if (!v->is_array())
        return false;
    std::vector<std::uint8_t> items;
    for (const auto& item : *v) {
        std::uint8_t day = 0;
        // Only the eight-bit range is checked here: 300 fails the whole mail section, while 8
        // passes and is dropped later by normalise.
        if (!whole_number(item, day))
            return false;
        items.push_back(day);
    }
    out = std::move(items);
    return true;
}

template <class Enum, std::size_t N>
std::optional<Enum> enum_of(const json& v, const std::array<const char*, N>& texts) {
    if (!v.is_string())
        return std::nullopt;
    // get_ref throws on another type, which the string check above rules out. The comparison is
    // exact, so "Dark" does not match "dark".
    const auto& text = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i)
        if (text == texts[i])
            return static_cast<Enum>(i);
    return std::nullopt;
}

template <class Enum, std::size_t N>
bool read(const json* v, Enum& out, const std::array<const char*, N>& texts) {
    if (v == nullptr)
        return true;
    auto e = enum_of<Enum>(*v, texts);
    if (!e)
        return false;
    out = *e;
    return true;
}

template <class Enum, std::size_t N>
bool read(const json* v, std::optional<Enum>& out, const std::array<const char*, N>& texts) {
    if (v == nullptr)
        return true;
    if (v->is_null()) {
        out.reset();
        return true;
    }
    auto e = enum_of<Enum>(*v, texts);
    if (!e)
        return false;
    out = *e;
    return true;
}

std::optional<General> decode_general(const json& v) {
    auto f = Fields::of(v);
    General out;
    // The && chain runs from left to right, which keeps the calls of next() in member order as the
    // array form needs. complete() has to come last, when every member has been asked for. The
    // other decoders follow the same pattern.
    if (f && read(f->next("language"), out.language, kLanguages) &&
        read(f->next("theme"), out.theme, kThemes) && f->complete())
        return out;
    return std::nullopt;
}

std::optional<MailOptions> decode_mail(const json& v) {
    auto f = Fields::of(v);
    MailOptions out;
    // The order of these calls is the layout of the array form; a new member belongs at the end,
    // or older arrays would be read shifted by one.
    if (f && read(f->next("mark_read_on_open"), out.mark_read_on_open) &&
        read(f->next("read_receipts"), out.read_receipts, kReceipts) &&
        read(f->next("suggest_send_later"), out.suggest_send_later) &&
        read(f->next("work_start"), out.work_start) && read(f->next("work_end"), out.work_end) &&
        read(f->next("work_days"), out.work_days) &&
        read(f->next("mark_external"), out.mark_external) &&
        read(f->next("internal_domains"), out.internal_domains) &&
        read(f->next("offline_months"), out.offline_months) &&
        read(f->next("trusted_authserv_ids"), out.trusted_authserv_ids) && f->complete())
        return out;
    return std::nullopt;
}

std::optional<CalendarOptions> decode_calendar(const json& v) {
    auto f = Fields::of(v);
    CalendarOptions out;
    if (f && read(f->next("first_weekday"), out.first_weekday) &&
        read(f->next("week_numbering"), out.week_numbering, kWeekNumberings) && f->complete())
        return out;
    return std::nullopt;
}

std::optional<Signature> decode_signature(const json& v) {
    auto f = Fields::of(v);
    Signature out;
    if (f && read(f->next("id"), out.id) && read(f->next("name"), out.name) &&
        read(f->next("html"), out.html) && f->complete())
        return out;
    return std::nullopt;
}

std::optional<AccountSignatures> decode_account(const json& v) {
    auto f = Fields::of(v);
    if (!f)
        return std::nullopt;
    AccountSignatures out;
    // A missing list leaves the account without signatures, but null or any other type that is not
    // an array fails the account.
    if (const json* items = f->next("items")) {
        if (!items->is_array())
            return std::nullopt;
        for (const auto& item : *items) {
            auto signature = decode_signature(item);
            // One bad signature fails its account, and through decode_signatures the whole map:
            // part of the signatures is not passed on as if it were all of them.
            if (!signature)
                return std::nullopt;
            out.items.push_back(std::move(*signature));
        }
    }
    if (read(f->next("default_new"), out.default_new) &&
        read(f->next("default_reply"), out.default_reply) && f->complete())
        return out;
    return std::nullopt;
}

std::optional<std::map<std::string, AccountSignatures>> decode_signatures(const json& v) {
    // Keys are account ids, so this section has no array form.
    if (!v.is_object())
        return std::nullopt;
    std::map<std::string, AccountSignatures> out;
    for (const auto& [account, entry] : v.items()) {
        auto signatures = decode_account(entry);
        if (!signatures)
            return std::nullopt;
        out.emplace(account, std::move(*signatures));
    }
    return out;
}

std::optional<AllowEntry> decode_allow_entry(const json& v) {
    auto f = Fields::of(v);
    AllowEntry out;
    // All four members are optional, so an empty object decodes to an entry with nothing set. In
    // the array form null holds the place of a member left out, as in ["/opt/a", null, null, "x"].
    if (f && read(f->next("path"), out.path) && read(f->next("publisher"), out.publisher) &&
        read(f->next("sha256"), out.sha256) && read(f->next("account"), out.account) &&
        f->complete())
        return out;
    return std::nullopt;
}

std::optional<UserAccess> decode_mapi(const json& v) {
    auto f = Fields::of(v);
    if (!f)
        return std::nullopt;
    UserAccess out;
    if (!read(f->next("read_access"), out.read_access) || !read(f->next("prompt"), out.prompt))
        return std::nullopt;
    // Must be asked for between "prompt" and "account", since the array form counts positions;
    // here too a single bad entry fails the section.
    if (const json* allowed = f->next("allowed")) {
        if (!allowed->is_array())
            return std::nullopt;
        for (const auto& item : *allowed) {
            auto entry = decode_allow_entry(item);
            if (!entry)
                return std::nullopt;
            out.allowed.push_back(std::move(*entry));
        }
    }
    if (read(f->next("account"), out.account) && f->complete())
        return out;
    return std::nullopt;
}

std::optional<OfflineOptions> decode_offline(const json& v) {
    auto f = Fields::of(v);
    OfflineOptions out;
    if (f && read(f->next("months_ahead"), out.months_ahead) && f->complete())
        return out;
    return std::nullopt;
}

// A missing or null section takes its defaults quietly; one that does not decode takes them too
// but makes the read unclean.
template <class T, class Decode>
void section(const json& doc, const char* key, T& out, bool& clean, Decode decode) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return;
    // `out` is replaced only by a fully decoded section. With the language "de" and an unknown
    // theme "blue", the language falls back to its default as well.
    if (auto value = decode(*it))
        out = std::move(*value);
    else
        clean = false;
}

// Corrects values without making the read unclean, so these repairs alone do not cause a backup
// before the next write. It runs after all sections are decoded.
void normalise(Settings& s) {
    auto& mail = s.mail;
    // Start and end are judged as a pair and reset together, since one default beside a stored
    // value could still be out of order. The end may be 1440, midnight at the close of the day. A
    // start of 1200 with an end of 600 becomes 480 to 1020, that is 8:00 to 17:00.
    if (mail.work_start > 1439 || mail.work_end > 1440 || mail.work_start >= mail.work_end) {
        mail.work_start = 480;
        mail.work_end = 1020;
    }
    // Too large a span becomes 0, which stands for all mail, not the default of 12.
    if (mail.offline_months > 120)
        mail.offline_months = 0;
    if (mail.work_days) {
        auto& days = *mail.work_days;
        // std::unique removes only neighbouring repeats, hence the sort before it: [5, 1, 9, 5, 0]
        // becomes [1, 5]. A list that ends up empty stays an empty list and does not turn into
        // none, which would mean the days of the region.
        std::erase_if(days, [](std::uint8_t d) { return d < 1 || d > 7; });
        std::ranges::sort(days);
        days.erase(std::unique(days.begin(), days.end()), days.end());
    }
    if (auto& first = s.calendar.first_weekday; first && (*first < 1 || *first > 7))
        first.reset();
    for (auto& [account, set] : s.signatures) {
        // Dereferences the id unchecked, so both calls below test first that a default is set.
        auto names_item = [&](const std::optional<std::string>& id) {
            return std::ranges::any_of(set.items, [&](const Signature& i) { return i.id == *id; });
        };
        // A default that names no item of its own account is cleared, so code using it can rely on
        // finding the signature.
        if (set.default_new && !names_item(set.default_new))
            set.default_new.reset();
        if (set.default_reply && !names_item(set.default_reply))
            set.default_reply.reset();
    }
    s.version = 1;
}

// Writes none as an explicit null. If the member were left out, reading would put the default in
// its place, and a months_ahead of none would come back as 24.
template <class T> ordered_json or_null(const std::optional<T>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

// ordered_json keeps members in the order they are inserted, so the order of these statements is
// the order in the file; the plain json type would sort them by name.
ordered_json to_json(const Settings& s) {
    ordered_json out = ordered_json::object();
    out["version"] = 1;

    ordered_json general = ordered_json::object();
    // The cast indexes the table without a bounds check, so the enum must hold one of its named
    // values.
    general["language"] = kLanguages[static_cast<std::size_t>(s.general.language)];
    general["theme"] = kThemes[static_cast<std::size_t>(s.general.theme)];
    out["general"] = std::move(general);

    const auto& m = s.mail;
    ordered_json mail = ordered_json::object();
    mail["mark_read_on_open"] = m.mark_read_on_open;
    mail["read_receipts"] = kReceipts[static_cast<std::size_t>(m.read_receipts)];
    mail["suggest_send_later"] = m.suggest_send_later;
    mail["work_start"] = m.work_start;
    mail["work_end"] = m.work_end;
    mail["work_days"] = m.work_days ? ordered_json(*m.work_days) : ordered_json(nullptr);
    mail["mark_external"] = m.mark_external;
    mail["internal_domains"] = ordered_json(m.internal_domains);
    mail["offline_months"] = m.offline_months;
    mail["trusted_authserv_ids"] = ordered_json(m.trusted_authserv_ids);
    out["mail"] = std::move(mail);

    ordered_json calendar = ordered_json::object();
    calendar["first_weekday"] = or_null(s.calendar.first_weekday);
    calendar["week_numbering"] =
        s.calendar.week_numbering
            ? ordered_json(kWeekNumberings[static_cast<std::size_t>(*s.calendar.week_numbering)])
            : ordered_json(nullptr);
    out["calendar"] = std::move(calendar);

    ordered_json signatures = ordered_json::object(); // std::map: ascending byte order
    for (const auto& [account, set] : s.signatures) {
        ordered_json items = ordered_json::array();
        for (const auto& item : set.items) {
            ordered_json signature = ordered_json::object();
            signature["id"] = item.id;
            signature["name"] = item.name;
            signature["html"] = item.html;
            items.push_back(std::move(signature));
        }
        ordered_json entry = ordered_json::object();
        entry["items"] = std::move(items);
        entry["default_new"] = or_null(set.default_new);
        entry["default_reply"] = or_null(set.default_reply);
        signatures[account] = std::move(entry);
    }
    out["signatures"] = std::move(signatures);

    ordered_json mapi = ordered_json::object();
    mapi["read_access"] = s.mapi.read_access;
    mapi["prompt"] = s.mapi.prompt;
    ordered_json allowed = ordered_json::array();
    for (const auto& entry : s.mapi.allowed) {
        ordered_json e = ordered_json::object();
        // Left out when none instead of written as null. That reads back the same, because these
        // members are none by default.
        if (entry.path)
            e["path"] = *entry.path;
        if (entry.publisher)
            e["publisher"] = *entry.publisher;
        if (entry.sha256)
            e["sha256"] = *entry.sha256;
        if (entry.account)
            e["account"] = *entry.account;
        allowed.push_back(std::move(e));
    }
    mapi["allowed"] = std::move(allowed);
    if (s.mapi.account)
        mapi["account"] = *s.mapi.account;
    out["mapi"] = std::move(mapi);

    ordered_json offline = ordered_json::object();
    offline["months_ahead"] = or_null(s.offline.months_ahead);
    out["offline"] = std::move(offline);
    return out;
}

} // namespace

std::optional<std::filesystem::path> settings_path() {
    return main::config_file("OSTREL_SETTINGS", "settings.json");
}

std::optional<SettingsRead> parse_settings(std::string_view text) {
    auto parsed = main::parse_json(text);
    if (!parsed || !parsed->value.is_object())
        return std::nullopt;
    const json& doc = parsed->value;
    SettingsRead result;
    // A newer version stops the read before any section is tried and yields defaults marked
    // unclean, so the file is backed up before it is replaced. A missing version, or one that is
    // not an unsigned number, is let through and the sections are read as usual.
    if (auto version = doc.find("version"); version != doc.end() && version->is_number_unsigned() &&
                                            version->get<std::uint64_t>() > 1) {
        result.clean = false;
        return result;
    }
    Settings& s = result.settings;
    // Each call fills its own section and can only turn `clean` to false, so one bad section
    // neither hides nor repairs another.
    section(doc, "general", s.general, result.clean, decode_general);
    section(doc, "mail", s.mail, result.clean, decode_mail);
    section(doc, "calendar", s.calendar, result.clean, decode_calendar);
    section(doc, "signatures", s.signatures, result.clean, decode_signatures);
    section(doc, "mapi", s.mapi, result.clean, decode_mapi);
    section(doc, "offline", s.offline, result.clean, decode_offline);
    normalise(s);
    return result;
}

SettingsRead read_settings_file(const std::filesystem::path& path) {
    // Without text the file is missing, unreadable or set aside already: unclean, so that a
    // file we could not read is kept before the first write replaces it.
    auto text = main::read_json_or_set_aside(path);
    // Two failures end at the same fallback below: no text at all, and text that is not a JSON
    // object, such as "[]".
    if (text)
        if (auto read = parse_settings(*text))
            return std::move(*read);
    return {.settings = {}, .clean = false};
}

std::string render_settings(const Settings& settings) {
    // Texts escape only the quotation mark, the backslash and control characters; a byte that
    // is not UTF-8 (never produced by our own editing) becomes U+FFFD rather than failing.
    return to_json(settings).dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

ostrel_platform::IoStatus write_settings(const std::filesystem::path& path,
                                         const Settings& settings) {
    return main::write_via_temp(path, render_settings(settings));
}

} // namespace ostrel::shell::options
