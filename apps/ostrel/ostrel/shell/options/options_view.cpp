/*
 * Renders the options page from one set of inputs: `OptionsView` forwards them to `Parts`, which
 * describes the sections as rows and hands the description to the settings view widget. The
 * description is made anew on each render, while the controls in it are kept and brought up to
 * date. A user's change goes to the settings store or to a callback from the inputs, and the page
 * follows when inputs are applied again. The last inputs are kept, because handlers read them when
 * they run and a change of the hub renders them once more. Without settings the page is taken
 * down.
 */
#include "ostrel/shell/options/options_view.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <map>
#include <ostrel/platform/section.hpp>
#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel/shell/options/calendar_options.hpp>
#include <ostrel/shell/options/choice_menu.hpp>
#include <ostrel/shell/options/general.hpp>
#include <ostrel/shell/options/mail_options.hpp>
#include <ostrel/shell/options/privacy.hpp>
#include <ostrel/shell/options/signature_page_view.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/settings_view/settings_view.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>

namespace ostrel::shell::options {

namespace {

namespace kit = ui_kit::widgets;
namespace sv = ostrel_ui::settings_view;
using ostrel_ui::detail::bare;
using ostrel_ui::detail::px;
using ostrel_ui::detail::qstring;
using ostrel_ui::detail::sized;
using ostrel_ui::icons::AppIcon;

// Not `tr`: inside a QObject that name is Qt's.
std::string ui_text(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// The palette holds a copy of the colour, so a label coloured here keeps the old one after a theme
// change until this is called again.
void color_label(QLabel* label, const char* name) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color(name));
    label->setPalette(palette);
}

// The header above the sections: the back button and the title, a line at the bottom.
class Header final : public QWidget {
public:
    explicit Header(QWidget* parent) : QWidget(parent) {
        setObjectName("opt-header");
        auto* row = bare(new QHBoxLayout(this), px(8));
        // The extra pixel at the bottom leaves room for the line that `paintEvent` draws there.
        row->setContentsMargins(px(16), px(8), px(16), px(8) + 1);
        back = new kit::Button(this);
        back->setObjectName("opt-back");
        back->set_variant(kit::ButtonVariant::Ghost);
        title = new QLabel(this);
        title->setObjectName("opt-title");
        title->setTextFormat(Qt::PlainText);
        row->addWidget(back, 0, Qt::AlignVCenter);
        row->addWidget(title, 1, Qt::AlignVCenter);
    }

    // Called on each render and on a theme change, so texts, font and colours may all be set
    // repeatedly.
    void apply() {
        set_back_icon();
        back->set_label(ui_text("shell-backstage-back"));
        title->setText(qstring(ui_text("shell-backstage-options")));
        title->setFont(sized(font(), 1.125, 600));
        color_label(title, "foreground");
        // The bottom line takes its colour while painting, so a new theme shows there only after a
        // repaint.
        update();
    }

    kit::Button* back;
    QLabel* title;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), kit::theme_color("border"));
    }
    // The back arrow depends on the layout direction; setting it here turns it without waiting for
    // the next render.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            set_back_icon();
        QWidget::changeEvent(event);
    }

private:
    void set_back_icon() {
        back->set_icon(ostrel_ui::icons::back_arrow(layoutDirection() == Qt::RightToLeft));
    }
};

// A widget the settings view no longer names has been taken out of it and waits for deletion.
template <class W> void forget_dropped(QPointer<W>& widget) {
    // The pointer would empty itself only at the actual deletion. Emptying it now makes the next
    // render create a new widget instead of reusing one that is about to go.
    if (widget && widget->parentWidget() == nullptr)
        widget = nullptr;
}

// Runs `change` through the store while it exists; it writes only a record that differs.
void change_settings(const std::optional<ui_kit::Weak<SettingsStore>>& store,
                     const std::function<void(Settings&)>& change) {
    // The controls hold only a weak handle, so they do not keep the store alive; once it is gone,
    // or when none was given, the change is dropped silently.
    const auto handle = store ? store->upgrade() : std::nullopt;
    if (!handle)
        return;
    handle->update([&](SettingsStore& s, SettingsStore::Context& ctx) { s.update(ctx, change); });
}

