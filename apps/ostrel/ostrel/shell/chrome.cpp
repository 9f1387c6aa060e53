/*
 * Builds the frame around the shell's modules: ribbon, navigation rail, backstage, status bar,
 * test mode bar and sign-in page. The ribbon, the rail and the sign-in page are new descriptions
 * on every call, while the backstage column and both bars keep their widgets and take new state
 * through apply(), so a render does not replace a button under the user's focus. Handlers arrive
 * as functions that take a WindowHandle and are stored or wrapped here. Texts come from the
 * translator and most colours from theme names, so a later call or repaint picks up a new language
 * or theme.
 */
#include "ostrel/shell/chrome.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <array>
#include <cstdint>
#include <ostrel/link_status/texts.hpp>
#include <ostrel/main/build_info.hpp>
#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <utility>

namespace ostrel::shell::chrome {
namespace {

namespace kit = ui_kit::widgets;
using ostrel_i18n::tr;
using ostrel_ui::detail::bare;
using ostrel_ui::detail::drop;
using ostrel_ui::detail::px;
using ostrel_ui::detail::qstring;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::text_line::TextLine;
using ui_kit::ElementId;

// The date library's range of Unix seconds; the upper end is 9999-12-30 22:00:00 UTC.
constexpr std::int64_t kEarliestSync = -377'705'023'201;
constexpr std::int64_t kLatestSync = 253'402'207'200;

// Both the object name and the mark by which heading_interface() knows the heading among other
// TextLines.
constexpr const char* kHeadingId = "bs-heading";

// The kit's click handlers pass the application as well; the shell's take the window alone.
ostrel_ui::nav_rail::ClickHandler
window_handler(const std::function<void(const WindowHandle&)>& handler) {
    // An empty handler must stay empty: wrapped in the lambda it would look set, and a click would
    // throw std::bad_function_call.
    if (!handler)
        return {};
    return [handler](WindowHandle window, ui_kit::App&) { handler(window); };
}

// The backstage heading is a heading for assistive technology, named by its text.
class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(TextLine* line)
        : QAccessibleWidget(line, QAccessible::Heading), line_(line) {}
    QString text(QAccessible::Text t) const override {
        // Only the name is answered here; other kinds of text come from the base class.
        if (t == QAccessible::Name)
            return line_->text();
        return QAccessibleWidget::text(t);
    }

private:
    TextLine* line_;
};

// Qt asks an installed factory about objects of many classes. Null for anything but the heading
// leaves those to the other factories and to Qt's own interfaces.
QAccessibleInterface* heading_interface(const QString&, QObject* object) {
    auto* line = qobject_cast<TextLine*>(object);
    if (!line || line->objectName() != QLatin1String(kHeadingId))
        return nullptr;
    return new HeadingAccessible(line);
}

TextLine* backstage_heading() {
    // The static makes the installation happen once, however many headings are made; otherwise
    // each heading would add one more factory to Qt's list.
    static const bool installed = [] {
        QAccessible::installFactory(&heading_interface);
        return true;
    }();
    (void)installed;
    // The backstage page is the dark surface: its own foreground.
    auto* heading = new TextLine(24, 600, "sidebar.foreground", TextLine::Mode::Wrap);
    // Set before the heading is handed out: the factory compares this name, and Qt keeps the
    // interface it made first for an object.
    heading->setObjectName(kHeadingId);
    return heading;
}

// The program's logo, drawn at 64 px from a 128 px image so that it stays sharp at scale 2.
// logo.png: our SVG of an envelope on a blue rounded square, rendered with QSvgRenderer.
class Logo final : public QWidget {
public:
    static constexpr int kSize = 64;

