/*
 * Edits one contact in a dialog: the entity holds the text inputs, rows and problems, and the view
 * mirrors them in widgets. A contact becomes form values, these fill the inputs, and `save` reads
 * them back, converts them, checks them and writes to the store. Edits reach the entity through
 * subscriptions and weak references; the view's `sync` brings its state back to the screen. Rows
 * are known by an id that stays the same, but problems are filed under the row's current index.
 * `ContactEditor::open` builds the entity before the dialog and the view that show it.
 */
#include "ostrel_people_ui/contact_editor.hpp"

#include "ostrel_people_ui/countries.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ostrel_ui/form_field/form_field.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace ostrel_people_ui::editor {

namespace kit = ui_kit::widgets;
namespace fields = ostrel_jmap_contacts::fields;
namespace rows = editor_rows;
using ostrel_ui::form_field::FormField;
using ostrel_ui::form_field::FormFieldWidget;

namespace {

// The order must match the `texts` array in `create`, which pairs the two by position.
constexpr std::array<KeyTag, 8> kSimpleKeys = {
    KeyTag::Prefix,  KeyTag::Given,    KeyTag::Family,     KeyTag::Suffix,
    KeyTag::Company, KeyTag::JobTitle, KeyTag::Department, KeyTag::Birthday};
// The position is the index into `FormAddress::parts` and a row's `inputs`: 0 is the street, 4 the
// country. `find_input` gets the same index by subtracting tags, so the enumerators must follow
// this order without gaps.
constexpr std::array<KeyTag, 5> kAddressTags = {KeyTag::Street, KeyTag::PostalCode, KeyTag::City,
                                                KeyTag::Region, KeyTag::Country};

std::string trimmed(std::string_view text) {
    return std::string(ostrel_core::text::trim(text));
}

// The formatter works with the `date` library, the contact with `std::chrono`; `parse_birthday`
// converts the other way.
ostrel_i18n::CivilDate civil(const fields::Birthday& b) {
    return ostrel_i18n::CivilDate{date::year{int(b.year())}, date::month{unsigned(b.month())},
                                  date::day{unsigned(b.day())}};
}

// Uses the formats that `parse_birthday` reads with, so form text and parser follow the same
// settings.
std::string format_date(const PeopleSettings& settings, const fields::Birthday& b) {
    return ostrel_i18n::Formats::for_settings(settings.format)->format_date(civil(b));
}

// The day 31 cannot be taken for a month, so the example shows which order the settings' format
// expects. It serves as placeholder and in the date problem's text.
std::string example_date_text(const PeopleSettings& settings) {
    return format_date(settings, fields::Birthday{std::chrono::year{1984}, std::chrono::month{5},
                                                  std::chrono::day{31}});
}

// The e-mail and phone keys name the kind an empty form starts with; `field_label` asks the row
// for its own label when there is one.
std::string_view label_key(KeyTag tag) {
    switch (tag) {
    case KeyTag::Prefix:
        return "people-editor-prefix";
    case KeyTag::Given:
        return "people-editor-given";
    case KeyTag::Family:
        return "people-editor-family";
    case KeyTag::Suffix:
        return "people-editor-suffix";
    case KeyTag::Company:
        return "people-editor-company";
    case KeyTag::JobTitle:
        return "people-editor-job-title";
    case KeyTag::Department:
        return "people-editor-department";
    case KeyTag::Email:
        return "people-editor-email-work";
    case KeyTag::Phone:
        return "people-editor-phone-mobile";
    case KeyTag::Street:
        return "people-editor-street";
    case KeyTag::PostalCode:
        return "people-editor-postal-code";
    case KeyTag::City:
        return "people-editor-city";
    case KeyTag::Region:
        return "people-editor-region";
    case KeyTag::Country:
        return "people-editor-country";
    case KeyTag::Birthday:
        return "people-editor-birthday";
    case KeyTag::Categories:
        return "people-editor-categories";
    case KeyTag::Note:
        break;
    }
    return "people-editor-note";
}

// Callbacks keep a row's id, since its position shifts when an earlier row goes. An id no longer
// in the list gives nothing, and callers then do nothing.
template <class Rows> std::optional<std::size_t> index_of(const Rows& list, std::uint64_t id) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return std::nullopt;
}

} // namespace

// ---- form values ---------------------------------------------------------------------------

ContactFormValues form_values_from_fields(const Contact& c, const PeopleSettings& settings) {
    ContactFormValues v;
    v.prefix = c.prefix;
    v.given = c.given;
    v.family = c.family;
    v.suffix = c.suffix;
    v.company = c.company;
    v.job_title = c.job_title;
    v.department = c.department;
    for (const auto& e : c.emails)
        v.emails.push_back({e.address, e.kind});
    for (const auto& p : c.phones)
        v.phones.push_back({p.number, p.kind});
    for (const auto& a : c.addresses) {
        // The form shows the country's name, and a code without a known name is shown as it is.
        // `fields_from_form_values` turns names back into codes.
        std::string country = countries::country_name(a.country).value_or(a.country);
        v.addresses.push_back(
            {{a.street, a.postal_code, a.locality, a.region, std::move(country)}, a.kind});
    }
    // A list without entries still opens with one blank row to type into.
    if (v.emails.empty())
        v.emails.push_back({"", EmailKind::Work});
    if (v.phones.empty())
        v.phones.push_back({"", PhoneKind::Mobile});
    if (v.addresses.empty())
        v.addresses.push_back({{}, AddressKind::Work});
    v.note = c.note;
    if (c.birthday)
        v.birthday = format_date(settings, *c.birthday);
    // Joined for a single text field: "Friends" and "Club" become "Friends, Club".
    for (std::size_t i = 0; i < c.categories.size(); ++i)
        v.categories += (i ? ", " : "") + c.categories[i];
    v.name_order = c.name_order;
    return v;
}

// Counts runs of numerals before parsing: "31.5.1984" has three and goes on, "31.5." has two and
// is refused. The year thus has to be typed and cannot come from the reference date. A month
// written as a word is refused as well, as it leaves two runs.
std::optional<fields::Birthday> parse_birthday(std::string_view text,
                                               const PeopleSettings& settings) {
    std::size_t runs = 0;
    bool in_run = false;
    for (std::int32_t i = 0, n = std::int32_t(text.size()); i < n;) {
        UChar32 c;
        // The macro moves `i` past the character and sets `c` negative for broken bytes, so the
        // sign is tested before any property lookup.
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, n, c);
        // Takes any character with a numeric type, so digits of other scripts count, and so does
        // "½".
        const bool numeric =
            c >= 0 && (u_isdigit(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE);
        // A run counts once, at its first character.
        if (numeric && !in_run)
            ++runs;
        in_run = numeric;
    }
    if (runs != 3)
        return std::nullopt;
    const ostrel_i18n::CivilDate reference{date::year{2000}, date::month{1}, date::day{1}};
    const auto parsed =
        ostrel_i18n::Formats::for_settings(settings.format)->parse_date(text, reference);
    // `ok()` turns down dates that do not exist, such as 30 February.
    if (!parsed || !parsed->ok())
        return std::nullopt;
    return fields::Birthday{std::chrono::year{int(parsed->year())},
                            std::chrono::month{unsigned(parsed->month())},
                            std::chrono::day{unsigned(parsed->day())}};
}