// Makes a menu handler out of a setter for one field. The setter is moved into the shared
// function, so it lives as long as a menu or button still holds the handler.
template <class V>
ChangeHandler<V> setting_handler(const std::optional<ui_kit::Weak<SettingsStore>>& store,
                                 std::function<void(Settings&, const V&)> set) {
    return std::make_shared<const std::function<void(const V&, const kit::WindowHandle&)>>(
        [store, set = std::move(set)](const V& value, const kit::WindowHandle&) {
            change_settings(store, [&](Settings& s) { set(s, value); });
        });
}

} // namespace

void set_account(OptionsState& state, const AccountList& accounts) {
    // An equal list stops here, so the pages are not updated for nothing. The pages are reached
    // only when the list changes: one created later does not get the accounts by calling this
    // again with the same list.
    if (state.accounts == accounts)
        return;
    state.accounts = accounts;
    if (state.mapi_page)
        state.mapi_page->update(
            [&](mapi::MapiPage& page, mapi::MapiPage::Ctx& ctx) { page.set_accounts(accounts, ctx); });
    if (state.signature_page)
        state.signature_page->update(
            [&](signatures::SignaturePage& page, signatures::SignaturePage::Ctx& ctx) {
                page.set_accounts(accounts, ctx);
            });
}

// Holds what outlives a single render: the reused controls, the row makers, the last inputs and
// the subscriptions. It is a child of the view and goes with it, and Qt then ends the connections
// that use it as their context.
class OptionsView::Parts final : public QObject {
public:
    explicit Parts(OptionsView* view)
        : QObject(view), view_(view), controls_(new platform::SectionControls(this)) {
        layout_ = bare(new QVBoxLayout(view), 0);
        // Label colours are copies, so a theme change sets them again; the sections themselves are
        // not rendered for it.
        theme_mode_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { recolor(); });
    }
    // The prompt lives in the window's root, not in this view. Cancelling it would hand the
    // focus back into this view while it is being destroyed; it just goes.
    ~Parts() override {
        if (prompt_)
            prompt_->deleteLater();
    }

    void apply(const OptionsInputs& inputs) {
        on_back_ = inputs.on_back;
        // Stored before anything is built, because the handlers of the controls look here when
        // they run and must find the inputs of the newest render.
        last_ = inputs;
        watch(inputs.hub);
        // No settings means no page. The inputs and the hub's subscription stay, so a hub change
        // in this state just ends up here again.
        if (inputs.settings == nullptr) {
            clear();
            return;
        }
        // The body is built once and reused until `clear` takes it down; later renders only change
        // what is in it.
        if (!body_)
            build();
        header_->apply();

        sv::SettingsView value(ui_kit::ElementId("opt-sections"));
        value.with_selected(inputs.section)
            .with_navigation_label(ui_text("shell-backstage-options"))
            .with_on_select([on_section = inputs.on_section](const std::string& key,
                                                             kit::WindowHandle, ui_kit::App&) {
                if (on_section)
                    on_section(key);
            });
        value.section(general(inputs));
        // Signed out, only the general section is described. The controls of the other sections
        // are then no longer named and are let go below.
        if (!inputs.signed_out) {
            value.section(mail_section(inputs));
            value.section(calendar_section(inputs));
            value.section(signature_section(inputs));
            if (inputs.mapi_page) {
                sv::SettingsSection privacy("privacy", ui_text("options-mapi"), AppIcon::Lock);
                privacy_rows(*inputs.mapi_page).fill(privacy);
                value.section(std::move(privacy));
            }
        }
        // Must come before the calls below. A control made during this render has no parent until
        // the settings view takes it in, so checking earlier would mistake it for a dropped one
        // and lose it.
        settings_view_->apply(value);

        forget_dropped(language_);
        forget_dropped(theme_);
        forget_dropped(receipts_);
        forget_dropped(offline_select_);
        forget_dropped(offline_fixed_);
        forget_dropped(offline_clear_);
        forget_dropped(week_start_);
        forget_dropped(week_numbering_);
        // The entry stays in the map with an empty pointer, and `option_switch` fills the same
        // slot again when the switch is next needed.
        for (auto& [id, control] : switches_)
            forget_dropped(control);
        forget_dropped(running_on_);
    }

    // Covers just the parts whose colours are set by hand here. Both may be missing: the header
    // before the first build, the label when there is no hub.
    void recolor() {
        if (header_)
            header_->apply();
        if (running_on_)
            color_label(running_on_, "muted.foreground");
    }

    // May be called with nothing open. It also reaches the prompt of the signature rows, which
    // this object does not hold itself.
    void cancel_prompt() {
        if (prompt_ && prompt_->is_open())
            prompt_->cancel();
        if (signature_rows_)
            signature_rows_->cancel_prompt();
    }

