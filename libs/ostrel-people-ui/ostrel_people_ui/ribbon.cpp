/*
 * Reads the module's state once per call and turns it into plain command values. ribbon_target
 * works out what the selection permits, and ribbon_groups derives the tooltips, enabled states and
 * pressed states from that one result, so they agree with each other. The click handlers keep none
 * of that result: they call the module's own methods, which act on the module as it is at the
 * moment of the click.
 */
#include "ostrel_people_ui/ribbon.hpp"

#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel_people_ui::ribbon {
namespace {

using module::PeopleModule;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::ribbon::ClickHandler;
using ostrel_ui::ribbon::RibbonCommand;

// label and tip are translation keys, not display text. They are looked up here, so a command
// carries the language that was current when it was built.
RibbonCommand command(const char* id, AppIcon icon, std::string_view label, std::string_view tip) {
    RibbonCommand c(ui_kit::ElementId(id), icon, ostrel_i18n::tr(label));
    c.with_tooltip(ostrel_i18n::tr(tip));
    return c;
}

// Wraps a call on the module as a click handler. When the module no longer exists, the upgrade
// yields nothing and the click does nothing; the widget argument is ignored.
template <class F> ClickHandler on_module(module::ModuleRef ref, F fn) {
    return [ref = std::move(ref), fn = std::move(fn)](QWidget*) {
        if (const auto h = ref.upgrade())
            h->update([&](PeopleModule& m, PeopleModule::Ctx& ctx) { fn(m, ctx); });
    };
}

// A disabled command gets no click handler at all; the one passed in is dropped. The result is a
// reference, so callers pass a named local and move from it within the same statement.
RibbonCommand& acting(RibbonCommand& c, ClickHandler handler, bool disabled) {
    if (disabled)
        return c.with_disabled();
    return c.with_on_click(std::move(handler));
}

} // namespace

// A selected contact wins over a shown group. With neither, writable stays false, which is what
// turns edit and delete off.
RibbonTarget ribbon_target(const PeopleModule& m) {
    RibbonTarget t;
    t.contact = m.selected_contact();
    if (t.contact) {
        // A contact whose book the store cannot find counts as not writable.
        const auto book = m.store().address_book(t.contact->book);
        t.writable = book && book->writable;
    } else if ((t.group = m.shown_group())) {
        t.writable = true;
    }
    // Without a navigation entry the recipients stay empty, and that disables the mail command.
    if (m.nav())
        t.recipients = contact_list::recipients(m.store(), m.selected(), *m.nav());
    return t;
}

std::vector<RibbonGroup> ribbon_groups(const ui_kit::Handle<PeopleModule>& handle) {
    const PeopleModule& m = handle.read();
    const module::ModuleRef ref = handle.downgrade();
    const RibbonTarget t = ribbon_target(m);
    // writable is also false when nothing is selected, so the contact has to be tested too;
    // otherwise an empty selection would be explained as a read-only book.
    const bool read_only_contact = t.contact && !t.writable;
    std::vector<RibbonGroup> groups;

    RibbonGroup create;
    // The builder calls end in a reference to the temporary command, so std::move is needed to
    // move it into the group instead of copying it.
    create.push_back(std::move(
        command("people-new", AppIcon::UserPlus, "people-ribbon-new-contact",
                "people-ribbon-new-contact-tip")
            .with_on_click(on_module(ref, [](auto& mod, auto& ctx) { mod.new_contact(ctx); }))));
    create.push_back(std::move(
        command("people-new-group", AppIcon::UsersGroup, "people-ribbon-new-group",
                "people-ribbon-new-group-tip")
            .with_on_click(on_module(ref, [](auto& mod, auto& ctx) { mod.new_group(ctx); }))));
    groups.push_back(std::move(create));

    // A contact in a read-only book gets the read-only tip; with no selection the ordinary edit
    // tip stays, although the command is disabled.
    const char* edit_tip = t.group             ? "people-ribbon-edit-group-tip"
                           : read_only_contact ? "people-ribbon-read-only-tip"
                                               : "people-ribbon-edit-tip";
    const char* delete_tip = t.group             ? "people-ribbon-delete-group-tip"
                             : read_only_contact ? "people-ribbon-read-only-tip"
                                                 : "people-ribbon-delete-tip";
    RibbonGroup change;
    auto edit = command("people-edit", AppIcon::Pencil, "people-ribbon-edit", edit_tip);
    change.push_back(std::move(acting(
        edit, on_module(ref, [](auto& mod, auto& ctx) { mod.edit_selected(ctx); }), !t.writable)));
    auto remove = command("people-delete", AppIcon::Trash, "people-ribbon-delete", delete_tip);
    change.push_back(std::move(acting(
        remove, on_module(ref, [](auto& mod, auto& ctx) { mod.ask_delete(ctx); }), !t.writable)));
    groups.push_back(std::move(change));

    RibbonGroup reach;
    // The tip about a missing address is for a contact only. A group without recipients disables
    // the command too, but keeps the ordinary tip.
    auto mail = command("people-mail", AppIcon::Mail, "people-ribbon-send-mail",
                        t.contact && t.recipients.empty() ? "people-ribbon-no-email-tip"
                                                          : "people-ribbon-send-mail-tip");
    reach.push_back(
        std::move(acting(mail, on_module(ref, [](auto& mod, auto& ctx) { mod.send_mail(ctx); }),
                         t.recipients.empty())));
    const bool favorite = t.contact && t.contact->favorite;
    auto star =
        command("people-favorite", AppIcon::Star, "people-ribbon-favorite",
                favorite ? "people-ribbon-favorite-remove-tip" : "people-ribbon-favorite-add-tip");
    star.with_selected(favorite);
    // The star needs a contact but not a writable book, so a contact in a read-only book can still
    // be made a favourite.
    reach.push_back(std::move(acting(
        star, on_module(ref, [](auto& mod, auto& ctx) { mod.toggle_favorite(ctx); }), !t.contact)));
    groups.push_back(std::move(reach));

    RibbonGroup sort;
    // Both sort commands read the same flag with opposite sense, so exactly one of them is
    // pressed.
    sort.push_back(std::move(
        command("people-sort-given", AppIcon::SortAlphabetical, "people-ribbon-sort-given",
                "people-ribbon-sort-given-tip")
            .with_selected(!m.sorted_by_family())
            .with_on_click(on_module(ref, [](auto& mod, auto& ctx) { mod.sort_by_given(ctx); }))));
    sort.push_back(std::move(
        command("people-sort-family", AppIcon::SortAlphabetical, "people-ribbon-sort-family",
                "people-ribbon-sort-family-tip")
            .with_selected(m.sorted_by_family())
            .with_on_click(on_module(ref, [](auto& mod, auto& ctx) { mod.sort_by_family(ctx); }))));
    groups.push_back(std::move(sort));
    return groups;
}

} // namespace ostrel_people_ui::ribbon