// Gives either a normalized contact with the e-mail mapping or the birthday problem on its own;
// the remaining checks follow in `save_contact`.
std::variant<FormRecord, std::vector<FieldProblem>>
fields_from_form_values(const ContactFormValues& v, const Contact& initial,
                        const PeopleSettings& settings) {
    Contact c;
    const std::string birthday = trimmed(v.birthday);
    if (!birthday.empty()) {
        // An unreadable date ends the conversion here, so a wrong birthday is not dropped
        // silently. A blank one means no birthday.
        c.birthday = parse_birthday(birthday, settings);
        if (!c.birthday)
            return std::vector<FieldProblem>{{{KeyTag::Birthday, 0}, ProblemKind::Date}};
    }
    // One element per form row, holding the index of its entry in `c.emails`, or nothing for a
    // blank row. Rows "a", "", "b" give {0, nothing, 1}, so a problem with entry 1 leads back to
    // row 2.
    EmailMapping mapping;
    for (const auto& e : v.emails) {
        if (trimmed(e.address).empty()) {
            mapping.push_back(std::nullopt);
            continue;
        }
        // Taken before the push, when the size is the index the new entry will get.
        mapping.push_back(c.emails.size());
        c.emails.push_back({e.address, e.kind});
    }
    for (const auto& p : v.phones)
        c.phones.push_back({p.number, p.kind});
    for (const auto& a : v.addresses) {
        // Part 4 is the country. Text that matches no known country name is kept as typed.
        std::string country = countries::country_code_from_name(a.parts[4]).value_or(a.parts[4]);
        c.addresses.push_back(
            {a.parts[0], a.parts[1], a.parts[2], a.parts[3], std::move(country), a.kind});
    }
    c.prefix = v.prefix;
    c.given = v.given;
    c.family = v.family;
    c.suffix = v.suffix;
    c.company = v.company;
    c.department = v.department;
    c.job_title = v.job_title;
    c.note = v.note;
    // Splits at commas without trimming: "Friends, Club" gives "Friends" and " Club", and an empty
    // text gives one empty piece. The result goes through `normalize_contact` below with the rest.
    std::string_view rest = v.categories;
    for (;;) {
        const auto comma = rest.find(',');
        c.categories.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // The form has no input for the favourite mark, so it is carried over from `initial`.
    c.favorite = initial.favorite;
    c.name_order = v.name_order;
    return FormRecord{fields::normalize_contact(c), std::move(mapping)};
}

// Checks the contact's own fields first, then looks for duplicates, and writes last, so a refused
// contact leaves the store untouched. `force` skips the duplicate search but not the validation.
// The input is normalized here as well, so the function does not depend on its caller for that.
std::expected<ContactEntry, SaveError> save_contact(ContactStore& store, const EditTarget& target,
                                                    const Contact& input, bool force) {
    const Contact c = fields::normalize_contact(input);
    if (auto problems = fields::validate_contact(c); !problems.empty())
        return std::unexpected(SaveError{SaveError::Invalid{std::move(problems)}});
    const auto* existing = std::get_if<module::target::Existing>(&target);
    if (!force) {
        const auto all = store.all_contacts();
        std::optional<std::string_view> skip;
        // Without this the stored version of the edited contact would turn up as a duplicate of
        // itself.
        if (existing)
            skip = existing->contact_id;
        std::vector<ContactEntry> found;
        // The matches are pointers, while `all` ends with this block, so the entries are copied
        // for the caller.
        for (const ContactEntry* entry : fields::find_duplicates(c, all, skip))
            found.push_back(*entry);
        if (!found.empty())
            return std::unexpected(SaveError{SaveError::Duplicates{std::move(found)}});
    }
    // Expects the target to be either an existing contact or a new one in a book; `std::get`
    // throws on any other state.
    auto stored = existing ? store.update_contact(existing->contact_id, c)
                           : store.create_contact(std::get<module::target::New>(target).book_id, c);
    if (stored)
        return std::move(*stored);
    // Problems the store finds are returned in the same form as those found above, so `save` can
    // mark the fields either way.
    if (auto* invalid = std::get_if<ContactStoreError::Invalid>(&stored.error().value))
        return std::unexpected(SaveError{SaveError::Invalid{std::move(invalid->problems)}});
    return std::unexpected(SaveError{SaveError::Store{std::move(stored.error())}});
}

// `example` is used for the date problem alone.
std::string problem_text(ProblemKind kind, const std::string& example) {
    switch (kind) {
    case ProblemKind::Identity:
        return ostrel_i18n::tr("people-editor-problem-identity");
    case ProblemKind::Email:
        return ostrel_i18n::tr("people-editor-problem-email");
    case ProblemKind::Date:
        break;
    }
    return ostrel_i18n::tr_args("people-editor-problem-date", {{"example", example}});
}

std::string duplicate_text(const std::vector<std::string>& names) {
    // Must come first, since `size() - 1` below would wrap around on an empty list. Three names
    // give the first one and 2 others.
    if (names.empty())
        return ostrel_i18n::tr("people-editor-duplicate-unnamed");
    return ostrel_i18n::tr_args(
        "people-editor-duplicate",
        {{"name", names.front()}, {"others", std::int64_t(names.size() - 1)}});
}

// A height of 800 leaves 600 for the fields; at 300 the difference would be 100, so the lower
// limit of 160 holds.
int fields_max_height(int viewport_height) {
    return std::max(160, viewport_height - 200);
}

// ---- the entity ----------------------------------------------------------------------------

ContactEditor::ContactEditor(StorePtr store, PeopleSettings settings, EditTarget target,
                             Contact fields)
    : target_(std::move(target)), settings_(std::move(settings)),
      initial_fields_(std::move(fields)), store_(std::move(store)),
      categories_(Input::create_in(ui_kit::App::current())),
      note_(Input::create_in(ui_kit::App::current())), example_date_(example_date_text(settings_)) {
}

// Works in two steps, because the weak self reference can be taken only once the handle exists,
// and the input subscriptions made while filling the form need it.
ui_kit::Handle<ContactEditor> ContactEditor::create(ui_kit::App& app, StorePtr store,
                                                    PeopleSettings settings, EditTarget target,
                                                    Contact fields) {
    auto handle = ui_kit::Handle<ContactEditor>::create_in(
        app, std::move(store), std::move(settings), std::move(target), std::move(fields));
    handle.update([&](ContactEditor& e, Ctx&) {
        // Must be set before the first `new_text_input`, whose callback copies it. An earlier copy
        // would not reach the editor.
        e.self_ = handle.downgrade();
        const ContactFormValues v = form_values_from_fields(e.initial_fields_, e.settings_);
        const std::array<const std::string*, 8> texts = {&v.prefix,     &v.given,   &v.family,
                                                         &v.suffix,     &v.company, &v.job_title,
                                                         &v.department, &v.birthday};
        // Pairs tag and text by position. These keys have index 0, and `find_input` compares the
        // whole key.
        for (std::size_t i = 0; i < kSimpleKeys.size(); ++i) {
            const FieldKey key{kSimpleKeys[i], 0};
            e.fields_.emplace_back(
                key, e.new_text_input(*texts[i],
                                      key.tag == KeyTag::Birthday ? e.example_date_ : std::string(),
                                      origin::Field{key}));
        }
        // These two inputs were made in the constructor, so they are just filled here.
        e.categories_.update([&](kit::TextInputState& s, auto& c) { s.set_text(v.categories, c); });
        e.note_.update([&](kit::TextInputState& s, auto& c) { s.set_text(v.note, c); });
        e.name_order_ = v.name_order;
        // The form values hold at least one element per list, so the form opens with a row of each
        // sort.
        for (const auto& m : v.emails)
            e.push_email_row(m.address, m.kind);
        for (const auto& p : v.phones)
            e.push_phone_row(p.number, p.kind);
        for (const auto& a : v.addresses)
            e.push_address_row(a);
    });
    return handle;
}

// Makes an input and subscribes to its changes. The subscription of a simple field is kept for the
// editor's whole life; that of a row input waits in `pending_` until the new row takes it, so it
// ends with the row.
Input ContactEditor::new_text_input(std::string text, std::string placeholder, InputOrigin origin) {
    kit::TextInputState state;
    state.text = std::move(text);
    state.placeholder = std::move(placeholder);
    auto input = Input::create_in(ui_kit::App::current(), std::move(state));
    // The editor holds the input and the subscription, so the callback holds the editor weakly; a
    // strong handle would close a cycle. `origin` is copied and names a row by id.
    auto sub = ui_kit::subscribe<kit::TextInputEvent>(input, [weak = self_, origin](
                                                                 const kit::TextInputEvent& event) {
        // Other input events do not alter the text and have nothing to clear.
        if (!std::holds_alternative<kit::TextChanged>(event))
            return;
        if (const auto editor = weak.upgrade())
            editor->update([&](ContactEditor& e, Ctx& ctx) { e.on_input_changed(origin, ctx); });
    });
    if (const auto* field = std::get_if<origin::Field>(&origin); field)
        field_changes_.push_back(std::move(sub));
    else
        pending_.push_back(std::move(sub));
    return input;
}

// Ids come from one counter shared by the three lists and are not used again within this editor,
// so a late callback cannot hit a newer row.
Input ContactEditor::push_email_row(std::string address, EmailKind kind) {
    const std::uint64_t id = ++next_row_id_;
    auto input = new_text_input(std::move(address), {}, origin::Email{id});
    // `new_text_input` has just queued exactly one subscription, and it is taken here, before
    // another input can be made.
    email_rows_.push_back({input, id, kind, take_pending()});
    return input;
}

Input ContactEditor::push_phone_row(std::string number, PhoneKind kind) {
    const std::uint64_t id = ++next_row_id_;
    auto input = new_text_input(std::move(number), {}, origin::Phone{id});
    phone_rows_.push_back({input, id, kind, take_pending()});
    return input;
}

Input ContactEditor::push_address_row(const FormAddress& address) {
    const std::uint64_t id = ++next_row_id_;
    // The number in each origin is the index of the part. The braces evaluate from left to right,
    // so the five subscriptions queue up in the same order.
    AddressRow row{{new_text_input(address.parts[0], {}, origin::Address{id, 0}),
                    new_text_input(address.parts[1], {}, origin::Address{id, 1}),
                    new_text_input(address.parts[2], {}, origin::Address{id, 2}),
                    new_text_input(address.parts[3], {}, origin::Address{id, 3}),
                    new_text_input(address.parts[4], {}, origin::Address{id, 4})},
                   id,
                   address.kind,
                   {}};
    // Drains the queue, which holds the five subscriptions made above. The next row counts on
    // finding it empty.
    while (!pending_.empty())
        row.changed.push_back(take_pending());
    address_rows_.push_back(std::move(row));
    // The street input, where typing starts after a row is added.
    return address_rows_.back().inputs[0];
}

// First in, first out. Must not be called while `pending_` is empty.
ui_kit::Subscription ContactEditor::take_pending() {
    ui_kit::Subscription sub = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return sub;
}

std::string ContactEditor::title() const {
    return ostrel_i18n::tr(std::holds_alternative<module::target::New>(target_)
                               ? "people-editor-new-title"
                               : "people-editor-edit-title");
}

// The entity knows no widgets, so it sends the input as an event and the view finds the widget
// that shows it.
void ContactEditor::focus(const Input& input, Ctx& ctx) {
    ctx.emit(FocusInput{input});
}

// Hands the kinds already in use to `next_kind`, so the new row's kind depends on the rows before
// it, and asks for the focus in the new input.
void ContactEditor::add_email_row(Ctx& ctx) {
    std::vector<EmailKind> used;
    for (const auto& r : email_rows_)
        used.push_back(r.kind);
    const auto kind = rows::next_kind<EmailKind>(rows::kEmailKinds, used);
    focus(push_email_row({}, kind), ctx);
    ctx.notify();
}

void ContactEditor::add_phone_row(Ctx& ctx) {
    std::vector<PhoneKind> used;
    for (const auto& r : phone_rows_)
        used.push_back(r.kind);
    const auto kind = rows::next_kind<PhoneKind>(rows::kPhoneKinds, used);
    focus(push_phone_row({}, kind), ctx);
    ctx.notify();
}

void ContactEditor::add_address_row(Ctx& ctx) {
    std::vector<AddressKind> used;
    for (const auto& r : address_rows_)
        used.push_back(r.kind);
    FormAddress empty;
    // Only the kind is set; the five parts stay empty.
    empty.kind = rows::next_kind<AddressKind>(rows::kAddressKinds, used);
    focus(push_address_row(empty), ctx);
    ctx.notify();
}

// E-mail problems are filed under the row index, and removing a row shifts the ones behind it, so
// all of them are dropped rather than left on the wrong row. Clearing the duplicates also makes
// the next save search again.
void ContactEditor::remove_email_row(std::uint64_t id, Ctx& ctx) {
    std::erase_if(email_rows_, [&](const EmailRow& r) { return r.id == id; });
    std::erase_if(problems_, [](const FieldProblem& p) { return p.key.tag == KeyTag::Email; });
    duplicates_.reset();
    ctx.notify();
}

// `save` files its problems under the given name, the e-mail rows and the birthday, so there are
// none to move here.
void ContactEditor::remove_phone_row(std::uint64_t id, Ctx& ctx) {
    std::erase_if(phone_rows_, [&](const PhoneRow& r) { return r.id == id; });
    ctx.notify();
}

void ContactEditor::remove_address_row(std::uint64_t id, Ctx& ctx) {
    std::erase_if(address_rows_, [&](const AddressRow& r) { return r.id == id; });
    ctx.notify();
}

// A kind menu can still be open when its row goes; an id that is not found changes nothing.
void ContactEditor::set_email_kind(std::uint64_t id, EmailKind kind, Ctx& ctx) {
    if (const auto i = index_of(email_rows_, id))
        email_rows_[*i].kind = kind;
    ctx.notify();
}

void ContactEditor::set_phone_kind(std::uint64_t id, PhoneKind kind, Ctx& ctx) {
    if (const auto i = index_of(phone_rows_, id))
        phone_rows_[*i].kind = kind;
    ctx.notify();
}

void ContactEditor::set_address_kind(std::uint64_t id, AddressKind kind, Ctx& ctx) {
    if (const auto i = index_of(address_rows_, id))
        address_rows_[*i].kind = kind;
    ctx.notify();
}

void ContactEditor::set_name_order(std::optional<NameOrder> order, Ctx& ctx) {
    name_order_ = order;
    ctx.notify();
}

// Turns the origin into the field's present key. If the row has gone, `key` stays empty and only
// the general error is cleared.
void ContactEditor::on_input_changed(const InputOrigin& from, Ctx& ctx) {
    std::optional<FieldKey> key;
    if (const auto* f = std::get_if<origin::Field>(&from)) {
        key = f->key;
    } else if (const auto* m = std::get_if<origin::Email>(&from)) {
        if (const auto i = index_of(email_rows_, m->id))
            key = FieldKey{KeyTag::Email, *i};
    } else if (const auto* p = std::get_if<origin::Phone>(&from)) {
        if (const auto i = index_of(phone_rows_, p->id))
            key = FieldKey{KeyTag::Phone, *i};
    } else if (const auto* a = std::get_if<origin::Address>(&from)) {
        // `part` runs from 0 to 4 and picks the tag: part 2 of the second address gives the city
        // with index 1.
        if (const auto i = index_of(address_rows_, a->id))
            key = FieldKey{kAddressTags[a->part], *i};
    }
    if (key) {
        // Clears the edited field's own problems; marks on other fields stay until they are edited
        // or the form is saved again.
        std::erase_if(problems_, [&](const FieldProblem& p) { return p.key == *key; });
        // The duplicates were found for the old address, so the notice goes and the next save
        // searches again.
        if (key->tag == KeyTag::Email)
            duplicates_.reset();
    }
    // A failed save is reported until the next edit, whichever field that is.
    error_.reset();
    ctx.notify();
}

// E-mail and phone labels follow the row's current kind. An index past the end falls back to the
// general label.
std::string ContactEditor::field_label(FieldKey key) const {
    if (key.tag == KeyTag::Email && key.index < email_rows_.size())
        return rows::long_label(email_rows_[key.index].kind);
    if (key.tag == KeyTag::Phone && key.index < phone_rows_.size())
        return rows::long_label(phone_rows_[key.index].kind);
    return ostrel_i18n::tr(label_key(key.tag));
}

// Gives nothing for a row that does not exist and for the note, which the view shows in a widget
// of another type than these inputs.
std::optional<Input> ContactEditor::find_input(FieldKey key) const {
    switch (key.tag) {
    case KeyTag::Email:
        if (key.index < email_rows_.size())
            return email_rows_[key.index].input;
        return std::nullopt;
    case KeyTag::Phone:
        if (key.index < phone_rows_.size())
            return phone_rows_[key.index].input;
        return std::nullopt;
    case KeyTag::Street:
    case KeyTag::PostalCode:
    case KeyTag::City:
    case KeyTag::Region:
    case KeyTag::Country:
        // The distance from the street tag is the input's index: for the city it is 2.
        if (key.index < address_rows_.size())
            return address_rows_[key.index]
                .inputs[std::size_t(key.tag) - std::size_t(KeyTag::Street)];
        return std::nullopt;
    case KeyTag::Categories:
        return categories_;
    case KeyTag::Note:
        return std::nullopt;
    default:
        break;
    }
    for (const auto& [k, input] : fields_)
        if (k == key)
            return input;
    return std::nullopt;
}

// Several problems of one field are joined with a space; no problem gives nothing, so the view
// shows no error.
std::optional<std::string> ContactEditor::field_problem_text(FieldKey key) const {
    std::optional<std::string> text;
    for (const auto& p : problems_)
        if (p.key == key) {
            std::string one = problem_text(p.kind, example_date_);
            text = text ? *text + " " + one : one;
        }
    return text;
}

// Reads the inputs back into the shape `create` filled them from. Blank rows are included, which
// keeps positions in the e-mail mapping equal to the rows on screen.
ContactFormValues ContactEditor::form_values() const {
    ContactFormValues v;
    const auto text = [&](KeyTag tag) {
        const auto input = find_input({tag, 0});
        return input ? input->read().text : std::string();
    };
    v.prefix = text(KeyTag::Prefix);
    v.given = text(KeyTag::Given);
    v.family = text(KeyTag::Family);
    v.suffix = text(KeyTag::Suffix);
    v.company = text(KeyTag::Company);
    v.job_title = text(KeyTag::JobTitle);
    v.department = text(KeyTag::Department);
    for (const auto& r : email_rows_)
        v.emails.push_back({r.input.read().text, r.kind});
    for (const auto& r : phone_rows_)
        v.phones.push_back({r.input.read().text, r.kind});
    for (const auto& r : address_rows_) {
        FormAddress a;
        for (std::size_t i = 0; i < 5; ++i)
            a.parts[i] = r.inputs[i].read().text;
        a.kind = r.kind;
        v.addresses.push_back(std::move(a));
    }
    v.birthday = text(KeyTag::Birthday);
    v.categories = categories_.read().text;
    v.note = note_.read().text;
    v.name_order = name_order_;
    return v;
}

// Replaces the earlier problems; an empty list clears them. The first problem's input gets the
// focus, and its key has to be read before the list is moved away.
void ContactEditor::show_problems(std::vector<FieldProblem> problems, Ctx& ctx) {
    if (!problems.empty())
        if (const auto input = find_input(problems.front().key))
            focus(*input, ctx);
    problems_ = std::move(problems);
    ctx.notify();
}

// Has four outcomes: the saved event, marked fields, the duplicate notice or a general error.
// Apart from the first, the form keeps its input and can be saved again.
void ContactEditor::save(Ctx& ctx) {
    error_.reset();
    // A copy, so that `initial_fields_` stays as the editor was opened.
    Contact initial = initial_fields_;
    // A favourite set elsewhere since the editor opened is kept.
    if (const auto* existing = std::get_if<module::target::Existing>(&target_))
        if (const auto current = store_->contact(existing->contact_id))
            initial.favorite = current->favorite;
    auto record = fields_from_form_values(form_values(), initial, settings_);
    if (auto* problems = std::get_if<std::vector<FieldProblem>>(&record)) {
        show_problems(std::move(*problems), ctx);
        return;
    }
    auto& [contact, mapping] = std::get<FormRecord>(record);
    // A notice that is showing means the user has seen the duplicates and saves anyway, so the
    // search is skipped. Without one a duplicate stops the save and puts up the notice, which
    // makes the second attempt go through.
    auto saved = save_contact(*store_, target_, contact, duplicates_.has_value());
    if (saved) {
        ctx.emit(EditorEvent{EditorEvent::Saved{std::move(*saved)}});
        return;
    }
    auto& failure = saved.error().value;
    if (auto* invalid = std::get_if<SaveError::Invalid>(&failure)) {
        std::vector<FieldProblem> found;
        for (const auto& problem : invalid->problems) {
            if (std::holds_alternative<fields::IdentityProblem>(problem)) {
                // The name or company missing from a contact has no field of its own, so the
                // problem goes to the given name.
                found.push_back({{KeyTag::Given, 0}, ProblemKind::Identity});
                continue;
            }
            // This index counts the contact's e-mail entries, which leave out blank rows, so the
            // mapping is searched for the row that made the entry. With {0, nothing, 1}, entry 1
            // is row 2. An empty element equals no index, and without a match the problem lands on
            // the given name.
            const std::size_t entry = std::get<fields::EmailProblem>(problem).index;
            FieldKey key{KeyTag::Given, 0};
            for (std::size_t row = 0; row < mapping.size(); ++row)
                if (mapping[row] == entry) {
                    key = {KeyTag::Email, row};
                    break;
                }
            found.push_back({key, ProblemKind::Email});
        }
        show_problems(std::move(found), ctx);
    } else if (auto* dup = std::get_if<SaveError::Duplicates>(&failure)) {
        std::vector<std::string> names;
        for (const auto& c : dup->contacts)
            names.push_back(c.display_name);
        // Besides filling the notice, this turns the save button into "save anyway" at the next
        // `sync`.
        duplicates_ = std::move(names);
        ctx.notify();
    } else {
        error_ = module::error_text(std::get<SaveError::Store>(failure).error);
        ctx.notify();
    }
}

// ---- the view ------------------------------------------------------------------------------

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Adding 0.5 before the cut rounds to the nearest pixel: 7.5 becomes 8. Meant for sizes that are
// not negative.
int px(double px16) {
    return int(kit::Metrics::scaled(px16) + 0.5);
}

// Looks the colour up in the current theme at each call, so anything that stores the result must
// ask again when the theme changes.
QColor color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// Built from the row's id, so a widget keeps its object name when rows before it are removed.
std::string row_id(const char* name, std::uint64_t id) {
    return ui_kit::ElementId(name, std::size_t(id)).str();
}

// The note: a plain multi-line editor over its text input entity, three lines high; Tab leaves
// it as in every other field.
class NoteText final : public QPlainTextEdit {
public:
    explicit NoteText(Input state, QWidget* parent = nullptr)
        : QPlainTextEdit(parent), state_(std::move(state)) {
        setObjectName("contact-note");
        setTabChangesFocus(true);
        // Filled before the signal is connected, so showing the stored text does not count as
        // typing.
        setPlainText(q(state_.read().text));
        // Text flows from the widget to the entity here; a later change to the entity's text is
        // not written back into the widget.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            std::string typed = toPlainText().toStdString();
            state_.update([&](kit::TextInputState& s, auto& ctx) {
                s.text = std::move(typed);
                ctx.notify();
            });
        });
        const int lines = 3;
        // Three lines plus the frame and the document margin on both sides. With 20 pixels a line,
        // a frame of 1 and a margin of 4 that is 60 + 2 + 8 + 2 = 72.
        setFixedHeight(fontMetrics().lineSpacing() * lines + 2 * frameWidth() +
                       int(2 * document()->documentMargin()) + 2);
    }

