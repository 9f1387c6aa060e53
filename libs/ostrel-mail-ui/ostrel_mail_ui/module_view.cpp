/*
 * Builds the mail module's widgets once and afterwards only brings them to the module's state.
 * State flows down through `sync()`, which reads the module and hands the same reference to one
 * helper per area. User input flows up: handlers for keys, clicks, drops and menus hold weak
 * handles, upgrade them when they fire and typically change the module through `act`, which also
 * finds the window. List changes take a shorter, queued path that refreshes just the header and
 * the reading pane. The constructor's order matters, since later widgets take in earlier ones. The
 * free functions at the end put the same key handlers on widgets outside the view.
 */
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/file_window.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/reading_pane.hpp>
#include <ostrel_mail_ui/vacation.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <ostrel_ui/search_field/search_field.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <ui_kit/widgets/accessible_role.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/drag.hpp>
#include <ui_kit/widgets/file_drop.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_mail_ui::module {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace icons = ostrel_ui::icons;
using ostrel_ui::text_line::TextLine;

namespace {

// `fromStdString` decodes UTF-8, so the text handed in has to be UTF-8.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Wraps `child` in a named box without margins. Adding it to the layout makes the box the child's
// parent, so the box then owns it; the box itself has no parent until the caller places it.
QWidget* holder(const char* id, QWidget* child) {
    auto* box = new QWidget;
    box->setObjectName(id);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

// Runs `fn(module, ctx)` with the window the widget lies in, while the module lives.
template <class F> void act(const ui_kit::Weak<MailModule>& weak, QWidget* widget, F fn) {
    // The upgraded handle is held to the end of the function, so the module cannot go away while
    // `fn` runs.
    auto module = weak.upgrade();
    if (!module)
        return;
    // Looked up when the event fires and not when the handler is installed, so a widget that has
    // since moved to another window reports the right one.
    const WindowHandle window = WindowHandle::of(widget);
    // `on_compose_action` reads a local that its callback writes, so callers rely on the callback
    // having run by the time this returns.
    module->update([&](MailModule& m, MailModule::Ctx& ctx) { fn(m, window, ctx); });
}

// A compose command's handler: the key passes on when no compose session can take it.
template <class A>
void on_compose_action(QWidget* root, const ui_kit::Weak<MailModule>& weak,
                       bool (*run)(MailModule&, const WindowHandle&, MailModule::Ctx&)) {
    kit::on_action<A>(
        root, ui_kit::Phase::Bubble, [root, weak, run](const A&, ui_kit::KeyHandlerContext& kctx) {
            // Starts as false so that a module that is already gone counts as "not taken" too:
            // `act` then never calls the lambda and the key is passed on.
            bool taken = false;
            act(weak, root, [&](MailModule& m, const WindowHandle& w, MailModule::Ctx& ctx) {
                taken = run(m, w, ctx);
            });
            if (!taken)
                kctx.propagate();
        });
}

// Binds the module's commands to `root`, which may be the view, the search box or a widget given
// to `take_module_keys`. The handlers carry `root` along because `act` derives the window from it,
// so a command given in the search box acts for the window of that box.
void install_actions(QWidget* root, const ui_kit::Weak<MailModule>& weak) {
    kit::on_action<mail::DeleteSelected>(
        root, ui_kit::Phase::Bubble, [root, weak](const auto&, ui_kit::KeyHandlerContext&) {
            act(weak, root, [](MailModule& m, const WindowHandle& w, MailModule::Ctx& ctx) {
                m.delete_selected(w, ctx);
            });
        });
    kit::on_action<mail::FocusSearch>(root, ui_kit::Phase::Bubble,
                                      [weak](const auto&, ui_kit::KeyHandlerContext&) {
                                          // Moving the focus needs neither a window nor an update
                                          // of the module, so this one reads the module directly
                                          // instead of going through `act`.
                                          if (auto module = weak.upgrade())
                                              module->read().focus_search();
                                      });
    kit::on_action<mail::SendReceive>(
        root, ui_kit::Phase::Bubble, [root, weak](const auto&, ui_kit::KeyHandlerContext&) {
            act(weak, root, [](MailModule& m, const WindowHandle& w, MailModule::Ctx& ctx) {
                m.send_receive(w, ctx);
            });
        });
    // `run` is a plain function pointer, so the lambdas here and below convert to it only as long
    // as they capture nothing. Their bool result decides whether the key is used up.
    on_compose_action<mail::NewMail>(root, weak,
                                     [](MailModule& m, const WindowHandle& w,
                                        MailModule::Ctx& ctx) { return m.new_message(w, ctx); });
    on_compose_action<mail::Reply>(root, weak,
                                   [](MailModule& m, const WindowHandle& w, MailModule::Ctx& ctx) {
                                       return m.respond(ResponseKind::Reply, w, ctx);
                                   });
    on_compose_action<mail::ReplyAll>(
        root, weak, [](MailModule& m, const WindowHandle& w, MailModule::Ctx& ctx) {
            return m.respond(ResponseKind::ReplyAll, w, ctx);
        });
    on_compose_action<mail::Forward>(
        root, weak, [](MailModule& m, const WindowHandle& w, MailModule::Ctx& ctx) {
            return m.respond(ResponseKind::Forward, w, ctx);
        });
    on_compose_action<mail::Send>(root, weak,
                                  [](MailModule& m, const WindowHandle& w, MailModule::Ctx& ctx) {
                                      return m.send_shown(w, ctx);
                                  });
}

// Files dropped from a file manager: attached, or message files opened (`drop_files`).
void take_message_files(QWidget* view, const ui_kit::Weak<MailModule>& weak) {
    kit::FileDropTarget::attach(view, [view, weak](kit::FilePaths paths) {
        act(weak, view, [&](MailModule& m, const WindowHandle& window, MailModule::Ctx& ctx) {
            m.drop_files(paths, window, ctx);
        });
    });
}

} // namespace

// Creates the widgets and wires the events; texts, badges and visibility that depend on the module
// are left to `sync()`. `tree_`, `list_` and `reading_` must be set before `panes_` is built from
// them.
MailModuleView::MailModuleView(const ui_kit::Handle<MailModule>& module, QWidget* parent)
    : View(module, parent) {
    setObjectName("mail-module");
    kit::set_key_context(this, kMailKeyContext);
    // The handlers get weak handles: a strong one stored in a handler would keep the module alive
    // for as long as the widget exists.
    install_actions(this, module.downgrade());
    take_message_files(this, module.downgrade());
    const MailModule& m = module.read();
    m.focus_handle().track(this);
    kit::set_accessible_role(this, QAccessible::Pane);
    setAccessibleName(q(ostrel_i18n::tr("mail-panes-module")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A hidden slot that reserves the place above the panes. The notice bar in it is created by
    // `sync_notice` the first time there is a text to show.
    notice_slot_ = new QWidget;
    notice_slot_->setObjectName("vacation-slot");
    auto* notice_layout = new QVBoxLayout(notice_slot_);
    notice_layout->setContentsMargins(8, 8, 8, 0);
    notice_slot_->hide();
    layout->addWidget(notice_slot_);

    // Rendered from the tree state alone; badges, icons, drag and drop, the menu and the rename
    // field are added when `sync_tree` applies the full value.
    tree_ = ostrel_ui::nav_tree::NavTree::make(m.folder_tree()).render();
    // The filter sees key presses before the tree does, which lets `eventFilter` claim F2.
    tree_->installEventFilter(this);
    // Escape in the rename field (the tree's child) cancels the rename.
    kit::on_action<kit::input::Escape>(
        tree_, ui_kit::Phase::Bubble,
        [weak = module.downgrade()](const auto&, ui_kit::KeyHandlerContext& kctx) {
            auto handle = weak.upgrade();
            // Without a rename in progress Escape is not the tree's business and goes on to
            // handlers further out.
            if (!handle || !handle->read().inline_rename().active()) {
                kctx.propagate();
                return;
            }
            handle->update(
                [](MailModule& mm, MailModule::Ctx& ctx) { mm.cancel_inline_rename(ctx); });
        });
    list_ = ostrel_ui::message_list::MessageList{m.message_list()}.render();
    // The list makes the pressed row (or the focused one, for the menu key and Shift+F10) part
    // of the selection first, so the menu reads the selection when it opens.
    list_->on_secondary_press(
        [this, weak = module.downgrade()](ostrel_ui::message_list::RowIndex, QPointF global) {
            auto handle = weak.upgrade();
            if (!handle)
                return;
            // The menu is filled at the moment of the press from a read of the module, so its
            // entries match the current selection; the row index passed in is not needed for that.
            kit::Menu menu(window());
            handle->read().message_menu(menu, WindowHandle::of(this));
            kit::popup_menu(menu, global.toPoint(), window());
        });
    reading_ = new reading::ReadingPane(module);
    reading_stack_ = new QStackedWidget;
    reading_stack_->setObjectName("mail-readingstack");
    // The reading pane stays in the stack for good; a compose session is added next to it and
    // removed again by `sync_inline_compose`.
    reading_stack_->addWidget(reading_);
    // `build_list_pane` puts `list_` into its layout, so the list has to be rendered before this
    // line.
    panes_ = new ostrel_ui::split_panes::SplitPanes(
        m.panes(), {holder("mail-folders", tree_), build_list_pane(), reading_stack_});
    panes_->setObjectName("mail-panes");
    // The stretch of 1 gives the panes all the height that the notice slot does not use.
    layout->addWidget(panes_, 1);

    // The header's selected count follows the list's selection, which the module does not
    // notify for.
    list_changed_ = ui_kit::observe(m.message_list(), [this] {
        if (header_pending_)
            return;
        header_pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh, so that a change arriving during it queues another
                // pass instead of being swallowed.
                header_pending_ = false;
                sync_header(entity().read());
                // What the reading pane shows depends on the selection too. The tree, the notice
                // and the source line are left alone on this path.
                reading_->sync(entity().read());
            },
            Qt::QueuedConnection);
    });
}

// Builds the middle pane from top to bottom: header, message list, source line. It fills the
// members that the sync methods write to later and must run once, after `list_` is set. Parts that
// show only in some states start hidden, so nothing flashes up before the first sync.
QWidget* MailModuleView::build_list_pane() {
    auto* pane = new QWidget;
    pane->setObjectName("list-pane");
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title shares its line with the order label; the status below gets the full width.
    auto* header = new QWidget;
    header->setObjectName("list-header");
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(12, 10, 12, 8);
    lines->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The title takes the spare width and is elided when the line gets narrow, while the order
    // label beside it keeps its full text.
    title_ = new TextLine(18, 600, "foreground", TextLine::Mode::Elide);
    title_->setObjectName("list-title");
    row->addWidget(title_, 1);
    order_ = new TextLine(13, 400, "muted.foreground", TextLine::Mode::Whole);
    order_->setObjectName("mail-list-sort-by-date");
    row->addWidget(order_, 0, Qt::AlignVCenter);
    // Takes the place of the order label during a search; `sync_header` decides which of the two
    // is visible.
    search_order_ = new kit::Button;
    search_order_->setObjectName("search-order");
    search_order_->set_size(kit::ButtonSize::Small);
    search_order_->set_variant(kit::ButtonVariant::Ghost);
    search_order_->hide();
    // The button is its own context object, so the connection ends together with it.
    QObject::connect(search_order_, &QAbstractButton::clicked, search_order_,
                     [this, weak = entity().downgrade()] {
                         act(weak, this,
                             [](MailModule& m, const WindowHandle&, MailModule::Ctx& ctx) {
                                 m.toggle_search_order(ctx);
                             });
                     });
    row->addWidget(search_order_, 0, Qt::AlignVCenter);
    all_folders_ = new kit::Button;
    all_folders_->setObjectName("search-all-folders");
    all_folders_->set_size(kit::ButtonSize::Small);
    all_folders_->set_toggle(true);
    all_folders_->hide();
    // Listens to `clicked` and not to `toggled`, which Qt also emits when code changes the checked
    // state. The module holds the real setting, and `sync_header` writes it back to the button.
    QObject::connect(
        all_folders_, &QAbstractButton::clicked, all_folders_, [this, weak = entity().downgrade()] {
            act(weak, this, [](MailModule& m, const WindowHandle&, MailModule::Ctx& ctx) {
                m.toggle_search_all_folders(ctx);
            });
        });
    row->addWidget(all_folders_, 0, Qt::AlignVCenter);
    lines->addLayout(row);
    status_ = new TextLine(13, 400, "muted.foreground", TextLine::Mode::Elide);
    status_->setObjectName("list-status");
    lines->addWidget(status_);
    column->addWidget(header);

    column->addWidget(holder("mail-list", list_), 1);

    // Sits below the list and takes up no room while hidden; `sync_source_line` shows it when the
    // source has something to report.
    source_line_ = new QWidget;
    source_line_->setObjectName("source-line");
    auto* line = new QHBoxLayout(source_line_);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    source_icon_ = new kit::Icon;
    source_icon_->set_icon_size(16);
    source_icon_->set_color_name("muted.foreground");
    line->addWidget(source_icon_);
    source_text_ = new TextLine(13, 400, "muted.foreground", TextLine::Mode::Elide);
    source_text_->setObjectName("source-text");
    line->addWidget(source_text_, 1);
    retry_ = new kit::Button;
    retry_->setObjectName("source-retry");
    retry_->set_size(kit::ButtonSize::Small);
    QObject::connect(
        retry_, &QAbstractButton::clicked, retry_, [this, weak = entity().downgrade()] {
            act(weak, this, [](MailModule& m, const WindowHandle&, MailModule::Ctx& ctx) {
                m.retry_source(ctx);
            });
        });
    line->addWidget(retry_);
    source_line_->hide();
    column->addWidget(source_line_);
    return pane;
}

void MailModuleView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    // Notices of events that come without a window (the tree's, the list's) go to this one.
    // Queued: a show may happen inside an update of the module.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs again after each show, so the module is given the window the view lies in at
            // that time. If the view is destroyed before the event loop gets here, the call is
            // dropped.
            entity().update(
                [this](MailModule& m, MailModule::Ctx&) { m.set_window(WindowHandle::of(this)); });
        },
        Qt::QueuedConnection);
}