    Logo() {
        setObjectName("signin-logo");
        setFixedSize(kSize, kSize);
        // The picture has no text that a screen reader could read, so the brand stands in as its
        // name.
        setAccessibleName(qstring(std::string(main::build_info().brand)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Loaded at the first paint and then shared by all later paints and Logo widgets.
        static const QImage image(QStringLiteral(":/ostrel/shell/logo.png"));
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), image);
    }
};

// An icon with the theme name of its colour; the name is resolved later, against the theme of that
// moment.
struct StateLook {
    AppIcon icon;
    const char* color;
};

// No default case, so that a compiler which checks enum switches can point out a state added
// later. The return at the end covers a value outside the enum, which looks like Connected.
StateLook state_look(link_status::LinkState state) {
    using link_status::LinkState;
    switch (state) {
    case LinkState::Connected:
        return {AppIcon::CircleCheck, "success.background"};
    case LinkState::Syncing:
        return {AppIcon::Refresh, "muted.foreground"};
    case LinkState::Disconnected:
        return {AppIcon::CloudOff, "warning.background"};
    case LinkState::Failed:
        return {AppIcon::Warning, "danger.background"};
    case LinkState::SignInRequired:
        return {AppIcon::Lock, "warning.background"};
    }
    return {AppIcon::CircleCheck, "success.background"};
}

// Gives the colour of the theme in use now. The result does not follow a theme change, so whoever
// stores it has to ask again, as StatusBar does.
ui_kit::Rgba theme_rgba(const std::string& key) {
    return ui_kit::App::current().theme().color(key);
}

// The kit's neutral avatar is made for light surfaces; on the backstage's dark one its initials
// would hardly show in the light theme.
class SurfaceAvatar final : public kit::Avatar {
public:
    using Avatar::Avatar;
    Colors colors() const override {
        return {theme_rgba("sidebar.accent.background"), theme_rgba("sidebar.accent.foreground")};
    }
};

// An account label with its avatar, brought to a new label in place.
class LabelRow final : public QWidget {
public:
    explicit LabelRow(QWidget* parent) : QWidget(parent) {
        setObjectName("account-label-row");
        auto* line = bare(new QHBoxLayout(this), 0);
        avatar_ = new SurfaceAvatar(this);
        avatar_->setObjectName("account-label-avatar");
        line->addWidget(avatar_, 0, Qt::AlignVCenter);
        text_ = new TextLine(14, 400, "sidebar.foreground", TextLine::Mode::Elide, this);
        text_->setObjectName("account-label-text");
        line->addWidget(text_, 1, Qt::AlignVCenter);
    }

    // The sizes too: the root font size may have changed since the row was made.
    void set_label(const std::string& label) {
        layout()->setSpacing(px(12));
        avatar_->set_diameter(kit::Metrics::scaled(32));
        // The avatar gets the name part of the label, while the text line shows the label whole.
        avatar_->set_name(avatar_name(label));
        text_->set_text(qstring(label));
    }

private:
    SurfaceAvatar* avatar_;
    TextLine* text_;
};

// Spaces alone count as blank; such a label would give a row with nothing to read.
bool blank(const std::string& text) {
    return qstring(text).trimmed().isEmpty();
}

} // namespace

// ---- ribbon and rail -------------------------------------------------------------------------

ostrel_ui::ribbon::Ribbon shell_ribbon(const RibbonInputs& in) {
    using ostrel_ui::ribbon::RibbonCommand;
    using ostrel_ui::ribbon::RibbonGroup;
    ostrel_ui::ribbon::Ribbon ribbon(ElementId("ribbon"));
    // The order of these tabs fixes the numbers used in the switch below: 0 File, 1 Home, 2 View,
    // 3 Help. A tab added or moved here needs the same change there.
    ribbon
        .with_tabs({tr("shell-tab-file"), tr("shell-tab-home"), tr("shell-tab-view"),
                    tr("shell-tab-help")})
        .with_more_label(tr("shell-ribbon-more-commands"))
        .with_selected_tab(in.tab)
        .with_on_tab([on_tab = in.on_tab](std::size_t index, QWidget* window) {
            // The handlers are copied into the lambdas, because the ribbon lives on after `in`,
            // which is only borrowed.
            if (on_tab)
                on_tab(index, WindowHandle::of(window));
        });
    switch (in.tab) {
    // File shares Home's groups, so the ribbon keeps its content when File is selected.
    case 0:
    case 1:
        ribbon.with_groups(in.module_groups);
        break;
    case 2: {
        RibbonCommand theme(ElementId("rb-theme"), AppIcon::SunMoon, tr("shell-view-theme"));
        theme.with_menu([current = in.theme, on_theme = in.on_theme](kit::Menu& menu) {
            // The menu's window, for the handler that runs after the popup has closed.
            QPointer<QWidget> window(menu.window());
            // theme_menu() returns a builder, which is called at once on this menu. `window` is a
            // QPointer, so it is null rather than dangling if the window goes before the choice is
            // handled.
            theme_menu(current, [on_theme, window](ThemeChoice choice) {
                if (on_theme)
                    on_theme(choice, WindowHandle::of(window.data()));
            })(menu);
        });
        ribbon.group({std::move(theme)});
        break;
    }
    case 3: {
        RibbonGroup help;
        help.push_back(RibbonCommand(ElementId("rb-about"), AppIcon::Info, tr("shell-help-about"))
                           .with_on_click([on_about = in.on_about](QWidget* window) {
                               if (on_about)
                                   on_about(WindowHandle::of(window));
                           }));
        // The caller's commands join the same group, after About.
        help.insert(help.end(), in.help_commands.begin(), in.help_commands.end());
        ribbon.group(std::move(help));
        break;
    }
    // An index past the last tab gives a ribbon with tabs but no groups.
    default:
        break;
    }
    return ribbon;
}