private:
    Input state_;
};

// An icon and a wrapped text in the colours of its kind.
class Notice final : public QWidget {
public:
    Notice(const char* id, const char* icon, const char* background, const char* foreground,
           QWidget* parent)
        : QWidget(parent), background_(background), foreground_(foreground) {
        setObjectName(id);
        // Without this the window colour set in `recolor` would not be painted.
        setAutoFillBackground(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(px(12), px(8), px(12), px(8));
        row->setSpacing(px(8));
        icon_ = new kit::Icon(this);
        icon_->set_path(icon);
        icon_->set_icon_size(kit::Metrics::scaled(20));
        icon_->set_color_name(foreground);
        row->addWidget(icon_, 0, Qt::AlignTop);
        text_ = kit::plain(new QLabel(this));
        text_->setObjectName(QString(id) + "-text");
        text_->setWordWrap(true);
        row->addWidget(text_, 1);
        // The palette holds finished colours, so it has to be built again at a theme change. The
        // subscription is a member and ends with the widget.
        theme_ = observe(ui_kit::App::current().theme_mode(), [this] { recolor(); });
        recolor();
    }
    void set_text(const std::string& text) { text_->setText(q(text)); }
    QLabel* label() const { return text_; }

private:
    void recolor() {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, color(background_));
        palette.setColor(QPalette::WindowText, color(foreground_));
        setPalette(palette);
        // The label gets the palette itself, so its text takes the notice's foreground.
        text_->setPalette(palette);
    }
    // Both are kept as bare pointers and read at every theme change, so they must point at strings
    // that live on, such as literals.
    const char* background_;
    const char* foreground_;
    kit::Icon* icon_;
    QLabel* text_;
    ui_kit::Subscription theme_;
};