// Handles F2 without modifiers on the tree and reports it as consumed, even if no rename starts,
// so the tree does not see that key press. Everything else goes to the base class unchanged.
bool MailModuleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            act(entity().downgrade(), this,
                [](MailModule& m, const WindowHandle& window, MailModule::Ctx& ctx) {
                    m.start_inline_rename(window, ctx);
                });
            return true;
        }
    }
    return View::eventFilter(watched, event);
}

void MailModuleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is looked up at each paint, so a changed theme shows with the next repaint.
    painter.fillRect(rect(), kit::qcolor(ui_kit::App::current().theme().color("background")));
}

// Brings every area up to date from one read of the module. The reading pane is synced before the
// stack page is chosen, so it is already current when it comes back in place of a compose session.
void MailModuleView::sync() {
    const MailModule& m = entity().read();
    sync_notice(m);
    sync_tree(m);
    sync_header(m);
    sync_source_line(m);
    reading_->sync(m);
    sync_inline_compose(m);
    update();
}

// Chooses the page of the reading stack. `inline_view` is an optional hook: when it is not set, or
// returns null for the selected message, the reading pane is shown.
void MailModuleView::sync_inline_compose(const MailModule& m) {
    QWidget* shown = m.compose_starter().inline_view
                         ? m.compose_starter().inline_view(m.selected_message())
                         : nullptr;
    if (shown != inline_compose_.data()) {
        // `removeWidget` takes the page out of the stack but does not delete it. The QPointer
        // reads as null once the widget has been destroyed elsewhere, so a dangling pointer never
        // gets here.
        if (inline_compose_)
            reading_stack_->removeWidget(inline_compose_);
        inline_compose_ = shown;
        if (shown)
            reading_stack_->addWidget(shown);
    }
    // Set on each sync, also when the session is unchanged, so the right page is in front whatever
    // happened to the stack in between.
    reading_stack_->setCurrentWidget(shown ? shown : static_cast<QWidget*>(reading_));
}