private:
    // The hub's changes render the last inputs again.
    void watch(const std::optional<ui_kit::Weak<platform::Hub>>& hub) {
        auto handle = hub ? hub->upgrade() : std::nullopt;
        std::optional<ui_kit::EntityId> id;
        if (handle)
            id = handle->id();
        // The same hub keeps its subscription. This matters because the observer below calls
        // `apply`, which comes back here: renewing the subscription then would destroy the
        // callback while it is still running.
        if (id == watched_)
            return;
        watched_ = id;
        hub_watch_.reset();
        if (handle)
            hub_watch_ = ui_kit::observe(*handle, [this] {
                if (!last_)
                    return;
                // A copy, since `apply` assigns to `last_` while it goes on reading its argument.
                OptionsInputs again = *last_;
                apply(again);
            });
    }

    void build() {
        body_ = new QWidget(view_);
        body_->setObjectName("opt-body");
        auto* column = bare(new QVBoxLayout(body_), 0);
        header_ = new Header(body_);
        column->addWidget(header_);
        settings_view_ =
            new sv::SettingsViewWidget(sv::SettingsView(ui_kit::ElementId("opt-sections")), body_);
        column->addWidget(settings_view_, 1);
        connect(header_->back, &QAbstractButton::clicked, this, [this] {
            // A copy: the handler may apply new inputs to this view.
            auto on_back = on_back_;
            if (on_back)
                on_back(kit::WindowHandle::of(view_));
        });
        layout_->addWidget(body_);
        body_->show();
    }

    // Prompts are cancelled first, while the page they belong to still stands. The pointers are
    // then emptied by hand: the plain ones would dangle after the deletion, and the guarded ones
    // would empty only once the widgets are really destroyed.
    void clear() {
        cancel_prompt();
        if (body_)
            ostrel_ui::detail::drop(body_);
        body_ = nullptr;
        header_ = nullptr;
        settings_view_ = nullptr;
        language_ = nullptr;
        theme_ = nullptr;
        receipts_ = nullptr;
        offline_select_ = nullptr;
        offline_fixed_ = nullptr;
        offline_clear_ = nullptr;
        week_start_ = nullptr;
        week_numbering_ = nullptr;
        switches_.clear();
        running_on_ = nullptr;
        controls_->forget();
    }

    // Keeps the select button in `slot` from one render to the next, so it keeps the focus.
    template <class V>
    kit::Button* select(QPointer<kit::Button>& slot, const char* id, std::vector<Choice<V>> choices,
                        V current, ChangeHandler<V> on_change) {
        // For a kept button `set_choices` replaces label, menu and handler together, so it does
        // not go on using an earlier render's values. A new button is made without a parent and
        // gets one when the settings view takes it in.
        if (slot)
            set_choices(slot.data(), std::move(choices), std::move(current), std::move(on_change));
        else
            slot = choice_button(ui_kit::ElementId(id), std::move(choices), std::move(current),
                                 std::move(on_change));
        return slot.data();
    }

    // An option switch: on as the copy holds it; a click stores the other state.
    platform::SwitchButton* option_switch(const std::string& id, const std::string& label,
                                          Flag flag, bool on) {
        // The id is the key of the slot as well as the object name, so two switches with one id
        // would share a single widget. A reference into a `std::map` stays valid when other
        // entries are added.
        QPointer<platform::SwitchButton>& control = switches_[id];
        if (!control) {
            control = new platform::SwitchButton;
            control->setObjectName(qstring(id));
            // Connected once, when the switch is made, yet used through many renders. It therefore
            // looks up the store in `last_` at the time of the click and does not capture the one
            // from the first render.
            auto store_flag = [this, flag](bool value) {
                if (!last_)
                    return;
                const auto store = last_->store ? last_->store->upgrade() : std::nullopt;
                if (store)
                    store->update([&](SettingsStore& s, SettingsStore::Context& ctx) {
                        s.set_flag(ctx, flag, value);
                    });
            };
            // A click leaves the switch as it is (the copy decides): it stores the other state.
            connect(control, &QAbstractButton::clicked, this,
                    [store_flag, target = QPointer<platform::SwitchButton>(control)] {
                        if (target)
                            store_flag(!target->isChecked());
                    });
            // A screen reader's toggle changes the state without a click and says which state it
            // set; `set_on` blocks this.
            connect(control, &QAbstractButton::toggled, this, store_flag);
        }
        // Done on each render, so the switch returns to what the settings hold even when a change
        // was not stored.
        control->set_on(on);
        // Set only when the label differs, so an ordinary render leaves the name untouched.
        if (control->accessibleName() != qstring(label))
            control->setAccessibleName(qstring(label));
        return control.data();
    }

    sv::SettingsSection general(const OptionsInputs& inputs) {
        const Settings& copy = inputs.settings->settings;
        auto on_language = setting_handler<LanguageChoice>(
            inputs.store, [](Settings& s, const LanguageChoice& v) { s.general.language = v; });
        // Unlike the language, the theme does not go through the store here: the choice is handed
        // to the callback with the menu's window, and the current value comes from `inputs.theme`,
        // not from the settings copy.
        auto on_theme = std::make_shared<
            const std::function<void(const ThemeChoice&, const kit::WindowHandle&)>>(
            [on_theme = inputs.on_theme](const ThemeChoice& choice,
                                         const kit::WindowHandle& window) {
                if (on_theme)
                    on_theme(choice, window);
            });
        sv::SettingsSection section("general", ui_text("shell-options-general"), AppIcon::Settings);
        section.row(sv::SettingsRow::row(
            ui_text("shell-options-language"), ui_text("shell-options-restart-note"),
            select(language_, "opt-language", language_choices(), copy.general.language,
                   std::move(on_language))));
        section.row(sv::SettingsRow::row(
            ui_text("shell-view-theme"), std::nullopt,
            select(theme_, "opt-theme", theme_choices(), inputs.theme, std::move(on_theme))));
        platform_part(section, inputs.hub);
        return section;
    }

    sv::SettingsSection mail_section(const OptionsInputs& inputs) {
        const SettingsStore& store = *inputs.settings;
        const MailOptions& mail = store.settings.mail;
        sv::SettingsSection section("mail", ui_text("shell-module-mail"), AppIcon::Mail);
        section.row(sv::SettingsRow::row(
            ui_text("shell-options-mark-read"), std::nullopt,
            option_switch("opt-mark-read", ui_text("shell-options-mark-read"),
                          Flag::MarkReadOnOpen, mail.mark_read_on_open)));
        section.row(sv::SettingsRow::row(
            ui_text("shell-options-mark-external"), ui_text("shell-options-mark-external-note"),
            option_switch("opt-mark-external", ui_text("shell-options-mark-external"),
                          Flag::MarkExternal, mail.mark_external)));
        section.row(sv::SettingsRow::row(
            ui_text("shell-options-receipts"), ui_text("options-receipts-note"),
            select(receipts_, "opt-receipts", receipt_choices(), mail.read_receipts,
                   setting_handler<ReceiptPolicy>(inputs.store,
                                                  [](Settings& s, const ReceiptPolicy& v) {
                                                      s.mail.read_receipts = v;
                                                  }))));
        section.row(sv::SettingsRow::row(
            ui_text("shell-options-send-later"), std::nullopt,
            option_switch("opt-send-later", ui_text("shell-options-send-later"),
                          Flag::SuggestSendLater, mail.suggest_send_later)));
        offline_rows(section, inputs);
        if (inputs.work_page)
            work_rows(*inputs.work_page).fill(section);
        return section;
    }

    void offline_rows(sv::SettingsSection& section, const OptionsInputs& inputs) {
        const SettingsStore& store = *inputs.settings;
        // Leaves out the storage row as well, even if a size could be given.
        if (std::holds_alternative<OfflineNotOffered>(inputs.offline_lock))
            return;
        // A fixed period is shown on a button with neither menu nor click handler. It has its own
        // slot, apart from the select button, so a switch between fixed and free drops the one and
        // makes the other instead of leaving an old menu on a locked row.
        if (const auto* fixed = std::get_if<OfflineFixed>(&inputs.offline_lock)) {
            if (!offline_fixed_) {
                offline_fixed_ = new kit::Button;
                offline_fixed_->setObjectName("opt-offline");
                offline_fixed_->set_variant(kit::ButtonVariant::Ghost);
            }
            offline_fixed_->set_label(offline_choice_label(fixed->months));
            section.row(sv::SettingsRow::row(ui_text("options-offline"),
                                             ui_text("options-offline-locked"),
                                             offline_fixed_.data()));
        } else {
            // The stored count goes into the list as well as into the selection, so there is
            // always a match: with 6 the menu offers 1, 3, 12, 6 and all, with 6 checked.
            const std::uint32_t months = store.settings.mail.offline_months;
            section.row(sv::SettingsRow::row(
                ui_text("options-offline"), ui_text("options-offline-note"),
                select(offline_select_, "opt-offline", offline_choices(offline_counts(months)),
                       months,
                       setting_handler<std::uint32_t>(inputs.store,
                                                      [](Settings& s, const std::uint32_t& v) {
                                                          s.mail.offline_months = v;
                                                      }))));
        }
        // Asked again on every render. A missing callback and an absent size both leave the row
        // out, whereas a size of 0 is a value and still shows it.
        const std::optional<std::uint64_t> size =
            inputs.offline_size ? inputs.offline_size() : std::nullopt;
        if (!size)
            return;
        if (!offline_clear_) {
            offline_clear_ = new kit::Button;
            offline_clear_->setObjectName("opt-offline-clear");
            offline_clear_->set_icon(ostrel_ui::icons::path(AppIcon::Trash));
            // Connected only at creation; `clear_clicked` reads `last_`, so the kept button still
            // uses the newest callbacks.
            connect(offline_clear_, &QAbstractButton::clicked, this, [this] { clear_clicked(); });
        }
        offline_clear_->set_label(ui_text("options-offline-clear"));
        const ostrel_i18n::FormatSettings formats =
            settings_follow::apply_week_prefs(store.system_formats, store.settings);
        section.row(sv::SettingsRow::row(offline_storage_label(*size, formats),
                                         ui_text("options-offline-storage-note"),
                                         offline_clear_.data()));
    }

    // Clears at once, unless changes the server lacks would go with the storage: then asks, and
    // cancelling keeps them.
    void clear_clicked() {
        if (!last_ || !last_->on_clear_offline)
            return;
        // A copy, because the call may come much later from the dialog, or may itself lead to new
        // inputs that replace `last_`.
        auto clear = last_->on_clear_offline;
        const kit::WindowHandle window = kit::WindowHandle::of(view_);
        // Without a callback to ask, nothing counts as unsent and the storage is cleared directly.
        if (!last_->offline_unsent || !last_->offline_unsent()) {
            clear(window);
            return;
        }
        // Closes an earlier question first, so that a second click does not leave two of them
        // open.
        cancel_prompt();
        kit::Root* root = kit::Root::of(view_);
        // Where the question cannot be shown, nothing is cleared: unsent changes are not given up
        // without an answer.
        if (root == nullptr)
            return;
        auto* dialog = new kit::Dialog(*root);
        dialog->set_title(ui_text("options-offline-unsent-title"));
        auto* question = new QLabel(qstring(ui_text("options-offline-unsent-question")));
        question->setObjectName("opt-offline-unsent-question");
        question->setTextFormat(Qt::PlainText);
        question->setWordWrap(true);
        question->setFont(sized(view_->font(), 0.875));
        color_label(question, "popover.foreground");
        dialog->set_content(question);
        dialog->set_texts({ui_text("options-offline-clear-anyway"), ui_text("options-cancel")});
        // Captures the callback and the window but not this object, so the answer acts on what was
        // current at the click, whatever has been applied since.
        dialog->on_ok([clear = std::move(clear), window] {
            clear(window);
            return true;
        });
        // The question goes once it has closed.
        ostrel_ui::confirm_dialog::delete_when_closed(dialog);
        dialog->open();
        prompt_ = dialog;
    }

    // The other pages' row makers, made again for another page entity.
    worktime::WorkTimeRows& work_rows(const ui_kit::Handle<worktime::WorkTimePage>& page) {
        // The rows are tied to one page entity, so they are kept while its id stays the same. For
        // another page the old maker is deleted at once, and a reference returned earlier must not
        // be used after that.
        if (!work_rows_ || work_rows_->page().id() != page.id()) {
            delete work_rows_.data();
            work_rows_ = new worktime::WorkTimeRows(page, [this] { render_again(); }, this);
        }
        return *work_rows_;
    }
    mapi::PrivacyRows& privacy_rows(const ui_kit::Handle<mapi::MapiPage>& page) {
        if (!privacy_rows_ || privacy_rows_->page().id() != page.id()) {
            delete privacy_rows_.data();
            privacy_rows_ = new mapi::PrivacyRows(page, this);
        }
        return *privacy_rows_;
    }
    // On the next turn: the request may come from inside a render.
    void render_again() {
        // `this` as the context drops the queued call if this object is destroyed first. The
        // inputs are read when the call runs, so a render that came in between is not undone by
        // older ones.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!last_)
                    return;
                OptionsInputs again = *last_;
                apply(again);
            },
            Qt::QueuedConnection);
    }

    sv::SettingsSection calendar_section(const OptionsInputs& inputs) {
        const CalendarOptions& calendar = inputs.settings->settings.calendar;
        sv::SettingsSection section("calendar", ui_text("shell-module-calendar"),
                                    AppIcon::Calendar);
        section.row(sv::SettingsRow::row(
            ui_text("shell-options-week-start"), ui_text("shell-options-restart-note"),
            select(week_start_, "opt-week-start", week_start_choices(week_start_values()),
                   calendar.first_weekday,
                   setting_handler<Weekday>(inputs.store, [](Settings& s, const Weekday& v) {
                       s.calendar.first_weekday = v;
                   }))));
        section.row(sv::SettingsRow::row(
            ui_text("options-week-numbering"), ui_text("shell-options-restart-note"),
            select(week_numbering_, "opt-week-numbering", week_numbering_choices(),
                   calendar.week_numbering,
                   setting_handler<std::optional<WeekNumbering>>(
                       inputs.store, [](Settings& s, const std::optional<WeekNumbering>& v) {
                           s.calendar.week_numbering = v;
                       }))));
        return section;
    }

    void platform_part(sv::SettingsSection& section,
                       const std::optional<ui_kit::Weak<platform::Hub>>& hub) {
        auto handle = hub ? hub->upgrade() : std::nullopt;
        // Without a hub no platform row is described. The controls are released here, and the
        // label below is no longer named, so `apply` lets go of it after the render.
        if (!handle) {
            controls_->forget();
            return;
        }
        const platform::Hub& state = handle->read();
        section.row(sv::SettingsRow::heading(ui_text("platform-section"),
                                             ui_text("platform-section-text")));
        // `*hub` can be read here because a handle was obtained from it above; the rows receive
        // the weak handle and so do not keep the hub alive.
        for (sv::SettingsRow& row : controls_->rows(platform::render_section(state), *hub))
            section.row(std::move(row));
        if (!running_on_) {
            running_on_ = new QLabel;
            running_on_->setObjectName("pf-running-on");
            running_on_->setTextFormat(Qt::PlainText);
            running_on_->setWordWrap(true);
        }
        // Set on each render, since the text follows the hub's state and the font follows the
        // view's.
        running_on_->setText(qstring(platform::running_on_text(state)));
        running_on_->setFont(sized(view_->font(), 0.875));
        color_label(running_on_, "muted.foreground");
        section.with_extra({running_on_.data()});
    }

    sv::SettingsSection signature_section(const OptionsInputs& inputs) {
        sv::SettingsSection section("signatures", ui_text("options-signatures"),
                                    AppIcon::Signature);
        // The section itself stays even without a page and is then empty, unlike the privacy
        // section, which is left out altogether.
        if (inputs.signature_page)
            signature_rows(*inputs.signature_page).fill(section);
        return section;
    }

    signatures::SignatureRows& signature_rows(const ui_kit::Handle<signatures::SignaturePage>& page) {
        // The same rule as for the other row makers: a new page entity gets new rows, the same one
        // keeps them together with an open prompt.
        if (!signature_rows_ || signature_rows_->page().id() != page.id()) {
            delete signature_rows_.data();
            signature_rows_ = new signatures::SignatureRows(page, this);
        }
        return *signature_rows_;
    }

    OptionsView* view_;
    QVBoxLayout* layout_;
    QPointer<QWidget> body_;
    // A plain pointer into the tree under `body_`, valid only while that stands; `clear` resets
    // it, and so too the settings view's below.
    Header* header_ = nullptr;
    sv::SettingsViewWidget* settings_view_ = nullptr;
    QPointer<kit::Button> language_;
    QPointer<kit::Button> theme_;
    QPointer<kit::Button> receipts_;
    QPointer<kit::Button> offline_select_;
    QPointer<kit::Button> offline_fixed_;
    QPointer<kit::Button> offline_clear_;
    QPointer<kit::Button> week_start_;
    QPointer<kit::Button> week_numbering_;
    std::map<std::string, QPointer<platform::SwitchButton>> switches_;
    QPointer<worktime::WorkTimeRows> work_rows_;
    QPointer<mapi::PrivacyRows> privacy_rows_;
    // Made in the constructor as a child of this object, so it is never null here; `forget`
    // releases its controls without replacing it.
    platform::SectionControls* controls_;
    QPointer<QLabel> running_on_;
    QPointer<signatures::SignatureRows> signature_rows_;
    std::function<void(const kit::WindowHandle&)> on_back_;
    // Guarded, because the dialog is deleted after closing without telling this object.
    QPointer<kit::Dialog> prompt_;
    ui_kit::Subscription theme_mode_;
    // What was applied last, for the hub's renders.
    std::optional<OptionsInputs> last_;
    // Only the id is kept, for the comparison in `watch`; a full handle would keep the hub alive.
    std::optional<ui_kit::EntityId> watched_;
    ui_kit::Subscription hub_watch_;
};

OptionsView::OptionsView(QWidget* parent) : QWidget(parent), parts_(new Parts(this)) {
    setObjectName("options-view");
}

void OptionsView::apply(const OptionsInputs& inputs) {
    parts_->apply(inputs);
}

// The question lives in the window's root, so it would stay on screen after the options are hidden
// if it were not cancelled here.
void OptionsView::hideEvent(QHideEvent* event) {
    // Minimising the window is no closing of the options.
    if (!event->spontaneous())
        parts_->cancel_prompt();
    QWidget::hideEvent(event);
}

} // namespace ostrel::shell::options