// The icon and the title in semibold over a line in the border colour.
class SectionHeading final : public QWidget {
public:
    SectionHeading(const char* icon, const std::string& title, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, px(4), 0, px(6));
        row->setSpacing(px(8));
        auto* glyph = new kit::Icon(this);
        glyph->set_path(icon);
        glyph->set_icon_size(kit::Metrics::scaled(16));
        glyph->set_color_name("muted.foreground");
        row->addWidget(glyph);
        auto* label = kit::plain(new QLabel(q(title), this));
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        row->addWidget(label, 1);
        // Repainting is enough here, because `paintEvent` looks the colour up each time.
        theme_ = observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // One pixel high, along the bottom edge.
        painter.fillRect(QRect(0, height() - 1, width(), 1), color("border"));
    }

private:
    ui_kit::Subscription theme_;
};

kit::Button* add_button(const char* id, const std::string& label, QWidget* parent) {
    auto* button = new kit::Button(parent);
    button->setObjectName(id);
    button->set_icon("icons/tabler/outline/plus.svg", kit::Metrics::scaled(16));
    button->set_label(label);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The way from widget callbacks into the entity: `fn` runs inside an update, and is skipped when
// the editor has gone.
template <class F> void edit(const ui_kit::Weak<ContactEditor>& weak, F fn) {
    if (const auto editor = weak.upgrade())
        editor->update([&](ContactEditor& e, ContactEditor::Ctx& ctx) { fn(e, ctx); });
}

// The layout has no parent yet; the caller must give it to a widget or another layout, which then
// owns it.
QHBoxLayout* line_of(int spacing) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

} // namespace

