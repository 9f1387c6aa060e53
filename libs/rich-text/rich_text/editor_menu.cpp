// The editor's context menu: its sections, what its entries do, and its one open popup.

#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_clipboard.hpp>
#include <rich_text/editor_menu.hpp>
#include <rich_text/positions.hpp>
#include <rte_model/doc/image.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace rich_text::editor {
namespace {

namespace kit = ui_kit::widgets;
using Ctx = RichTextEditor::Ctx;
using Kind = ContextMenuCommand::Kind;
// A longer list is cut at this count: of eight proposals, those at index 0 to 4 get entries and
// the other three are dropped.
constexpr std::size_t kMaxProposals = 5;
// Used for both sides of the clamp in open_context_menu: as the smallest corner coordinate and as
// the gap kept at the far edges.
constexpr int kWindowMargin = 8;

// A separator only after an entry that is not one, so none starts the menu or doubles.
void separate(kit::Menu& menu) {
    // The empty check has to come first, because back() may not be called on an empty list. A
    // separator that ends the menu is not prevented here, so a caller must add an entry after its
    // last call.
    if (!menu.entries().empty() &&
        !std::holds_alternative<kit::MenuSeparator>(menu.entries().back()))
        menu.separator();
}

// A caption inside the menu: being disabled, it can be read but not chosen, and it carries no
// callback.
kit::MenuItem header(const std::string& text) {
    return std::move(kit::MenuItem(text).with_disabled());
}

// An entry that runs `fn` on the editor, if it still exists, when chosen.
template <class F>
kit::MenuItem entry(std::string label, ui_kit::Weak<RichTextEditor> editor, F fn) {
    // The callback owns a weak handle, so an open menu does not keep the editor alive. `fn` runs
    // inside update(), which supplies the context it needs to change state and notify.
    return kit::MenuItem(std::move(label), [editor = std::move(editor), fn = std::move(fn)] {
        if (auto h = editor.upgrade())
            h->update([&](RichTextEditor& e, Ctx& cx) { fn(e, cx); });
    });
}

// The action whose key the entry shows; none for the link entries that have no key.
std::string_view action_of(Kind kind) {
    // There is no default label, so a compiler can warn when a new Kind is not listed here.
    switch (kind) {
    case Kind::Cut:
        return rich_text::Cut::name;
    case Kind::Copy:
        return rich_text::Copy::name;
    case Kind::Paste:
        return rich_text::Paste::name;
    case Kind::PastePlain:
        return rich_text::PastePlain::name;
    case Kind::SelectAll:
        return rich_text::SelectAll::name;
    // Both link kinds show the same key because both end in the same dialog, see
    // run_context_command.
    case Kind::InsertLink:
    case Kind::EditLink:
        return rich_text::InsertLink::name;
    case Kind::RemoveLink:
    case Kind::OpenLink:
        break;
    }
    return {};
}

kit::MenuItem command_entry(std::string label, const ui_kit::Weak<RichTextEditor>& editor,
                            ContextMenuCommand command, bool enabled, QWidget* window) {
    // The window can be destroyed while the menu is open. The QPointer then turns null, and the
    // command receives a null window instead of a dangling one.
    QPointer<QWidget> win = window;
    // Taken before `command` is moved into the callback below.
    const std::string action(action_of(command.kind));
    return std::move(entry(std::move(label), editor,
                           [command = std::move(command), win](RichTextEditor& e, Ctx& cx) {
                               run_context_command(e, command, win, cx);
                           })
                         .with_disabled(!enabled)
                         .with_action(action));
}

} // namespace