ui_kit::widgets::MenuBuilder theme_menu(ThemeChoice current,
                                        std::function<void(ThemeChoice)> choose) {
    // `current` is copied when the builder is made, so the check mark shows the choice of that
    // time. With Dark, the first two items compare false and the third is checked.
    return [current, choose = std::move(choose)](kit::Menu& menu) {
        static constexpr std::array<std::pair<ThemeChoice, const char*>, 3> kItems{{
            {ThemeChoice::System, "shell-view-theme-system"},
            {ThemeChoice::Light, "shell-view-theme-light"},
            {ThemeChoice::Dark, "shell-view-theme-dark"},
        }};
        for (const auto& [choice, key] : kItems) {
            menu.item(kit::MenuItem(tr(key), [choose, choice] {
                          if (choose)
                              choose(choice);
                      }).with_checked(choice == current));
        }
    };
}

ostrel_ui::nav_rail::NavRail
shell_rail(ModuleKind current, std::function<void(ModuleKind, const WindowHandle&)> select) {
    struct Entry {
        ModuleKind kind;
        const char* id;
        AppIcon icon;
    };
    static constexpr std::array<Entry, 4> kEntries{{
        {ModuleKind::Mail, "rail-mail", AppIcon::Mail},
        {ModuleKind::Calendar, "rail-calendar", AppIcon::Calendar},
        {ModuleKind::People, "rail-people", AppIcon::Users},
        {ModuleKind::Tasks, "rail-tasks", AppIcon::CircleCheck},
    }};
    ostrel_ui::nav_rail::NavRail rail;
    for (const Entry& entry : kEntries) {
        ostrel_ui::nav_rail::NavRailItem item{
            .icon = entry.icon,
            .id = ElementId(entry.id),
            .label = module_name(entry.kind),
            .on_click = {},
            .selected = entry.kind == current,
            .disabled = false,
            .color = std::nullopt,
        };
        // Without `select` the item keeps its empty handler. The handler copies the kind, so it
        // does not depend on the loop's entry.
        if (select)
            item.on_click = [select, kind = entry.kind](WindowHandle window, ui_kit::App&) {
                select(kind, window);
            };
        rail.items.push_back(std::move(item));
    }
    return rail;
}

std::string module_name(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::Mail:
        return tr("shell-module-mail");
    case ModuleKind::Calendar:
        return tr("shell-module-calendar");
    case ModuleKind::People:
        return tr("shell-module-people");
    case ModuleKind::Tasks:
        return tr("shell-module-tasks");
    }
    // Reached only by a value outside the enum; it gets Mail's name, so the rail label is not
    // empty.
    return tr("shell-module-mail");
}

QWidget* module_missing(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName("module-missing");
    auto* column = bare(new QVBoxLayout(box), 0);
    column->setContentsMargins(px(16), px(16), px(16), px(16));
    auto* text = new TextLine(14, 400, "muted.foreground", TextLine::Mode::Wrap, box);
    text->setObjectName("module-missing-text");
    text->set_text(qstring(tr("shell-module-missing")));
    column->addWidget(text);
    // The stretch takes the spare height and keeps the text at the top.
    column->addStretch(1);
    return box;
}

