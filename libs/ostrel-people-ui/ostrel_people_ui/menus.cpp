/*
 * Fills the context menu from the module's state at the moment of the call. Labels, check mark and
 * disabled states are fixed then, while a click goes back to the module, which is handed no
 * contact and finds its target itself.
 */
#include "ostrel_people_ui/menus.hpp"

#include <ostrel_i18n/translator.hpp>
#include <utility>

namespace ostrel_people_ui::menus {
namespace {

using module::PeopleModule;
using ui_kit::widgets::MenuItem;

// The closure holds a weak reference, so a click after the module is gone does nothing. It is not
// mutable, so `fn` must be callable as const.
template <class F> std::function<void()> on_module(module::ModuleRef ref, F fn) {
    return [ref = std::move(ref), fn = std::move(fn)] {
        if (const auto h = ref.upgrade())
            h->update([&](PeopleModule& m, PeopleModule::Ctx& ctx) { fn(m, ctx); });
    };
}

} // namespace

void context_menu(const ui_kit::Handle<PeopleModule>& handle, ui_kit::widgets::Menu& menu) {
    const PeopleModule& m = handle.read();
    const auto contact = m.selected_contact();
    if (!contact) {
        menu.item(MenuItem(ostrel_i18n::tr("people-menu-nothing-selected")).with_disabled());
        return;
    }
    const auto book = m.store().address_book(contact->book);
    // A book that cannot be found counts as locked too. This disables editing and deleting, but
    // not the favourite entry.
    const bool locked = !book || !book->writable;
    const module::ModuleRef ref = handle.downgrade();
    menu.item(MenuItem(ostrel_i18n::tr("people-ribbon-send-mail"),
                       on_module(ref, [](auto& mod, auto& ctx) { mod.send_mail(ctx); }))
                  .with_disabled(contact->emails.empty()));
    menu.item(MenuItem(ostrel_i18n::tr("people-ribbon-edit"),
                       on_module(ref, [](auto& mod, auto& ctx) { mod.edit_selected(ctx); }))
                  .with_disabled(locked));
    menu.item(MenuItem(ostrel_i18n::tr("people-ribbon-favorite"),
                       on_module(ref, [](auto& mod, auto& ctx) { mod.toggle_favorite(ctx); }))
                  .with_checked(contact->favorite));
    menu.separator();
    menu.item(MenuItem(ostrel_i18n::tr("people-ribbon-delete"),
                       on_module(ref, [](auto& mod, auto& ctx) { mod.ask_delete(ctx); }))
                  .with_disabled(locked));
}

} // namespace ostrel_people_ui::menus