// The widget pointers do not own; Qt's parents do. The row maps use the row's id as key, so a
// widget stays with its row when positions change.
struct ContactEditorView::Parts {
    Notice* duplicates = nullptr;
    Notice* error = nullptr;
    QWidget* column = nullptr;
    // Written while the fields are built and read by tag in `sync`, so each tag in the editor's
    // fields needs an entry.
    std::map<KeyTag, FormFieldWidget*> simple;
    FormFieldWidget* name_order = nullptr;
    kit::Button* name_order_button = nullptr;
    QVBoxLayout* email_list = nullptr;
    QVBoxLayout* phone_list = nullptr;
    QVBoxLayout* address_list = nullptr;
    std::map<std::uint64_t, rows::ContactRow*> email_rows;
    std::map<std::uint64_t, rows::ContactRow*> phone_rows;
    std::map<std::uint64_t, rows::AddressBox*> address_rows;
    FormFieldWidget* categories = nullptr;
    FormFieldWidget* note = nullptr;
    std::vector<ui_kit::Subscription> subscriptions;
};

// Builds the parts that stay for the view's life and leaves the three row lists empty. Texts and
// rows that depend on the entity's state come from the `sync` at the end, so they are set in one
// place.
ContactEditorView::ContactEditorView(const ui_kit::Handle<ContactEditor>& editor, QWidget* parent)
    : View(editor, parent), parts_(std::make_unique<Parts>()) {
    setObjectName("contact-editor");
    const ContactEditor& e = editor.read();
    const auto weak = editor.downgrade();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(px(8));
    parts_->duplicates =
        new Notice("contact-editor-duplicates", "icons/tabler/outline/alert-triangle.svg",
                   "warning.background", "warning.foreground", this);
    parts_->error = new Notice("contact-editor-error", "icons/tabler/outline/alert-circle.svg",
                               "danger.background", "danger.foreground", this);
    outer->addWidget(parts_->duplicates);
    outer->addWidget(parts_->error);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("contact-editor-fields");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setObjectName("contact-editor-column");
    parts_->column = column;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, px(8), 0);
    stack->setSpacing(px(12));
    scroll_->setWidget(column);
    scroll_->viewport()->setAutoFillBackground(false);
    // Must follow `setWidget`, which turns this property on for the widget it is given.
    column->setAutoFillBackground(false);
    outer->addWidget(scroll_, 1);

    for (const auto& [key, input] : e.fields()) {
        // The widget shows the entity's own input, so typed text is in the entity without any
        // copying back.
        auto* text = new kit::TextInput(input);
        text->setObjectName(q(
            ui_kit::ElementId(std::string("contact-field-") + std::to_string(int(key.tag))).str()));
        text->setAccessibleName(q(e.field_label(key)));
        parts_->simple[key.tag] = FormField(e.field_label(key), text).render(column);
    }
    parts_->simple[KeyTag::Prefix]->setFixedWidth(px(128));
    parts_->simple[KeyTag::Suffix]->setFixedWidth(px(128));
    // A stretch of 0 keeps a cell at its own width, and cells with 1 share the rest: prefix and
    // suffix stay narrow while given and family name grow.
    const auto add_line = [&](std::vector<std::pair<KeyTag, int>> cells) {
        auto* line = line_of(px(12));
        for (const auto& [tag, stretch] : cells)
            line->addWidget(parts_->simple[tag], stretch, Qt::AlignTop);
        stack->addLayout(line);
    };
    add_line({{KeyTag::Prefix, 0}, {KeyTag::Given, 1}, {KeyTag::Family, 1}, {KeyTag::Suffix, 0}});
    add_line({{KeyTag::Company, 1}, {KeyTag::JobTitle, 1}});
    add_line({{KeyTag::Department, 1}, {KeyTag::Birthday, 1}});

    parts_->name_order_button = new kit::Button;
    parts_->name_order_button->setObjectName("contact-name-order");
    parts_->name_order_button->set_caret(true);
    parts_->name_order_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(parts_->name_order_button, &QAbstractButton::clicked, this, [this, weak] {
        // The menu is filled when it opens, so it marks the order that holds at that moment. The
        // choice goes through the weak reference again, since the editor may have gone by then.
        kit::open_dropdown(parts_->name_order_button, [weak](kit::Menu& menu) {
            const auto editor = weak.upgrade();
            if (!editor)
                return;
            rows::name_order_menu(menu, editor->read().name_order(), [weak](auto order) {
                edit(weak, [&](ContactEditor& ed, auto& ctx) { ed.set_name_order(order, ctx); });
            });
        });
    });
    auto* order_holder = new QWidget;
    auto* order_line = line_of(0);
    order_holder->setLayout(order_line);
    order_line->addWidget(parts_->name_order_button);
    order_line->addStretch(1);
    parts_->name_order =
        FormField(ostrel_i18n::tr("people-editor-name-order"), order_holder).render(column);
    stack->addWidget(parts_->name_order);

    // `list` refers to the pointer in `Parts`, which is set to a new, empty layout for `sync_rows`
    // to fill. It sits between heading and add button, so new rows appear above the button.
    const auto section = [&](const char* icon, const char* title, QVBoxLayout*& list,
                             const char* add_id, const char* add_label, auto add) {
        stack->addWidget(new SectionHeading(icon, ostrel_i18n::tr(title), column));
        list = new QVBoxLayout;
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(px(8));
        stack->addLayout(list);
        auto* button = add_button(add_id, ostrel_i18n::tr(add_label), column);
        // `add` is copied into the connection, because the variables of this call are gone when
        // the button is clicked.
        connect(button, &QAbstractButton::clicked, this, [weak, add] { edit(weak, add); });
        auto* holder = line_of(0);
        holder->addWidget(button);
        holder->addStretch(1);
        stack->addLayout(holder);
    };
    section("icons/tabler/outline/mail.svg", "people-card-email", parts_->email_list,
            "contact-add-email", "people-editor-add-email",
            [](ContactEditor& ed, ContactEditor::Ctx& ctx) { ed.add_email_row(ctx); });
    section("icons/tabler/outline/phone.svg", "people-card-phone", parts_->phone_list,
            "contact-add-phone", "people-editor-add-phone",
            [](ContactEditor& ed, ContactEditor::Ctx& ctx) { ed.add_phone_row(ctx); });
    section("icons/tabler/outline/map-pin.svg", "people-card-address", parts_->address_list,
            "contact-add-address", "people-editor-add-address",
            [](ContactEditor& ed, ContactEditor::Ctx& ctx) { ed.add_address_row(ctx); });

    auto* categories = new kit::TextInput(e.categories());
    categories->setObjectName("contact-categories");
    categories->setAccessibleName(q(ostrel_i18n::tr("people-editor-categories")));
    parts_->categories = FormField(ostrel_i18n::tr("people-editor-categories"), categories)
                             .with_hint(ostrel_i18n::tr("people-editor-categories-hint"))
                             .render(column);
    stack->addWidget(parts_->categories);
    // Not a `kit::TextInput`, so the search for the focused input below does not come across it.
    auto* note = new NoteText(e.note());
    note->setAccessibleName(q(ostrel_i18n::tr("people-editor-note")));
    parts_->note = FormField(ostrel_i18n::tr("people-editor-note"), note).render(column);
    stack->addWidget(parts_->note);
    // Takes up spare height, so the fields stay together at the top.
    stack->addStretch(1);

    // Made without a parent because `open` hands it to the dialog; until then the destructor
    // answers for it.
    footer_ = new QWidget;
    footer_->setObjectName("contact-editor-footer");
    auto* buttons = line_of(px(8));
    footer_->setLayout(buttons);
    buttons->addStretch(1);
    cancel_ = new kit::Button(footer_);
    cancel_->setObjectName("contact-editor-cancel");
    cancel_->set_label(ostrel_i18n::tr("people-editor-cancel"));
    save_ = new kit::Button(footer_);
    save_->setObjectName("contact-editor-save");
    save_->set_variant(kit::ButtonVariant::Primary);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    // The dialog is looked up at the click, since the view is built before it is placed in one.
    // Outside a dialog the button does nothing.
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (auto* dialog = kit::Dialog::open_in(this))
            dialog->cancel();
    });
    connect(save_, &QAbstractButton::clicked, this,
            [weak] { edit(weak, [](ContactEditor& ed, auto& ctx) { ed.save(ctx); }); });
    parts_->subscriptions.push_back(
        ui_kit::subscribe<FocusInput>(editor, [this](const FocusInput& request) {
            // An added row has no widget until the rows are synced, so this has to come before the
            // search.
            sync();
            for (auto* input : findChildren<kit::TextInput*>())
                if (input->state() == request.input) {
                    input->setFocus(Qt::OtherFocusReason);
                    // The row may lie below the visible part of the list.
                    if (QScrollArea* area = scroll_)
                        area->ensureWidgetVisible(input);
                }
        }));
    sync();
}

