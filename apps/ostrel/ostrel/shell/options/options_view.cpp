#include "ostrel/shell/options/options_view.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <ostrel/platform/section.hpp>
#include <ostrel/shell/options/choice_menu.hpp>
#include <ostrel_i18n/translator.hpp>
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

    void apply() {
        set_back_icon();
        back->set_label(ui_text("shell-backstage-back"));
        title->setText(qstring(ui_text("shell-backstage-options")));
        title->setFont(sized(font(), 1.125, 600));
        color_label(title, "foreground");
        update();
    }

    kit::Button* back;
    QLabel* title;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), kit::theme_color("border"));
    }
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

// A muted sentence under a section's rows.
QLabel* note_label() {
    auto* label = new QLabel;
    label->setObjectName("opt-sig-note");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A widget the settings view no longer names has been taken out of it and waits for deletion.
template <class W> void forget_dropped(QPointer<W>& widget) {
    if (widget && widget->parentWidget() == nullptr)
        widget = nullptr;
}

} // namespace

void set_account(OptionsState& state, const AccountList& accounts) {
    if (state.accounts == accounts)
        return;
    state.accounts = accounts;
    if (state.signature_page)
        state.signature_page->update(
            [&](signatures::SignaturePage& page, signatures::SignaturePage::Ctx& ctx) {
                page.set_accounts(accounts, ctx);
            });
}

class OptionsView::Parts final : public QObject {
public:
    explicit Parts(OptionsView* view)
        : QObject(view), view_(view), controls_(new platform::SectionControls(this)) {
        layout_ = bare(new QVBoxLayout(view), 0);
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
        last_ = inputs;
        watch(inputs.hub);
        if (inputs.settings == nullptr) {
            clear();
            return;
        }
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
        if (!inputs.signed_out)
            value.section(signature_section(inputs));
        settings_view_->apply(value);

        forget_dropped(theme_);
        forget_dropped(note_);
        forget_dropped(running_on_);
        for (auto& button : deletes_)
            forget_dropped(button);
    }

    void recolor() {
        if (header_)
            header_->apply();
        if (note_)
            color_label(note_, "muted.foreground");
        if (running_on_)
            color_label(running_on_, "muted.foreground");
    }

