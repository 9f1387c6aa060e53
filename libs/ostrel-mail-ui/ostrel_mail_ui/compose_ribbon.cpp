/*
 * Assembles the ribbon of a compose window from the session's state and wires its commands back to
 * the session. Selected marks and the availability of sending later are read while the groups are
 * built, so the ribbon must be built again to show a later change. The send-later and signature
 * menus instead read the session whenever their builder runs. Handlers hold the session weakly and
 * act inside an update, either calling a session method or emitting an event for others to handle.
 */
#include "ostrel_mail_ui/compose_ribbon.hpp"

#include <algorithm>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/signatures.hpp>
#include <ostrel_ui/rich_text_ribbon/rich_text_ribbon.hpp>
#include <rte_model/doc.hpp>
#include <utility>

namespace ostrel_mail_ui::session {

namespace rb = ostrel_ui::ribbon;
namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;

namespace {

// The prefix "mail" with the name "attach" gives "mail-attach", so ribbons with different prefixes
// get different ids for the same command.
ui_kit::ElementId command_id(std::string_view prefix, std::string_view name) {
    std::string id(prefix);
    id += '-';
    id += name;
    return ui_kit::ElementId(id);
}

namespace doc = rte_model::doc;
using Ctx = ui_kit::UpdateContext<ComposeSession>;

// Does nothing once the session is gone. The function runs before this returns, so callers may
// pass lambdas that capture by reference.
template <class F> void with_session(const ui_kit::Weak<ComposeSession>& weak, F&& fn) {
    if (auto session = weak.upgrade())
        session->update([&](ComposeSession& s, Ctx& ctx) { fn(s, ctx); });
}

} // namespace

ostrel_ui::rich_text_ribbon::RichTextRibbonTexts editor_ribbon_texts() {
    // The texts use the fixed "mail", independent of the prefix given for the command ids.
    return ostrel_ui::rich_text_ribbon::editor_ribbon_texts("mail");
}

std::vector<rb::RibbonGroup>
editor_ribbon(std::string_view prefix,
              const ui_kit::Handle<rich_text::editor::RichTextEditor>& editor, QWidget*) {
    // The port is held by shared_ptr, so it can live on in the commands after this function
    // returns.
    return ostrel_ui::rich_text_ribbon::rich_text_commands(
        prefix, std::make_shared<rich_text::editor::RichTextEditorPort>(editor),
        editor_ribbon_texts());
}

std::string more_commands_label() {
    return ostrel_i18n::tr("mail-ribbon-more-commands");
}

kit::MenuBuilder send_later_menu(const ui_kit::Handle<ComposeSession>& session) {
    return [weak = session.downgrade()](kit::Menu& menu) {
        // Filled when the menu is built, so the offered times are the session's current ones. It
        // stays empty when the session is gone or sending later is not available.
        std::vector<SendTimeChoice> choices;
        if (auto session = weak.upgrade())
            if (std::optional<SendLaterInfo> info = session->read().send_later_info();
                info && info->available)
                choices = std::move(info->choices);
        for (const SendTimeChoice& choice : choices)
            menu.item(kit::MenuItem(choice.label, [weak, at = choice.time] {
                with_session(weak, [at](ComposeSession&, Ctx& ctx) {
                    ctx.emit(ComposeEvent{event::SendAt{at}});
                });
            }));
        menu.separator();
        menu.item(kit::MenuItem(ostrel_i18n::tr("mail-compose-send-later-custom"), [weak] {
            with_session(weak, [](ComposeSession&, Ctx& ctx) {
                ctx.emit(ComposeEvent{event::ChooseSendTime{}});
            });
        }));
    };
}

rb::RibbonCommand send_later_command(std::string_view prefix, bool available,
                                     kit::MenuBuilder menu) {
    rb::RibbonCommand command(command_id(prefix, "send-later"), AppIcon::ClockShare,
                              ostrel_i18n::tr("mail-compose-send-later"));
    // An unavailable command stays visible but disabled, with a tooltip of its own, and the menu
    // passed in is then ignored.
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
            // Calling an empty std::function throws, so a command built without a handler just
            // ignores the click.
            if (flip)
                flip();
        });
    return command;
}