// ---- backstage -------------------------------------------------------------------------------

// The information column: the cards, else the account label rows, then "bs-sign-out". Each
// render updates the widgets there are and adds or removes only the difference.
class BackstagePage::Column final : public QWidget {
public:
    Column() {
        setObjectName("bs-account-info");
        setMaximumWidth(640);
        rows_ = bare(new QVBoxLayout(this), 12);
    }

    // Brings the column up to date in an order that matters: the cards come first because the
    // label rows are placed after however many cards remain. When there are cards, `labels` stays
    // empty and apply_labels() removes the rows of an earlier render.
    void apply(const BackstageInputs& in) {
        apply_cards(in.cards);
        std::vector<std::string> labels;
        if (in.cards.empty()) {
            for (const std::string& label : in.account_labels) {
                if (!blank(label))
                    labels.push_back(label);
            }
        }
        apply_labels(labels);
        // Replaced on every render; the button is connected once and reads this member when
        // clicked.
        on_sign_out_ = in.on_sign_out;
        apply_sign_out(in.can_sign_out);
    }

private:
    // Keeps cards_[i] at layout position i. Cards are matched by position and not by account, so
    // when the first of two goes away, the first widget takes over the second's content and the
    // last widget is dropped.
    void apply_cards(const std::vector<ostrel_ui::account_card::AccountCard>& cards) {
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (i < cards_.size()) {
                cards_[i]->apply(cards[i]);
            } else {
                auto* card = cards[i].render(this);
                // Inserted by index and not appended, because label rows or the sign-out box may
                // already follow.
                rows_->insertWidget(int(i), card);
                cards_.push_back(card);
            }
        }
        while (cards_.size() > cards.size()) {
            drop(cards_.back());
            cards_.pop_back();
        }
    }

    void apply_labels(const std::vector<std::string>& labels) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // The list grows by one row at a time, so i can equal the size here but not pass it.
            // The row then gets its label on the same path as an existing one.
            if (i == labels_.size()) {
                auto* row = new LabelRow(this);
                row->setObjectName(qstring(ElementId("account-label-row", i).str()));
                // Counted after the cards and put before the sign-out box. When a single card
                // gives way to two labels, cards_ is already empty and the rows go to positions 0
                // and 1, with the box still last.
                rows_->insertWidget(int(cards_.size() + i), row);
                labels_.push_back(row);
            }
            labels_[i]->set_label(labels[i]);
        }
        while (labels_.size() > labels.size()) {
            drop(labels_.back());
            labels_.pop_back();
        }
    }

    // Makes or removes the box only when `offered` changes. sign_out_box_ and sign_out_ are set
    // and cleared together, so that the label below is not set on a dropped button.
    void apply_sign_out(bool offered) {
        if (offered && !sign_out_box_) {
            sign_out_box_ = new QWidget(this);
            sign_out_box_->setObjectName("bs-sign-out-box");
            auto* line = bare(new QHBoxLayout(sign_out_box_), 0);
            auto* button = new kit::Button(sign_out_box_);
            button->setObjectName("bs-sign-out");
            button->set_icon(ostrel_ui::icons::path(AppIcon::Logout));
            // The ghost's own colours are made for the light page, not for the dark backstage.
            button->set_colors({"sidebar.foreground", "sidebar.accent.background"});
            QObject::connect(button, &QAbstractButton::clicked, this, [this, button] {
                // A copy: the sign-out renders the shell again and replaces the handler.
                if (auto fn = on_sign_out_)
                    fn(WindowHandle::of(button));
            });
            line->addWidget(button);
            line->addStretch(1);
            rows_->addWidget(sign_out_box_);
            sign_out_ = button;
        } else if (!offered && sign_out_box_) {
            drop(sign_out_box_);
            sign_out_box_ = nullptr;
            sign_out_ = nullptr;
        }
        // Set on each render, so that the button follows a change of language.
        if (sign_out_)
            sign_out_->set_label(ostrel_i18n::tr("shell-sign-out"));
    }

    QVBoxLayout* rows_;
    std::vector<ostrel_ui::account_card::AccountCardWidget*> cards_;
    std::vector<LabelRow*> labels_;
    // The box keeps the button at its own width at the left; it is null while no sign-out is
    // offered.
    QWidget* sign_out_box_ = nullptr;
    kit::Button* sign_out_ = nullptr;
    std::function<void(const WindowHandle&)> on_sign_out_;
};

