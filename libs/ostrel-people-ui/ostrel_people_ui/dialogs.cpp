/*
 * Opens the delete confirmations and ties each to one call on the module. Both go through the same
 * two helpers: one fills the dialog's texts, the other wraps the copied contact or group in an
 * action that works a single time. The module is held weakly, so an open dialog does not keep it
 * alive.
 */
#include "ostrel_people_ui/dialogs.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <utility>

namespace ostrel_people_ui::dialogs {
namespace {

namespace kit = ui_kit::widgets;
using module::PeopleModule;

kit::Dialog* confirm(QWidget* anchor, std::string_view title_key, const std::string& text,
                     const char* message_id, std::function<void()> action) {
    return ostrel_ui::confirm_dialog::open_confirm(anchor,
                                                   {ostrel_i18n::tr(title_key), text,
                                                    ostrel_i18n::tr("people-delete-confirm"),
                                                    ostrel_i18n::tr("people-editor-cancel")},
                                                   message_id, std::move(action));
}

// The copy is taken out on first use, so a second confirm does nothing.
template <class T, class F>
std::function<void()> once_on_module(const module::ModuleRef& weak, T copy, F fn) {
    // `std::function` copies its callable, so the value sits behind a shared pointer: every copy
    // of the action then sees the same used or unused state.
    auto held = std::make_shared<std::optional<T>>(std::move(copy));
    return [weak, held, fn = std::move(fn)] {
        if (!*held)
            return;
        // Moving out of the optional leaves it engaged, so the reset is what marks it used. It
        // comes before the call, so that a confirm arriving while `fn` runs finds nothing. If the
        // module is gone by now, the value is dropped and nothing is deleted.
        T value = std::move(**held);
        held->reset();
        if (const auto h = weak.upgrade())
            h->update([&](PeopleModule& m, PeopleModule::Ctx& ctx) { fn(m, value, ctx); });
    };
}

} // namespace

kit::Dialog* delete_contact_dialog(QWidget* anchor, const module::ModuleRef& module,
                                   module::ContactEntry contact, const std::string& question) {
    return confirm(anchor, "people-delete-title", question, "people-delete-question",
                   once_on_module(module, std::move(contact), [](auto& m, auto& c, auto& ctx) {
                       m.delete_contact_confirmed(c, ctx);
                   }));
}

kit::Dialog* delete_group_dialog(QWidget* anchor, const module::ModuleRef& module,
                                 module::GroupInfo group, const std::string& question) {
    return confirm(anchor, "people-group-delete-title", question, "people-group-delete-question",
                   once_on_module(module, std::move(group), [](auto& m, auto& g, auto& ctx) {
                       m.delete_group_confirmed(g, ctx);
                   }));
}

} // namespace ostrel_people_ui::dialogs