kit::MenuBuilder signature_menu(const ui_kit::Handle<ComposeSession>& session) {
    return [weak = session.downgrade()](kit::Menu& menu) {
        auto session = weak.upgrade();
        // A session that is gone leaves the menu without entries.
        if (!session)
            return;
        const ComposeSession& s = session->read();
        const bool for_reply = s.signature_mode == SignatureMode::Reply;
        // The check marks below are derived from the signature paragraphs now in the document, not
        // from a remembered choice.
        const std::vector<doc::Block> present =
            signatures::signature_paragraphs(s.editor.read().state.document());
        // Stays empty when there are no settings or none for the sender account; the menu then
        // offers just "none" and the manage entry.
        std::vector<list::Signature> entries;
        if (s.signature_settings)
            if (auto it = s.signature_settings->find(s.sender_account().str());
                it != s.signature_settings->end())
                entries = it->second.items;
        const std::optional<std::string> chosen =
            signatures::signature_id_of_blocks(entries, for_reply, present);
        // An account whose signature is set for it leaves nothing to choose here.
        const bool fixed = std::ranges::any_of(
            entries, [](const list::Signature& entry) { return entry.first_choice; });
        // The paragraphs for a reply or a new message are prepared while the menu is built, so a
        // click applies them without looking at the settings again. Without a recognised
        // signature, chosen is empty, equals no entry's id and leaves them all unchecked.
        for (const list::Signature& entry : entries) {
            menu.item(kit::MenuItem(
                          entry.name,
                          [weak, paragraphs = signatures::signature_for_compose(entry, for_reply)] {
                              with_session(weak, [&](ComposeSession& s, Ctx& ctx) {
                                  s.apply_signature(paragraphs, ctx);
                              });
                          })
                          .with_checked(chosen == entry.id)
                          .with_disabled(fixed));
        }
        if (!entries.empty())
            menu.separator();
        // Applies an empty paragraph list. It is checked only when the document has no signature
        // paragraphs, so a signature that matches no entry leaves the whole menu without a check
        // mark.
        menu.item(kit::MenuItem(ostrel_i18n::tr("mail-compose-signature-none"),
                                [weak] {
                                    with_session(weak, [](ComposeSession& s, Ctx& ctx) {
                                        s.apply_signature({}, ctx);
                                    });
                                })
                      .with_checked(present.empty())
                      .with_disabled(fixed));
        menu.separator();
        // Stays enabled even when the account's signature is fixed, since it only emits an event
        // and does not touch the message.
        menu.item(kit::MenuItem(ostrel_i18n::tr("mail-compose-signature-manage"), [weak] {
            with_session(weak, [](ComposeSession&, Ctx& ctx) {
                ctx.emit(ComposeEvent{event::ManageSignatures{}});
            });
        }));
    };
}

std::vector<rb::RibbonGroup> compose_ribbon(const ui_kit::Handle<ComposeSession>& session,
                                            std::string_view prefix, QWidget* window) {
    const ComposeSession& s = session.read();
    const ui_kit::Weak<ComposeSession> weak = session.downgrade();
    std::vector<rb::RibbonGroup> groups;

    // There are three outcomes: without info the group is left out, with info but no availability
    // the command is shown disabled, and otherwise it carries the menu.
    if (const std::optional<SendLaterInfo> info = s.send_later_info())
        groups.push_back(
            {send_later_command(prefix, info->available,
                                info->available ? send_later_menu(session) : kit::MenuBuilder{})});

    for (rb::RibbonGroup& group : editor_ribbon(prefix, s.editor, window))
        groups.push_back(std::move(group));

    groups.push_back({attach_command(prefix,
                                     [weak](QWidget*) {
                                         with_session(weak, [](ComposeSession& s, Ctx& ctx) {
                                             s.pick_attachments(ctx);
                                         });
                                     }),
                      signature_command(prefix, signature_menu(session))});

    // Both importance commands get a copy of this handler, which passes on the level it is called
    // with.
    auto set_importance = [weak](std::uint8_t level) {
        with_session(weak, [level](ComposeSession& s, Ctx& ctx) { s.set_importance(level, ctx); });
    };
    groups.push_back({importance_command(prefix, kImportanceHigh, s.importance, set_importance),
                      importance_command(prefix, kImportanceLow, s.importance, set_importance),
                      receipt_command(prefix, s.read_receipt, [weak] {
                          // The new value is the opposite of what the session holds at the click,
                          // not of what the ribbon showed when it was built, so a ribbon that has
                          // not been rebuilt still flips correctly.
                          with_session(weak, [](ComposeSession& s, Ctx& ctx) {
                              s.set_read_receipt(!s.read_receipt, ctx);
                          });
                      })});
    return groups;
}

} // namespace ostrel_mail_ui::session