ContactEditorView::~ContactEditorView() {
    // The footer lives in the dialog, not under this view.
    if (footer_ && !footer_->parent())
        delete footer_;
}

// Copies the entity's state to the widgets and changes nothing in the entity, so it can run as
// often as needed.
void ContactEditorView::sync() {
    const ContactEditor& e = entity().read();
    parts_->duplicates->setVisible(e.duplicates().has_value());
    if (e.duplicates())
        parts_->duplicates->set_text(duplicate_text(*e.duplicates()));
    parts_->error->setVisible(e.error().has_value());
    if (e.error())
        parts_->error->set_text(*e.error());
    for (const auto& [key, input] : e.fields()) {
        // Built around the existing control, so the input widget, with its focus and cursor, stays
        // while label and error change.
        FormField value(e.field_label(key), parts_->simple[key.tag]->control());
        if (auto problem = e.field_problem_text(key))
            value.with_error(std::move(*problem));
        // A value without an error takes away the one shown before.
        parts_->simple[key.tag]->apply(value);
    }
    parts_->name_order_button->set_label(rows::name_order_label(e.name_order()));
    FormField categories(ostrel_i18n::tr("people-editor-categories"),
                         parts_->categories->control());
    // The value is built anew, so the hint has to be set again or it would be lost.
    categories.with_hint(ostrel_i18n::tr("people-editor-categories-hint"));
    if (auto problem = e.field_problem_text({KeyTag::Categories, 0}))
        categories.with_error(std::move(*problem));
    parts_->categories->apply(categories);
    sync_rows(e);
    // Bound to the same condition by which `save` skips the duplicate search, so the label says
    // what a click will do.
    save_->set_label(
        ostrel_i18n::tr(e.duplicates() ? "people-editor-save-anyway" : "people-editor-save"));
    // Comes last, because the labels, errors and rows above change the height the column wants.
    fit_height();
}