    void cancel_prompt() {
        if (prompt_ && prompt_->is_open())
            prompt_->cancel();
    }

private:
    // The hub's changes render the last inputs again.
    void watch(const std::optional<ui_kit::Weak<platform::Hub>>& hub) {
        auto handle = hub ? hub->upgrade() : std::nullopt;
        std::optional<ui_kit::EntityId> id;
        if (handle)
            id = handle->id();
        if (id == watched_)
            return;
        watched_ = id;
        hub_watch_.reset();
        if (handle)
            hub_watch_ = ui_kit::observe(*handle, [this] {
                if (!last_)
                    return;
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

    void clear() {
        cancel_prompt();
        if (body_)
            ostrel_ui::detail::drop(body_);
        body_ = nullptr;
        header_ = nullptr;
        settings_view_ = nullptr;
        theme_ = nullptr;
        note_ = nullptr;
        running_on_ = nullptr;
        controls_->forget();
        deletes_.clear();
        rows_.clear();
        page_.reset();
    }

    sv::SettingsSection general(const OptionsInputs& inputs) {
        std::vector<Choice<ThemeChoice>> choices{
            {ui_text("shell-view-theme-system"), ThemeChoice::System},
            {ui_text("shell-view-theme-light"), ThemeChoice::Light},
            {ui_text("shell-view-theme-dark"), ThemeChoice::Dark},
        };
        auto on_change = std::make_shared<
            const std::function<void(const ThemeChoice&, const kit::WindowHandle&)>>(
            [on_theme = inputs.on_theme](const ThemeChoice& choice,
                                         const kit::WindowHandle& window) {
                if (on_theme)
                    on_theme(choice, window);
            });
        if (theme_)
            set_choices(theme_.data(), std::move(choices), inputs.theme, std::move(on_change));
        else
            theme_ = choice_button(ui_kit::ElementId("opt-theme"), std::move(choices), inputs.theme,
                                   std::move(on_change));
        sv::SettingsSection section("general", ui_text("shell-options-general"), AppIcon::Settings);
        section.row(sv::SettingsRow::row(ui_text("shell-view-theme"), std::nullopt, theme_.data()));
        platform_part(section, inputs.hub);
        return section;
    }

    void platform_part(sv::SettingsSection& section,
                       const std::optional<ui_kit::Weak<platform::Hub>>& hub) {
        auto handle = hub ? hub->upgrade() : std::nullopt;
        if (!handle) {
            controls_->forget();
            return;
        }
        const platform::Hub& state = handle->read();
        section.row(sv::SettingsRow::heading(ui_text("platform-section"),
                                             ui_text("platform-section-text")));
        for (sv::SettingsRow& row : controls_->rows(platform::render_section(state), *hub))
            section.row(std::move(row));
        if (!running_on_) {
            running_on_ = new QLabel;
            running_on_->setObjectName("pf-running-on");
            running_on_->setTextFormat(Qt::PlainText);
            running_on_->setWordWrap(true);
        }
        running_on_->setText(qstring(platform::running_on_text(state)));
        running_on_->setFont(sized(view_->font(), 0.875));
        color_label(running_on_, "muted.foreground");
        section.with_extra({running_on_.data()});
    }

    sv::SettingsSection signature_section(const OptionsInputs& inputs) {
        sv::SettingsSection section("signatures", ui_text("options-signatures"),
                                    AppIcon::Signature);
        rows_.clear();
        page_.reset();
        std::optional<std::string> account;
        if (inputs.signature_page) {
            page_ = inputs.signature_page->downgrade();
            account = inputs.signature_page->read().account();
        }
        if (account) {
            auto set = inputs.settings->settings.signatures.find(*account);
            if (set != inputs.settings->settings.signatures.end())
                for (const Signature& item : set->second.items)
                    rows_.push_back({item.id, item.name});
        }
        if (!account || rows_.empty()) {
            if (!note_)
                note_ = note_label();
            note_->setText(
                qstring(ui_text(account ? "options-signature-empty" : "options-no-account")));
            note_->setFont(sized(view_->font(), 0.875));
            color_label(note_, "muted.foreground");
            section.with_extra({note_.data()});
            return section;
        }
        if (deletes_.size() > rows_.size())
            deletes_.resize(rows_.size());
        while (deletes_.size() < rows_.size())
            deletes_.emplace_back();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!deletes_[i])
                deletes_[i] = delete_button(i);
            deletes_[i]->set_label(ui_text("options-delete"));
            section.row(sv::SettingsRow::row(rows_[i].name, std::nullopt, deletes_[i].data()));
        }
        return section;
    }

    kit::Button* delete_button(std::size_t index) {
        auto* button = new kit::Button;
        button->setObjectName(qstring(ui_kit::ElementId("opt-sig-delete", index).str()));
        button->set_variant(kit::ButtonVariant::Ghost);
        button->set_icon(ostrel_ui::icons::path(AppIcon::Trash));
        connect(button, &QAbstractButton::clicked, this, [this, index] { ask_delete(index); });
        return button;
    }

    void ask_delete(std::size_t index) {
        if (index >= rows_.size() || !page_)
            return;
        cancel_prompt();
        const Row& row = rows_[index];
        prompt_ = signatures::confirm_delete_signature(view_, row.id, row.name, *page_);
    }

    struct Row {
        std::string id;
        std::string name;
    };

    OptionsView* view_;
    QVBoxLayout* layout_;
    QPointer<QWidget> body_;
    Header* header_ = nullptr;
    sv::SettingsViewWidget* settings_view_ = nullptr;
    QPointer<kit::Button> theme_;
    QPointer<QLabel> note_;
    platform::SectionControls* controls_;
    QPointer<QLabel> running_on_;
    std::vector<QPointer<kit::Button>> deletes_;
    // The signatures the delete buttons stand for, by position, as last rendered.
    std::vector<Row> rows_;
    std::optional<ui_kit::Weak<signatures::SignaturePage>> page_;
    std::function<void(const kit::WindowHandle&)> on_back_;
    QPointer<kit::Dialog> prompt_;
    ui_kit::Subscription theme_mode_;
    // What was applied last, for the hub's renders.
    std::optional<OptionsInputs> last_;
    std::optional<ui_kit::EntityId> watched_;
    ui_kit::Subscription hub_watch_;
};

OptionsView::OptionsView(QWidget* parent) : QWidget(parent), parts_(new Parts(this)) {
    setObjectName("options-view");
}

void OptionsView::apply(const OptionsInputs& inputs) {
    parts_->apply(inputs);
}

void OptionsView::hideEvent(QHideEvent* event) {
    // Minimising the window is no closing of the options.
    if (!event->spontaneous())
        parts_->cancel_prompt();
    QWidget::hideEvent(event);
}

} // namespace ostrel::shell::options