// The heading and column belong to their Qt parent once they have one, and that parent deletes
// them. Only widgets that were not placed, or were taken out again, are deleted here; deleting the
// others as well would take them from a page still in use. A widget already deleted has left its
// QPointer null.
BackstagePage::~BackstagePage() {
    for (const QPointer<QWidget>& widget : {heading_, column_}) {
        if (widget && !widget->parent())
            delete widget.data();
    }
}

ostrel_ui::backstage::Backstage BackstagePage::backstage(BackstageInputs in) {
    using ostrel_ui::nav_rail::NavRailItem;
    ostrel_ui::backstage::Backstage backstage;
    backstage.back_label(tr("shell-backstage-back")).on_back(window_handler(in.on_back));
    backstage.item(NavRailItem{.icon = AppIcon::Info,
                               .id = ElementId("bs-info"),
                               .label = tr("shell-backstage-info"),
                               .on_click = {},
                               .selected = true,
                               .disabled = false,
                               .color = std::nullopt});
    // No pages of their own yet: shown, but without a handler and disabled.
    backstage.item(NavRailItem{.icon = AppIcon::FolderOpen,
                               .id = ElementId("bs-open"),
                               .label = tr("shell-backstage-open"),
                               .on_click = {},
                               .selected = false,
                               .disabled = true,
                               .color = std::nullopt});
    backstage.item(NavRailItem{.icon = AppIcon::Printer,
                               .id = ElementId("bs-print"),
                               .label = tr("shell-backstage-print"),
                               .on_click = {},
                               .selected = false,
                               .disabled = true,
                               .color = std::nullopt});
    // Without settings the item stays visible but is disabled and gets no handler, like the two
    // above.
    backstage.footer_item(NavRailItem{
        .icon = AppIcon::Settings,
        .id = ElementId("bs-options"),
        .label = tr("shell-backstage-options"),
        .on_click = in.has_settings ? window_handler(in.on_options) : nullptr,
        .selected = false,
        .disabled = !in.has_settings,
        .color = std::nullopt,
    });

    // The heading and column are made on first use and again if Qt deleted them along with a
    // former page; otherwise the same widgets go into each new Backstage. The casts rely on
    // heading_ and column_ holding nothing but what is created here.
    if (!heading_)
        heading_ = backstage_heading();
    static_cast<TextLine*>(heading_.data())->set_text(qstring(tr("shell-backstage-account-info")));
    if (!column_)
        column_ = new Column;
    static_cast<Column*>(column_.data())->apply(in);

    // The order on the page: heading, account column, then the caller's entries. The entries are
    // moved out of `in`, so this comes after its last other use.
    backstage.child(heading_.data()).child(column_.data()).children(std::move(in.entries));
    return backstage;
}

// Picks the text the initials are made from. "Team <box>" has its bracket at 5 and gives the five
// characters "Team ", with the space. "<box>" has nothing before the bracket, so characters 1 to 3
// give "box". A label without a bracket comes back whole.
QString avatar_name(const std::string& label) {
    const QString text = qstring(label);
    const qsizetype open = text.indexOf(u'<');
    if (open < 0)
        return text;
    if (!text.left(open).trimmed().isEmpty())
        return text.left(open);
    // "<address>": the address, so that the bracket is no initial.
    const qsizetype close = text.indexOf(u'>', open + 1);
    // A missing closing bracket gives -1, and mid() then takes the rest: "<box" also gives "box".
    return text.mid(open + 1, close < 0 ? -1 : close - open - 1);
}