// Shows, updates or hides the out-of-office notice. Without accounts there is no text, and no text
// hides the slot but keeps the bar widget for the next time.
void MailModuleView::sync_notice(const MailModule& m) {
    std::optional<std::string> text =
        m.accounts() ? vacation_notice_text(*m.source(), *m.accounts(), m.display(), m.now())
                     : std::nullopt;
    if (!text) {
        notice_slot_->hide();
        return;
    }
    // The bar is described afresh on each sync, so a new text or a changed translation of the
    // button reaches the existing widget.
    ostrel_ui::notice_bar::NoticeBar bar(ui_kit::ElementId("vacation-notice"), *text);
    // Outside the module's update: the switch-off saves, notifies and redraws it.
    auto switch_off = [this, weak = entity().downgrade()] {
        if (const auto module = weak.upgrade())
            vacation::turn_off_vacation(*module, WindowHandle::of(this));
    };
    ostrel_ui::notice_bar::NoticeAction turn_off{ui_kit::ElementId("vacation-turn-off"),
                                                 ostrel_i18n::tr("mail-vacation-turn-off"),
                                                 std::move(switch_off),
                                                 std::nullopt,
                                                 std::string(),
                                                 kit::ButtonVariant::Ghost};
    bar.child(std::move(turn_off));
    // The first text creates the widget inside the slot; later ones are applied to that same
    // widget, so the layout never holds two bars.
    if (!notice_) {
        notice_ = bar.render(notice_slot_);
        notice_slot_->layout()->addWidget(notice_);
    } else {
        notice_->apply(bar);
    }
    notice_slot_->show();
}