// The context yields at most one leading section. When it holds both an image and a mark, the
// image section is built and the mark is left out.
void build_context_menu(kit::Menu& menu, ui_kit::Weak<RichTextEditor> editor,
                        const RichTextEditor& e, const ContextMenuContext& context,
                        const std::optional<RichTextEditor::Proposals>& proposals) {
    const RichTextTexts& t = e.texts;
    if (context.image) {
        menu.item(header(t.image_size));
        for (int percent : {25, 50, 75, 100})
            menu.item(
                entry(fmt::format("{} %", percent), editor, [percent](RichTextEditor& ed, Ctx& cx) {
                    // Acts on the image that is selected when the entry is chosen. `context.image`
                    // decides that the section appears, but its position is not used here, so the
                    // selection has to cover the image.
                    scale_selected_image(ed, percent, cx);
                }));
        separate(menu);
        QPointer<QWidget> win = menu.window();
        menu.item(entry(fmt::format("{}…", t.image_alt), editor,
                        [win](RichTextEditor& ed, Ctx& cx) { ed.open_alt_text_dialog(win, cx); }));
        separate(menu);
    } else if (context.mark) {
        const rte_model::spell::SpellMark& mark = *context.mark;
        if (!mark.checker_text.empty())
            menu.item(header(mark.checker_text));
        // Absent proposals count as still loading, so std::get below is reached with a value
        // present. It throws for any alternative but the list, so a further state in Proposals
        // would need its own branch.
        if (!proposals || std::holds_alternative<RichTextEditor::ProposalsLoading>(*proposals)) {
            menu.item(header(t.spell_loading));
        } else {
            const auto& list = std::get<std::vector<std::string>>(*proposals);
            if (list.empty())
                menu.item(header(t.spell_none));
            // Each entry holds its own copy of the mark and of its proposal, since it runs after
            // this function has returned and the references it was given may have ended.
            for (std::size_t i = 0; i < list.size() && i < kMaxProposals; ++i)
                menu.item(entry(list[i], editor, [mark, p = list[i]](RichTextEditor& ed, Ctx& cx) {
                    ed.replace_misspelling(mark, p, cx);
                    // Returns the keyboard to the text, so that typing can go on after the
                    // replacement.
                    ed.focus_handle.focus();
                }));
        }
        separate(menu);
        menu.item(entry(t.spell_ignore, editor, [word = mark.word](RichTextEditor& ed, Ctx& cx) {
            ed.accept_word(word, cx);
        }));
        // Marks that carry the checker's flag get the ignore entry above but no dictionary entry.
        if (!mark.checker_flag)
            menu.item(entry(t.spell_add, editor, [word = mark.word](RichTextEditor& ed, Ctx& cx) {
                ed.add_to_dictionary(word, cx);
            }));
        separate(menu);
    }

    const auto& state = e.state;
    // These flags are read once, while the menu is built. An open menu does not follow later
    // changes to the selection or the clipboard.
    const bool selected = !state.selection().collapsed();
    const bool editable = state.selection_editable();
    const PasteState clipboard = clipboard_paste_state(e.accepts_files);
    QWidget* window = menu.window();
    menu.item(command_entry(t.cut, editor, {Kind::Cut, {}}, selected && editable, window));
    menu.item(command_entry(t.copy, editor, {Kind::Copy, {}}, selected, window));
    // Paste needs anything usable on the clipboard, while plain paste below needs text. With
    // content that is not text, the first can be enabled and the second disabled.
    menu.item(
        command_entry(t.paste, editor, {Kind::Paste, {}}, editable && clipboard.anything, window));
    menu.item(command_entry(t.paste_plain, editor, {Kind::PastePlain, {}},
                            editable && clipboard.text, window));
    separate(menu);
    menu.item(command_entry(t.select_all, editor, {Kind::SelectAll, {}}, true, window));
    separate(menu);
    if (const auto link = state.link_at_cursor()) {
        // Decided by the block the link stands in. Inside a quote the link can still be opened,
        // but its edit and remove entries are disabled.
        const bool quoted =
            std::holds_alternative<rte_model::doc::Quote>(state.document().block(link->block).kind);
        menu.item(command_entry(t.link_edit, editor, {Kind::EditLink, {}}, !quoted, window));
        menu.item(command_entry(t.link_remove, editor, {Kind::RemoveLink, {}}, !quoted, window));
        // The address is copied into the command now, so the entry opens the link that was at the
        // cursor when the menu was built, even if the cursor has moved since.
        menu.item(
            command_entry(t.link_open, editor, {Kind::OpenLink, link->address}, true, window));
    } else {
        menu.item(command_entry(t.link_insert, editor, {Kind::InsertLink, {}}, editable, window));
    }
}