// Matches the row widgets with the entity's rows in three steps: drop those whose id has gone,
// make or move the rest into list order, then refresh labels and errors. Kept widgets are not
// rebuilt, so typing in one row goes on while others come and go.
void ContactEditorView::sync_rows(const ContactEditor& e) {
    const auto weak = entity().downgrade();
    QWidget* column = parts_->column;
    // Rows are kept by id; removed ones go, the rest are put in list order.
    const auto reconcile = [&](auto& widgets, const auto& list, QVBoxLayout* layout, auto make,
                               auto apply) {
        for (auto it = widgets.begin(); it != widgets.end();) {
            const bool kept =
                std::ranges::any_of(list, [&](const auto& r) { return r.id == it->first; });
            if (!kept) {
                layout->removeWidget(it->second);
                it->second->hide();
                // The removal usually starts from the button inside this very row, so the widget
                // must outlive its own click; it is hidden now and deleted from the event loop.
                it->second->deleteLater();
                it = widgets.erase(it);
            } else {
                ++it;
            }
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            // A new id gets a null entry here, which the next line fills.
            auto& widget = widgets[list[i].id];
            if (!widget)
                widget = make(list[i]);
            // `indexOf` gives -1 for a new widget, so the same branch places new rows and moves
            // old ones. A row already in its place is not touched and keeps its focus.
            if (layout->indexOf(widget) != int(i)) {
                layout->removeWidget(widget);
                layout->insertWidget(int(i), widget);
            }
            // Runs for unchanged rows too, as a removal before them gives them a new index and
            // with it other problems.
            apply(widget, list[i], i);
        }
    };
    reconcile(
        parts_->email_rows, e.email_rows(), parts_->email_list,
        [&](const EmailRow& r) {
            // Copied for the callbacks: `r` refers into the entity's list and does not outlast
            // this call.
            const std::uint64_t id = r.id;
            auto* select =
                new rows::KindSelect(row_id("contact-email-kind", id), [weak, id](kit::Menu& m) {
                    const auto editor = weak.upgrade();
                    if (!editor)
                        return;
                    const auto& list = editor->read().email_rows();
                    const auto i = index_of(list, id);
                    if (!i)
                        return;
                    rows::kind_menu<EmailKind>(
                        m, rows::kEmailKinds, list[*i].kind,
                        [](EmailKind k) { return rows::kind_label(k); },
                        [weak, id](EmailKind k) {
                            edit(weak, [&](ContactEditor& ed, auto& ctx) {
                                ed.set_email_kind(id, k, ctx);
                            });
                        });
                });
            auto* remove = rows::remove_row_button(row_id("contact-email-remove", id), [weak, id] {
                edit(weak, [&](ContactEditor& ed, auto& ctx) { ed.remove_email_row(id, ctx); });
            });
            auto* input = new kit::TextInput(r.input);
            input->setObjectName(q(row_id("contact-email", id)));
            return new rows::ContactRow(select, input, remove, column);
        },
        [&](rows::ContactRow* w, const EmailRow& r, std::size_t i) {
            // `i` is the row's present position, which is how the entity files the problems.
            w->apply(rows::kind_label(r.kind), e.field_label({KeyTag::Email, i}),
                     e.field_problem_text({KeyTag::Email, i}));
        });
    // Works as for e-mail, but with the phone kinds and their own label function.
    reconcile(
        parts_->phone_rows, e.phone_rows(), parts_->phone_list,
        [&](const PhoneRow& r) {
            const std::uint64_t id = r.id;
            auto* select =
                new rows::KindSelect(row_id("contact-phone-kind", id), [weak, id](kit::Menu& m) {
                    const auto editor = weak.upgrade();
                    if (!editor)
                        return;
                    const auto& list = editor->read().phone_rows();
                    const auto i = index_of(list, id);
                    if (!i)
                        return;
                    rows::kind_menu<PhoneKind>(
                        m, rows::kPhoneKinds, list[*i].kind,
                        [](PhoneKind k) { return rows::phone_kind_label(k); },
                        [weak, id](PhoneKind k) {
                            edit(weak, [&](ContactEditor& ed, auto& ctx) {
                                ed.set_phone_kind(id, k, ctx);
                            });
                        });
                });
            auto* remove = rows::remove_row_button(row_id("contact-phone-remove", id), [weak, id] {
                edit(weak, [&](ContactEditor& ed, auto& ctx) { ed.remove_phone_row(id, ctx); });
            });
            auto* input = new kit::TextInput(r.input);
            input->setObjectName(q(row_id("contact-phone", id)));
            return new rows::ContactRow(select, input, remove, column);
        },
        [&](rows::ContactRow* w, const PhoneRow& r, std::size_t i) {
            w->apply(rows::phone_kind_label(r.kind), e.field_label({KeyTag::Phone, i}),
                     e.field_problem_text({KeyTag::Phone, i}));
        });
    // An address row has one kind and five inputs, so its widget is a box with a field for each
    // part.
    reconcile(
        parts_->address_rows, e.address_rows(), parts_->address_list,
        [&](const AddressRow& r) {
            const std::uint64_t id = r.id;
            auto* select =
                new rows::KindSelect(row_id("contact-address-kind", id), [weak, id](kit::Menu& m) {
                    const auto editor = weak.upgrade();
                    if (!editor)
                        return;
                    const auto& list = editor->read().address_rows();
                    const auto i = index_of(list, id);
                    if (!i)
                        return;
                    rows::kind_menu<AddressKind>(
                        m, rows::kAddressKinds, list[*i].kind,
                        [](AddressKind k) { return rows::kind_label(k); },
                        [weak, id](AddressKind k) {
                            edit(weak, [&](ContactEditor& ed, auto& ctx) {
                                ed.set_address_kind(id, k, ctx);
                            });
                        });
                });
            auto* remove = rows::remove_row_button(row_id("contact-address-remove", id), [weak,
                                                                                          id] {
                edit(weak, [&](ContactEditor& ed, auto& ctx) { ed.remove_address_row(id, ctx); });
            });
            // In the order of `kAddressTags` and the row's `inputs`; the loop below uses one index
            // for the three.
            static constexpr std::array<const char*, 5> names = {
                "contact-street", "contact-postal-code", "contact-city", "contact-region",
                "contact-country"};
            std::array<FormFieldWidget*, 5> boxes{};
            for (std::size_t part = 0; part < 5; ++part) {
                auto* input = new kit::TextInput(r.inputs[part]);
                input->setObjectName(q(row_id(names[part], id)));
                input->setAccessibleName(q(ostrel_i18n::tr(label_key(kAddressTags[part]))));
                boxes[part] =
                    FormField(ostrel_i18n::tr(label_key(kAddressTags[part])), input).render();
            }
            return new rows::AddressBox(select, remove, boxes, column);
        },
        [&](rows::AddressBox* w, const AddressRow& r, std::size_t i) {
            w->apply(rows::kind_label(r.kind), rows::long_label(r.kind));
            // Each part can carry an error of its own, so the five fields are refreshed separately
            // around their existing controls.
            for (std::size_t part = 0; part < 5; ++part) {
                const FieldKey key{kAddressTags[part], i};
                FormField value(e.field_label(key), w->field(part)->control());
                if (auto problem = e.field_problem_text(key))
                    value.with_error(std::move(*problem));
                w->field(part)->apply(value);
            }
        });
}