QWidget* portal_section(const std::string& address, std::function<void(const std::string&)> open,
                        QWidget* parent) {
    // Made without a parent; adding it to the layout below makes `action` its parent.
    auto* button = new kit::Button;
    button->setObjectName("bs-portal-action");
    button->set_variant(kit::ButtonVariant::Primary);
    button->set_icon(ostrel_ui::icons::path(AppIcon::ExternalLink));
    button->set_label(tr("shell-portal-action"));
    // The address as it is now; a later one shows when the backstage is built again.
    QObject::connect(button, &QAbstractButton::clicked, button, [open = std::move(open), address] {
        if (open)
            open(address);
    });
    auto* action = new QWidget;
    action->setObjectName("bs-portal-actions");
    auto* line = bare(new QHBoxLayout(action), 0);
    line->setContentsMargins(0, px(8), 0, 0);
    line->addWidget(button);
    line->addStretch(1);
    ostrel_ui::backstage::BackstageSection section{
        .icon = AppIcon::ShieldCheck,
        .id = ElementId("bs-portal"),
        .title = tr("shell-portal-title"),
        .description = {},
        .note = tr("shell-portal-note"),
        .children = {action},
        .on_click = {},
        .has_menu = false,
    };
    return section.render(parent);
}

// ---- status bar ------------------------------------------------------------------------------

std::optional<std::string> last_sync_text(const link_status::LinkView& view,
                                          const options::SettingsStore* settings) {
    // Without settings there are no formats to write the time in, and before the first sync there
    // is no time; the caller gets nothing in both cases.
    if (!settings || !view.last_sync)
        return std::nullopt;
    const std::int64_t at = *view.last_sync;
    // Both ends are still accepted; a time outside them is left out instead of being passed to the
    // formatter.
    if (at < kEarliestSync || at > kLatestSync)
        return std::nullopt;
    const auto formats = ostrel_i18n::Formats::for_settings(
        settings_follow::apply_week_prefs(settings->system_formats, settings->settings));
    return formats->format_timestamp(at, 0);
}

// Joins the look of the state with its texts. The time of the last sync goes into the tooltip
// alone, so a missing one does not change the label.
Indicator indicator(const link_status::LinkView& view,
                    const std::optional<std::string>& last_sync) {
    const StateLook look = state_look(view.state);
    return Indicator{
        .label = link_status::label_text(view),
        .tooltip = link_status::tooltip_text(view, last_sync),
        .icon = look.icon,
        .icon_color = look.color,
    };
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName("status-bar");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = bare(new QHBoxLayout(this), 0);
    // The top pixel is the border's.
    row->setContentsMargins(px(12), 1, px(12), 0);
    // Pushes the button to the right end of the bar.
    row->addStretch(1);
    button_ = new kit::Button(this);
    button_->setObjectName("link-status");
    button_->set_variant(kit::ButtonVariant::Ghost);
    button_->set_size(kit::ButtonSize::Small);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        // A copy: the click may render the bar again and replace the handler.
        if (auto fn = on_click_)
            fn();
    });
    // The icon's colour was resolved when it was set, so it is fetched again by name when the
    // theme changes. The name is empty until the first apply(), and then there is nothing to
    // refresh. update() redraws the border in the new colour.
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] {
        if (!icon_color_.empty())
            button_->set_icon_color(theme_rgba(icon_color_));
        update();
    });
}

void StatusBar::apply(const Indicator& indicator, std::function<void()> on_click) {
    button_->set_icon(ostrel_ui::icons::path(indicator.icon));
    // Kept by name for the theme observer, which needs to resolve it again.
    icon_color_ = indicator.icon_color;
    button_->set_icon_color(theme_rgba(icon_color_));
    button_->set_label(indicator.label);
    button_->set_tooltip(indicator.tooltip);
    // The click connection made in the constructor reads this member, so a new handler needs no
    // new connection.
    on_click_ = std::move(on_click);
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One pixel along the top, in the space the layout's top margin leaves free.
    painter.fillRect(QRect(0, 0, width(), 1), kit::theme_color("border"));
}

// ---- test mode -------------------------------------------------------------------------------

