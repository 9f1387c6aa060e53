#include "ostrel/shell/people_slot.hpp"

#include <QPointer>
#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel/sources/host/state_view.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/people_view.hpp>
#include <ostrel_people_ui/ribbon.hpp>
#include <string>

namespace ostrel::shell::people_slot {

namespace {

namespace pm = ostrel_people_ui::module;
using ostrel_people_ui::panes::PeopleView;
using ostrel_people_ui::postal::PeopleSettings;

// The view of the module in the window, for the shell's focus call.
struct Shown {
    QPointer<PeopleView> view;
};

} // namespace

PeopleSettings
people_settings(const std::optional<ui_kit::Handle<options::SettingsStore>>& settings) {
    const ostrel_i18n::FormatSettings formats =
        settings ? settings_follow::apply_week_prefs(settings->read().system_formats,
                                                     settings->read().settings)
                 : ostrel_i18n::FormatSettings::from_locale_tag(
                       ostrel_i18n::current_language().value_or("en"));
    return PeopleSettings::from_format_settings(formats);
}

ui_kit::Handle<PeopleModule>
create(ui_kit::App& app, std::shared_ptr<ostrel_jmap_contacts::state::ContactStore> store,
       PeopleSettings settings) {
    // The contact editors come later; until then new and edit open nothing.
    return PeopleModule::create(app, std::move(store), std::move(settings));
}

void install(ModuleViews& views, ModuleActionMap& actions,
             const ui_kit::Handle<PeopleModule>& people,
             const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host) {
    auto shown = std::make_shared<Shown>();
    ModuleView view = module_view(
        people, "ostrel_people_ui::module::PeopleModule",
        [host, shown](const ui_kit::Handle<PeopleModule>& module, QWidget* parent) -> QWidget* {
            auto* page = ostrel_people_ui::panes::render_panes(module, host ? nullptr : parent);
            shown->view = page;
            if (!host)
                return page;
            return new sources::host::SourceHostView(*host, page, parent);
        });
    const auto weak = people.downgrade();
    // Nothing to act on while the source's page stands in for the module.
    std::optional<ui_kit::Weak<sources::host::SourceHost>> weak_host;
    if (host)
        weak_host = host->downgrade();
    view.ribbon = [weak, weak_host](const WindowHandle&) {
        const auto module = weak.upgrade();
        if (!module)
            return std::vector<ostrel_ui::ribbon::RibbonGroup>{};
        if (weak_host) {
            const auto h = weak_host->upgrade();
            if (!h || h->read().state() != sources::host::SourceState::Ready)
                return std::vector<ostrel_ui::ribbon::RibbonGroup>{};
        }
        return ostrel_people_ui::ribbon::ribbon_groups(*module);
    };
    views.insert_or_assign(ModuleKind::People, std::move(view));

    ModuleActions slot;
    slot.place = [] { return std::optional<std::string>(); };
    slot.title_element = [] { return QPointer<QWidget>(); };
    slot.focus = [shown](const WindowHandle&) {
        if (shown->view)
            shown->view->focus_list();
    };
    actions.insert_or_assign(ModuleKind::People, std::move(slot));
}

} // namespace ostrel::shell::people_slot