// Puts together a complete tree value and applies it in one go. As the value starts fresh each
// time, optional parts such as `copy_kinds` and `renaming` vanish by themselves once their
// condition no longer holds.
void MailModuleView::sync_tree(const MailModule& m) {
    using ostrel_ui::nav_tree::NavTree;
    if (const QString name = q(ostrel_i18n::tr("mail-panes-folders"));
        tree_->accessibleName() != name)
        tree_->setAccessibleName(name);
    // The badges are computed over the folders of all accounts in one flat list, while the icons
    // need the grouping by account; hence both forms.
    const std::vector<AccountFolders> accounts = m.accounts_with_folders();
    std::vector<cs::Folder> folders;
    for (const AccountFolders& entry : accounts)
        folders.insert(folders.end(), entry.folders.begin(), entry.folders.end());

    NavTree value = NavTree::make(m.folder_tree());
    // The callbacks outlive this method, so they share ownership of a snapshot instead of
    // referring to locals. A changed count therefore shows only after the next sync.
    auto badges = std::make_shared<const FolderBadges>(folder_badges(folders));
    value.badge = std::make_shared<const NavTree::BadgeFn>(
        [badges](std::string_view id) { return nav_badge(*badges, id); });
    auto icon_map = std::make_shared<const FolderIcons>(folder_icons(accounts));
    value.icon = std::make_shared<const NavTree::IconFn>(
        [icon_map](std::string_view id) { return nav_icon(*icon_map, id); });

    // Only folders the source lets move can be dragged; the module keeps what the source allows.
    const auto movable = [capabilities = m.folder_capabilities()](std::string_view id) {
        const std::optional<FolderId> folder = parse_folder_tree_id(id);
        // An id that does not parse as a folder ends up at `end()`, the same as a folder without
        // an entry, and so cannot be dragged.
        const auto found = folder ? capabilities->find(*folder) : capabilities->end();
        return found != capabilities->end() && found->second.move;
    };
    value.drag_source = ostrel_ui::nav_tree::NavDragSource{
        ostrel_ui::drag::DragSource{
            std::string(folder_drag_kind),
            std::make_shared<const std::function<std::string(std::size_t)>>(
                [](std::size_t) { return ostrel_i18n::tr("mail-drag-folder"); })},
        std::make_shared<const std::function<bool(std::string_view)>>(movable)};

    const auto weak = entity().downgrade();
    // The first function only answers whether a drop is allowed and reads the module; the second
    // carries the drop out and updates it. With the module gone, the first refuses and the second
    // does nothing.
    value.drop_target = ostrel_ui::nav_tree::NavDropTarget{
        std::make_shared<
            const std::function<bool(std::string_view, const ostrel_ui::drag::DragItems&)>>(
            [weak](std::string_view id, const ostrel_ui::drag::DragItems& items) {
                auto module = weak.upgrade();
                return module && module->read().can_drop_on_folder(id, items);
            }),
        std::make_shared<const std::function<void(std::string_view,
                                                  const ostrel_ui::drag::DragItems&, QWidget*)>>(
            [weak](std::string_view id, const ostrel_ui::drag::DragItems& items, QWidget* window) {
                // The drag controller's modifiers are read when the drop happens, so Ctrl counts
                // as it is then and not as it was when the drag began.
                const bool copy =
                    kit::DragController::instance().modifiers().testFlag(Qt::ControlModifier);
                act(weak, window,
                    [&](MailModule& module, const WindowHandle& w, MailModule::Ctx& ctx) {
                        module.drop_on_folder(id, items, copy, w, ctx);
                    });
            })};
    // Messages dragged with Ctrl are copied where the source can copy.
    if (m.source()->can_copy())
        value.copy_kinds = {std::string(message_drag_kind)};
    value.on_select =
        std::make_shared<const NavTree::SelectFn>([weak](std::string_view id, QWidget* window) {
            // `id` is captured by reference, which is enough because the click is handled before
            // the callback returns.
            act(weak, window, [&](MailModule& module, const WindowHandle&, MailModule::Ctx& ctx) {
                module.folder_tree_clicked(id, ctx);
            });
        });
    // Unlike the callbacks above, this one also captures the view, to hand the menu its window.
    value.context_menu =
        std::make_shared<const NavTree::MenuFn>([weak, this](std::string_view id, kit::Menu& menu) {
            if (auto module = weak.upgrade())
                module->read().folder_menu(id, menu, WindowHandle::of(this));
        });
    // Both parts are needed: the active rename names the row, and the input, dereferenced here, is
    // the field to put there.
    if (m.inline_rename().active() && m.rename_input())
        value.renaming =
            ostrel_ui::nav_tree::NavRename{m.inline_rename().item_id(), *m.rename_input()};
    tree_->apply(std::move(value));
}