class TestModeBar::Parts final : public QObject {
public:
    // Lays out the fixed parts in the order icon, title, note, stretch, which gives them the
    // layout indexes 0 to 3. The sink button, when there is one, follows at 4.
    explicit Parts(TestModeBar* bar) : QObject(bar), bar_(bar) {
        row = bare(new QHBoxLayout(bar), px(12));
        row->setContentsMargins(px(16), px(4), px(16), px(4));
        icon = new kit::Icon(bar);
        icon->setObjectName("test-mode-icon");
        icon->set_path(ostrel_ui::icons::path(AppIcon::Warning));
        icon->set_icon_size(kit::Metrics::scaled(16));
        icon->set_color_name("warning.foreground");
        row->addWidget(icon, 0, Qt::AlignVCenter);
        title = new TextLine(14, 600, "warning.foreground", TextLine::Mode::Whole, bar);
        title->setObjectName("test-mode-text");
        row->addWidget(title, 0, Qt::AlignVCenter);
        note = new TextLine(14, 400, "warning.foreground", TextLine::Mode::Elide, bar);
        note->setObjectName("test-mode-note");
        // Ignored lets the layout shrink the note below the width of its text, so a long note is
        // elided and does not force the window wider.
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(note, 1, Qt::AlignVCenter);
        // Takes the room the note leaves when there is none.
        row->addStretch(0);
    }

    void apply(const std::optional<std::string>& text, bool has_sink) {
        title->set_text(qstring(ostrel_i18n::tr("shell-test-mode")));
        note->setVisible(text.has_value());
        note->set_text(qstring(text.value_or(std::string())));
        // With a note the note takes the free width and the spacer gets 0. Without one the spacer
        // gets 1 and takes over, so the icon and title stay at the left and the sink button at the
        // right.
        row->setStretch(kSpacer, text ? 0 : 1);
        if (has_sink && !sink) {
            sink = new kit::Button(bar_);
            sink->setObjectName("test-mode-sink");
            sink->set_size(kit::ButtonSize::Small);
            sink->set_colors({"warning.foreground", "secondary.background"});
            connect(sink, &QAbstractButton::clicked, bar_, [bar = bar_] {
                // Reads the bar's handler at the time of the click, so apply() can replace it
                // without connecting again. The local copy stays valid if the handler itself
                // causes another apply().
                if (auto fn = bar->on_sink_)
                    fn();
            });
            row->addWidget(sink, 0, Qt::AlignVCenter);
            // The bar may already be on screen, and a child added to a visible widget is not shown
            // at once by itself.
            sink->show();
        } else if (!has_sink && sink) {
            // Cleared after the drop, so that the label below is not set on it and a later apply()
            // makes a new button.
            drop(sink);
            sink = nullptr;
        }
        if (sink)
            sink->set_label(ostrel_i18n::tr("shell-test-mode-sink"));
    }

    // The layout index of the stretch added last in the constructor. A part inserted before it
    // moves the index, and setStretch() would then act on the wrong item.
    static constexpr int kSpacer = 3;

    QHBoxLayout* row;
    kit::Icon* icon;
    TextLine* title;
    TextLine* note;
    // Null while there is no sink; apply() makes and drops it.
    kit::Button* sink = nullptr;

private:
    TestModeBar* bar_;
};

TestModeBar::TestModeBar(QWidget* parent) : QWidget(parent) {
    setObjectName("test-mode-bar");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    parts_ = new Parts(this);
    // The background is looked up while painting, so a repaint is enough to follow the theme.
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    // Gives the title its text and hides the note, so that the bar is complete before the first
    // call from outside. It needs parts_, made above.
    apply(std::nullopt, false, {});
}

void TestModeBar::apply(const std::optional<std::string>& note, bool has_sink,
                        std::function<void()> on_sink) {
    on_sink_ = std::move(on_sink);
    parts_->apply(note, has_sink);
}

void TestModeBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kit::theme_color("warning.background"));
}

// ---- sign-in page ----------------------------------------------------------------------------

ostrel_ui::welcome_page::WelcomePage
sign_in_page(QWidget* panel, bool has_settings, std::function<void(const WindowHandle&)> on_options,
             std::function<void(const WindowHandle&)> on_about) {
    ostrel_ui::welcome_page::WelcomePage page;
    // A new logo for each page, made without a parent and handed over with the page.
    page.header = {new Logo};
    if (panel)
        page.content = {panel};
    // Without settings the link is left out, unlike the backstage's Options item, which stays and
    // is disabled. About is added in either case and comes last.
    if (has_settings)
        page.links.push_back({ElementId("signin-options"), tr("shell-backstage-options"),
                              AppIcon::Settings, window_handler(on_options)});
    page.links.push_back({ElementId("signin-about"), tr("shell-help-about"), AppIcon::Info,
                          window_handler(on_about)});
    return page;
}

} // namespace ostrel::shell::chrome