void run_context_command(RichTextEditor& e, const ContextMenuCommand& command, QWidget* window,
                         Ctx& cx) {
    switch (command.kind) {
    case Kind::Cut:
        // Deletes only after copy() reports success, so a failed copy leaves the text in place.
        // The menu enables Cut only for a selection that is not collapsed, which is what the
        // deletion is meant to take.
        if (e.copy())
            e.delete_backward(cx);
        break;
    case Kind::Copy:
        (void)e.copy();
        break;
    case Kind::Paste:
        e.paste(cx);
        break;
    case Kind::PastePlain:
        e.paste_plain(cx);
        break;
    case Kind::SelectAll:
        e.select_all(cx);
        break;
    case Kind::InsertLink:
    case Kind::EditLink:
        // `window` can be null here if it was destroyed while the menu was open.
        e.open_link_dialog(window, cx);
        break;
    case Kind::RemoveLink:
        e.remove_link(cx);
        break;
    case Kind::OpenLink:
        // Nothing is opened here: the address goes out as an event, and acting on it is left to
        // whoever listens to the editor.
        cx.emit(RichTextEvent{OpenLink{command.address}});
        break;
    }
}

void scale_selected_image(RichTextEditor& e, int percent, Ctx& cx) {
    const auto image = e.state.selected_image();
    if (!image || !image->image->data)
        return;
    // Measured from the data and not from the size now shown, so choices do not add up: 50 %
    // chosen twice on a 400 x 300 image gives 200 x 150 both times.
    const auto natural = rte_model::doc::image_dimensions(*image->image->data);
    if (!natural)
        return;
    // A side of 333 at 50 % is 166.5 and becomes 167. A side of 1 at 25 % is 0.25, rounds to 0 and
    // is raised to 1.
    auto scaled = [percent](std::uint32_t side) {
        // std::round takes halves away from zero.
        const double value = std::round(static_cast<double>(side) * percent / 100.0);
        // The clamp must precede the cast, because converting a double outside the target's range
        // is undefined.
        return static_cast<std::uint32_t>(
            std::clamp(value, 1.0, double(std::numeric_limits<std::uint32_t>::max())));
    };
    e.set_image_size(image->block, image->offset, scaled(natural->width), scaled(natural->height),
                     cx);
    e.focus_handle.focus();
}