// Runs from `sync()` and from the queued refresh after list changes. Outside a search just the
// order label shows; in a search with an index the order button and the all-folders toggle show;
// in a search without an index only the toggle does.
void MailModuleView::sync_header(const MailModule& m) {
    title_->set_text(q(m.list_title()));
    status_->set_text(q(m.list_status()));
    const bool searching = m.searching();
    order_->setVisible(!searching);
    order_->set_text(q(ostrel_i18n::tr("mail-list-sort-by-date")));
    // The order only means something for the index's hits.
    search_order_->setVisible(searching && m.has_search_index());
    // Labels and tooltips are set even while the buttons are hidden, so they are right, and in the
    // current language, as soon as the buttons appear.
    search_order_->set_label(ostrel_i18n::tr(
        m.search_by_date() ? "mail-list-search-order-date" : "mail-list-search-order-relevance"));
    search_order_->set_tooltip(ostrel_i18n::tr("mail-list-search-order-tip"));
    all_folders_->setVisible(searching);
    all_folders_->set_label(ostrel_i18n::tr("mail-list-search-all-folders"));
    all_folders_->set_tooltip(ostrel_i18n::tr("mail-list-search-all-folders-tip"));
    all_folders_->set_selected(m.search_all_folders());
}

// Without a line to show, the widget is hidden and keeps its old contents, which are overwritten
// before it is shown again.
void MailModuleView::sync_source_line(const MailModule& m) {
    std::optional<SourceLine> line = source_line(m.source()->link_state(), m.display(), m.today());
    if (!line) {
        source_line_->hide();
        return;
    }
    source_icon_->set_path(icons::path(line->icon));
    source_text_->set_text(q(line->text));
    retry_->set_label(ostrel_i18n::tr("mail-source-retry"));
    retry_->setVisible(line->retry);
    source_line_->show();
}

// The caller owns the returned widget unless `parent` is given, in which case Qt deletes it with
// the parent.
QWidget* module_view(const ui_kit::Handle<MailModule>& module, QWidget* parent) {
    return new MailModuleView(module, parent);
}

QWidget* search_element(const ui_kit::Handle<MailModule>& module, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName("mail-search");
    // The shell places the field outside the module's panes; the module's keys act there too.
    kit::set_key_context(box, kMailKeyContext);
    // The box is not inside the view, so keys pressed in it do not reach the view's handlers and
    // it needs its own set.
    install_actions(box, module.downgrade());
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ostrel_ui::search_field::SearchField(module.read().search_field()), 1);
    return box;
}

// Installs the handlers only; unlike `search_element` it sets no key context on the widget.
void take_module_keys(QWidget* widget, const ui_kit::Handle<MailModule>& module) {
    install_actions(widget, module.downgrade());
}

} // namespace ostrel_mail_ui::module
