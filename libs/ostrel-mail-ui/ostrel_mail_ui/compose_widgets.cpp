/*
 * Makes the small parts a compose session is put together from: recipient fields, the buttons that
 * bring up the Cc and Bcc rows, importance commands, attachment chips, option badges and the
 * editor's texts. The functions take plain values and callbacks and hand back a finished part, so
 * no session appears here and each change goes out through a callback. An attachment chip is built
 * empty and filled by a later call, which can be repeated, while a badge takes its label at
 * construction. Labels are translated at the moment a part is made.
 */
#include "ostrel_mail_ui/compose_widgets.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <utility>

namespace ostrel_mail_ui::session {

namespace kit = ui_kit::widgets;
namespace rf = ostrel_ui::recipient_field;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::text_line::TextLine;

// Gives the bare decimal digits, with no unit and no grouping: 2048 becomes "2048".
std::string plain_size(std::uint64_t bytes) {
    return std::to_string(bytes);
}

namespace {

// In the order of the editor's text fields.
constexpr std::array<std::string_view, rich_text::editor::RichTextTexts::field_count>
    kEditorTextKeys = {
        "mail-editor-text-link-address",
        "mail-editor-text-link-text",
        "mail-editor-text-link-invalid",
        "mail-editor-text-link-remove",
        "mail-editor-text-image-alt",
        "mail-editor-text-apply",
        "mail-editor-text-cancel",
        "mail-editor-text-spell-ignore",
        "mail-editor-text-spell-add",
        "mail-editor-text-spell-none",
        "mail-editor-text-spell-loading",
        "mail-editor-text-image-size",
        "mail-editor-text-name",
        "mail-editor-text-findings",
        "mail-editor-text-image-placeholder",
        "mail-editor-text-cut",
        "mail-editor-text-copy",
        "mail-editor-text-paste",
        "mail-editor-text-paste-plain",
        "mail-editor-text-select-all",
        "mail-editor-text-link-insert",
        "mail-editor-text-link-edit",
        "mail-editor-text-link-open",
};

} // namespace

// Pairs the editor's text members with the key table by index, writing each through its member
// pointer. The two orders must therefore match: a swapped pair still compiles and shows the wrong
// text. Surplus keys fail to compile, but a missing one leaves an empty key at the end of the
// table.
rich_text::editor::RichTextTexts compose_editor_texts() {
    rich_text::editor::RichTextTexts texts;
    const auto& fields = rich_text::editor::RichTextTexts::fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        texts.*fields[i].member = ostrel_i18n::tr(kEditorTextKeys[i]);
    return texts;
}

// The update callback captures the parameters by reference and moves out of them, so it has to run
// once, and before this function returns.
ui_kit::Handle<rf::RecipientFieldState> make_recipient_field(ui_kit::App& app, std::string label,
                                                             std::vector<rf::Recipient> recipients,
                                                             rf::SuggestionProvider suggest) {
    auto field = rf::RecipientFieldState::create(app);
    field.update([&](rf::RecipientFieldState& f, rf::RecipientFieldState::Ctx&) {
        f.set_texts({std::move(label), ostrel_i18n::tr("mail-compose-recipient-remove"),
                     ostrel_i18n::tr("mail-compose-recipient-invalid")});
        // The same keys as in the editor's table, so both menus read alike.
        f.set_menu_texts({ostrel_i18n::tr("mail-editor-text-cut"),
                          ostrel_i18n::tr("mail-editor-text-copy"),
                          ostrel_i18n::tr("mail-editor-text-paste"),
                          ostrel_i18n::tr("mail-editor-text-select-all")});
        f.with_recipients(std::move(recipients));
        // An empty provider is not handed on to the field.
        if (suggest)
            f.suggest_with(std::move(suggest));
    });
    return field;
}

// Any row other than Cc gets the Bcc name, label and tooltip. An empty callback leaves a button
// whose click does nothing.
kit::Button* show_row_button(HiddenRow row, std::function<void()> on_click, QWidget* parent) {
    auto* button = new kit::Button(parent);
    const bool cc = row == HiddenRow::Cc;
    button->setObjectName(cc ? "show-cc" : "show-bcc");
    button->set_size(kit::ButtonSize::Small);
    button->set_label(ostrel_i18n::tr(cc ? "mail-compose-field-cc" : "mail-compose-field-bcc"));
    button->set_tooltip(
        ostrel_i18n::tr(cc ? "mail-compose-show-cc-tip" : "mail-compose-show-bcc-tip"));
    // With the button as context object, the connection and the callback it owns end with the
    // button.
    QObject::connect(button, &kit::Button::clicked, button, [on_click = std::move(on_click)] {
        if (on_click)
            on_click();
    });
    return button;
}

// Choosing the level already set goes back to normal; any other choice replaces it. From high,
// choosing high gives normal and choosing low gives low, so the two are never on together.
std::uint8_t toggled_importance(std::uint8_t current, std::uint8_t level) {
    return current == level ? kImportanceNormal : level;
}

// Any level but high is presented as low. The prefix keeps ids apart between ribbons: "inline"
// with the high level gives "inline-importance-high". The current level is captured by value, so
// the command must be rebuilt after a change: one built at normal sets high on every click and
// never toggles back.
ostrel_ui::ribbon::RibbonCommand importance_command(std::string_view prefix, std::uint8_t level,
                                                    std::uint8_t current,
                                                    std::function<void(std::uint8_t)> set) {
    const bool high = level == kImportanceHigh;
    ostrel_ui::ribbon::RibbonCommand command(
        ui_kit::ElementId(std::string(prefix) + (high ? "-importance-high" : "-importance-low")),
        high ? AppIcon::CircleAlert : AppIcon::ArrowDown,
        ostrel_i18n::tr(high ? "mail-compose-importance-high" : "mail-compose-importance-low"));
    command
        .with_tooltip(ostrel_i18n::tr(high ? "mail-compose-importance-high-tip"
                                           : "mail-compose-importance-low-tip"))
        .with_selected(current == level)
        .with_on_click([level, current, set = std::move(set)](QWidget*) {
            if (set)
                set(toggled_importance(current, level));
        });
    if (high)
        command.with_icon_color(ui_kit::App::current().theme().color("danger.background"));
    return command;
}

// The index only goes into the object names and stays fixed, so a chip stands for a position in
// the list, not for a particular attachment. The child widgets are made without a parent and get
// this chip as theirs when added to its layout.
AttachmentChip::AttachmentChip(std::size_t index, QWidget* parent)
    : QWidget(parent), index_(index) {
    setObjectName(QString::fromStdString(ui_kit::ElementId("attachment", index).str()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 2, 2);
    layout->setSpacing(6);
    auto* icon = new kit::Icon;
    icon->set_path("icons/tabler/outline/file.svg");
    icon->set_icon_size(16);
    icon->set_color_name("muted.foreground");
    layout->addWidget(icon);
    // The name takes the spare width and is shortened when space runs out, while the size is shown
    // whole.
    name_ = new TextLine(14, 400, "foreground", TextLine::Mode::Elide);
    name_->setObjectName("attachment-name");
    layout->addWidget(name_, 1);
    size_ = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Whole);
    size_->setObjectName("attachment-size");
    layout->addWidget(size_);
    remove_ = new kit::Button;
    remove_->setObjectName(
        QString::fromStdString(ui_kit::ElementId("attachment-remove", index).str()));
    remove_->set_size(kit::ButtonSize::Small);
    remove_->set_icon(ostrel_ui::icons::path(AppIcon::Close), 14);
    remove_->set_tooltip(ostrel_i18n::tr("mail-compose-attach-remove"));
    layout->addWidget(remove_);
    // The handler is looked up at click time, so new values can replace it without connecting
    // again.
    connect(remove_, &kit::Button::clicked, this, [this] {
        // Copied: the handler may remove this chip.
        if (auto handler = on_remove_)
            handler();
    });
    // The border is painted by hand in a theme colour, so a change of theme mode has to ask for a
    // repaint.
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
}

// Can be called again to reuse the chip for another attachment. The labels are set first because
// the hover text and accessible name are read back from them: "a.pdf" and "2048" are announced as
// "a.pdf, 2048". An empty handler makes the remove button do nothing.
void AttachmentChip::set_values(std::string_view name, std::string_view size_text,
                                std::function<void()> on_remove) {
    name_->set_text(QString::fromUtf8(name.data(), qsizetype(name.size())));
    size_->set_text(QString::fromUtf8(size_text.data(), qsizetype(size_text.size())));
    ui_kit::widgets::set_hover_text(name_, name_->text());
    setAccessibleName(name_->text() + QStringLiteral(", ") + size_->text());
    on_remove_ = std::move(on_remove);
}

QString AttachmentChip::name_text() const {
    return name_->text();
}

QString AttachmentChip::size_text() const {
    return size_->text();
}

void AttachmentChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui_kit::Rgba border = ui_kit::App::current().theme().color("border");
    painter.setPen(QPen(QColor(border.r, border.g, border.b, border.a), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke
    // inside the widget. At 100 by 24 the path runs from 0.5 to 99.5 across and 0.5 to 23.5 down;
    // without the inset the outer half would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

OptionBadge::OptionBadge(AppIcon icon, std::string_view label, QWidget* parent)
    : QWidget(parent), icon_(icon) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* image = new kit::Icon;
    image->set_path(ostrel_ui::icons::path(icon));
    image->set_icon_size(16);
    image->set_color_name("muted.foreground");
    layout->addWidget(image);
    label_ = new TextLine(13, 400, "muted.foreground", TextLine::Mode::Whole);
    label_->set_text(QString::fromUtf8(label.data(), qsizetype(label.size())));
    layout->addWidget(label_);
    // The label doubles as the accessible name, since the badge itself is a plain widget without
    // text.
    setAccessibleName(label_->text());
}

QString OptionBadge::text() const {
    return label_->text();
}

} // namespace ostrel_mail_ui::session