// Works in three steps: build the entries in one update, show the popup outside any update of its
// own, then record it in a second update. Since it calls update() itself, callers that are already
// inside one queue the call, as open_keyboard_menu does.
void open_context_menu(const ui_kit::Handle<RichTextEditor>& editor, QPointer<QWidget> window,
                       QPointF anchor, ContextMenuContext context) {
    if (!window)
        return;
    const ui_kit::Weak<RichTextEditor> weak = editor.downgrade();
    kit::Menu menu(window);
    editor.update([&](RichTextEditor& e, Ctx& cx) {
        std::optional<RichTextEditor::Proposals> proposals;
        if (context.mark)
            proposals = e.proposals_for(
                *context.mark,
                [weak, window, anchor, context](RichTextEditor&, Ctx&) {
                    // Once the lookup is in, the menu opens again with it, after this update.
                    QMetaObject::invokeMethod(
                        qApp,
                        [weak, window, anchor, context] {
                            // The lookup can outlive the editor, so the handle is upgraded again
                            // here. The second opening uses the same anchor and context and
                            // replaces the loading menu if that is still open.
                            if (auto h = weak.upgrade())
                                open_context_menu(*h, window, anchor, context);
                        },
                        Qt::QueuedConnection);
                },
                cx);
        build_context_menu(menu, weak, e, context, proposals);
    });
    auto* popup = new kit::MenuPopup(menu, window);
    // deleteLater waits for the event loop, so the popup still exists while the other aboutToHide
    // handlers and the chosen entry run.
    QObject::connect(popup, &QMenu::aboutToHide, popup, &QObject::deleteLater);
    // Its top-left corner at the anchor, kept 8 px inside the window.
    const QSize size = popup->sizeHint();
    // With a 400 px window and a 150 px popup the limit is 242, so an anchor at 300 moves left to
    // 242. In a window too small for the popup the difference falls below the margin; the outer
    // max then keeps the upper bound from dropping under the lower one, which std::clamp requires.
    const int max_x = std::max(kWindowMargin, window->width() - kWindowMargin - size.width());
    const int max_y = std::max(kWindowMargin, window->height() - kWindowMargin - size.height());
    const QPoint corner(std::clamp(static_cast<int>(anchor.x()), kWindowMargin, max_x),
                        std::clamp(static_cast<int>(anchor.y()), kWindowMargin, max_y));
    popup->popup(window->mapToGlobal(corner));
    popup->setObjectName("rich-text-context-menu");
    editor.update([&](RichTextEditor& e, Ctx& cx) {
        if (e.context_menu) {
            // The replaced menu's dismissal no longer reaches the editor.
            QObject::disconnect(e.context_menu->dismissal);
            // Closing emits aboutToHide at once. Had the handler stayed connected, it would start
            // another update inside this one.
            if (e.context_menu->popup)
                e.context_menu->popup->close();
        }
        QPointer<QWidget> shown = popup;
        auto dismissal = QObject::connect(popup, &QMenu::aboutToHide, popup, [weak, shown] {
            if (auto h = weak.upgrade())
                h->update([&](RichTextEditor& ed, Ctx& c) {
                    // Clears the record only if it still names this popup, so a late dismissal
                    // cannot wipe out a newer menu.
                    if (ed.context_menu && ed.context_menu->popup == shown) {
                        ed.context_menu.reset();
                        c.notify();
                    }
                });
        });
        // The connection is stored with the popup so that the next opening can cut it before
        // closing this one.
        e.context_menu = RichTextEditor::OpenContextMenu{popup, anchor, dismissal};
        cx.notify();
    });
}

void open_pointer_menu(const ui_kit::Handle<RichTextEditor>& editor, QWidget* window,
                       QPointF window_pos) {
    const RichTextEditor& e = editor.read();
    ContextMenuContext context;
    // Without a painted layout nothing can be looked up. The context stays empty and the menu
    // opens with its common entries.
    if (e.layout && e.bounds_origin) {
        const QPointF local = window_pos - *e.bounds_origin;
        // The image is tested first, and a mark is looked up only where no image lies.
        if (const auto box = layout::image_at(*e.layout, local))
            context.image = rte_model::doc::Position{box->paragraph, box->offset};
        else {
            const auto at = layout::hit_test(*e.layout, local);
            context.mark = e.mark_at(at.block, at.offset);
        }
    }
    // The anchor stays in window coordinates; `local` served the lookup alone.
    open_context_menu(editor, window, window_pos, std::move(context));
}

void open_keyboard_menu(RichTextEditor& e, QWidget* window, Ctx& cx) {
    ContextMenuContext context;
    const auto head = e.state.selection().head;
    context.mark = e.mark_at(head.block, head.offset);
    if (const auto image = e.state.selected_image())
        context.image = rte_model::doc::Position{image->block, image->offset};
    // The null check also guards the queued call below, which uses `window` as its receiver.
    if (!e.layout || !e.bounds_origin || !window)
        return;
    const layout::CaretRect caret = layout::caret_rect(*e.layout, head);
    // With the origin at (10, 50) and a caret at x 40, y 100, height 20, the anchor is (50, 170).
    const QPointF anchor = *e.bounds_origin + QPointF(caret.x, caret.y + caret.height);
    // Guards the window inside the callback. Qt also drops the queued call if its receiver is
    // destroyed first.
    QPointer<QWidget> win = window;
    // After the key has been handled, outside this update.
    QMetaObject::invokeMethod(
        window,
        [w = cx.weak(), win, anchor, context] {
            if (auto h = w.upgrade())
                open_context_menu(*h, win, anchor, context);
        },
        Qt::QueuedConnection);
}

} // namespace rich_text::editor
