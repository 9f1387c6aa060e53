#include "ostrel_mail_ui/compose_ribbon.hpp"

#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/rich_text_ribbon/rich_text_ribbon.hpp>
#include <utility>

namespace ostrel_mail_ui::session {

namespace rb = ostrel_ui::ribbon;
namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;

namespace {

ui_kit::ElementId command_id(std::string_view prefix, std::string_view name) {
    std::string id(prefix);
    id += '-';
    id += name;
    return ui_kit::ElementId(id);
}

} // namespace

ostrel_ui::rich_text_ribbon::RichTextRibbonTexts editor_ribbon_texts() {
    return ostrel_ui::rich_text_ribbon::editor_ribbon_texts("mail");
}

std::vector<rb::RibbonGroup>
editor_ribbon(std::string_view prefix,
              const ui_kit::Handle<rich_text::editor::RichTextEditor>& editor, QWidget*) {
    return ostrel_ui::rich_text_ribbon::rich_text_commands(
        prefix, std::make_shared<rich_text::editor::RichTextEditorPort>(editor),
        editor_ribbon_texts());
}

std::string more_commands_label() {
    return ostrel_i18n::tr("mail-ribbon-more-commands");
}

kit::MenuBuilder send_later_menu(std::vector<SendTimeChoice> choices,
                                 std::function<void(ostrel_core::store::Instant)> send_at,
                                 std::function<void()> choose) {
    return [choices = std::move(choices), send_at = std::move(send_at),
            choose = std::move(choose)](kit::Menu& menu) {
        for (const SendTimeChoice& choice : choices)
            menu.item(kit::MenuItem(choice.label, [send_at, at = choice.at] {
                if (send_at)
                    send_at(at);
            }));
        menu.separator();
        menu.item(kit::MenuItem(ostrel_i18n::tr("mail-compose-send-later-custom"), [choose] {
            if (choose)
                choose();
        }));
    };
}

rb::RibbonCommand send_later_command(std::string_view prefix, bool available,
                                     kit::MenuBuilder menu) {
    rb::RibbonCommand command(command_id(prefix, "send-later"), AppIcon::ClockShare,
                              ostrel_i18n::tr("mail-compose-send-later"));
    if (available) {
        command.with_tooltip(ostrel_i18n::tr("mail-compose-send-later-tip"))
            .with_menu(std::move(menu));
    } else {
        command.with_tooltip(ostrel_i18n::tr("mail-compose-send-later-unavailable"))
            .with_disabled();
    }
    return command;
}

rb::RibbonCommand attach_command(std::string_view prefix, rb::ClickHandler pick) {
    rb::RibbonCommand command(command_id(prefix, "attach"), AppIcon::Paperclip,
                              ostrel_i18n::tr("mail-compose-attach"));
    command.with_tooltip(ostrel_i18n::tr("mail-compose-attach-tip")).with_on_click(std::move(pick));
    return command;
}

rb::RibbonCommand signature_command(std::string_view prefix, kit::MenuBuilder menu) {
    rb::RibbonCommand command(command_id(prefix, "signature"), AppIcon::Signature,
                              ostrel_i18n::tr("mail-compose-signature"));
    command.with_menu(std::move(menu));
    return command;
}

rb::RibbonCommand receipt_command(std::string_view prefix, bool requested,
                                  std::function<void()> flip) {
    rb::RibbonCommand command(command_id(prefix, "receipt"), AppIcon::MailCheck,
                              ostrel_i18n::tr("mail-compose-receipt"));
    command.with_tooltip(ostrel_i18n::tr("mail-compose-receipt-tip"))
        .with_selected(requested)
        .with_on_click([flip = std::move(flip)](QWidget*) {
            if (flip)
                flip();
        });
    return command;
}

} // namespace ostrel_mail_ui::session