// Keeps the field area between 160 pixels and what the window leaves. In a window of 700 the limit
// is 500: a column of 900 is held at 500 and scrolls, one of 300 gets at least 300, and one of 100
// gets 160.
void ContactEditorView::fit_height() {
    QWidget* top = window();
    // The view is built before it is in a dialog, so its window changes later. The event filter
    // moves along, or resizing the new window would go unnoticed.
    if (top != watched_window_) {
        if (watched_window_)
            watched_window_->removeEventFilter(this);
        watched_window_ = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    // While the view is its own top level there is no window around it to measure, so 800 is
    // assumed.
    const int viewport = top && top != this ? top->height() : 800;
    const int limit = fields_max_height(viewport);
    scroll_->setMaximumHeight(limit);
    const int wanted = parts_->column->sizeHint().height();
    // The limit is at least 160 itself, so the minimum does not exceed the maximum set above.
    scroll_->setMinimumHeight(std::min(limit, std::max(wanted, 160)));
}

// Only looks on: the base class's answer is returned, so the window handles its resize as usual.
bool ContactEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_window_ && event->type() == QEvent::Resize)
        fit_height();
    return QWidget::eventFilter(watched, event);
}

// By now the view is in its real window, so the height is worked out again and the filter attached
// there.
void ContactEditorView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    fit_height();
}

// ---- opening -------------------------------------------------------------------------------

std::optional<ContactEditor::Opened> ContactEditor::open(QWidget* anchor, StorePtr store,
                                                         PeopleSettings settings, EditTarget target,
                                                         Contact fields) {
    // Without an anchor, or a root for it, nothing has been created yet and the caller gets an
    // empty result.
    kit::Root* root = anchor ? kit::Root::of(anchor) : nullptr;
    if (!root)
        return std::nullopt;
    auto editor = create(ui_kit::App::current(), std::move(store), std::move(settings),
                         std::move(target), std::move(fields));
    auto* dialog = new kit::Dialog(*root);
    dialog->setObjectName("contact-editor-dialog");
    dialog->set_title(editor.read().title());
    dialog->set_width(640);
    // Arranged before the dialog opens. The dialog goes after closing, so the pointer returned
    // below must not be used past that.
    ostrel_ui::confirm_dialog::delete_when_closed(dialog);
    auto* view = new ContactEditorView(editor);
    dialog->set_content(view);
    // Gives the footer its parent, after which the view's destructor leaves it alone.
    dialog->set_footer(view->footer());
    dialog->open();
    // The handle lets the caller subscribe to the editor's events, such as the one for a saved
    // contact; `save` itself does not close the dialog.
    return Opened{editor, dialog};
}

} // namespace ostrel_people_ui::editor
