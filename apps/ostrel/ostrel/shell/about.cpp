/*
 * Builds the about dialog from an AboutInfo and shows it in the caller's window. data_rows gathers
 * the values of this run, and show_about lays them out as label and value rows above a footer with
 * two buttons. The texts are drawn by a small widget that measures and paints through the same
 * layout routine, so the height it reports fits what it draws. The footer's object name is also
 * how an existing about dialog is found again.
 */
#include "ostrel/shell/about.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <ostrel/main/build_info.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/shell/options/settings.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <system_error>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel::shell {
namespace about {
namespace {

namespace kit = ui_kit::widgets;
using kit::Metrics;
using ostrel_ui::detail::qstring;

constexpr double kLabelColumn = 150; // px: the column keeps its width whatever the rem
constexpr double kTextRem = 0.875;
constexpr const char* kMuted = "muted.foreground";
constexpr const char* kInk = "popover.foreground";
// Names the footer and marks its dialog: show_about recognises the about dialog by this name, so
// both uses must stay the same.
constexpr const char* kFooterId = "about-footer";

// A text wrapped at its spaces, and inside a word that does not fit (a long path), painted in a
// theme colour read when it paints; `end_gap` keeps the end of each line free.
class WrappedText final : public QWidget {
public:
    WrappedText(const QString& text, const char* color, double end_gap, QWidget* parent)
        : QWidget(parent), text_(text), color_(color), end_gap_(end_gap) {
        // A static initialiser runs once, so the factory is registered with the first text and not
        // again for each further one.
        static const bool factory = (QAccessible::installFactory(accessible), true);
        (void)factory;
        // The text is only painted, so assistive technology learns it from the accessible name.
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Wrapping makes the height depend on the width; the flag tells the layout to ask
        // heightForWidth.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        QTextLayout layout(text_, text_font());
        // Rounded up, since a fraction cut off would clip the last line.
        return int(std::ceil(lay_out(layout, width)));
    }
    QSize sizeHint() const override {
        QFontMetricsF metrics(text_font());
        // The preferred width holds the whole text on one line with the end gap beside it.
        int width = int(std::ceil(metrics.horizontalAdvance(text_) + end_gap_));
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override {
        // The narrowest width leaves one pixel for text after the gap: a gap of 12 gives a width
        // of 13.
        return {int(std::ceil(end_gap_)) + 1, heightForWidth(int(std::ceil(end_gap_)) + 1)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(kit::theme_color(color_));
        // The layout is built anew for each paint, so a changed width, font or direction needs no
        // cached lines to be dropped.
        QTextLayout layout(text_, text_font());
        lay_out(layout, width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The lines start at 0 and are narrower than the widget by the gap. From right to left the
        // line end is on the left, so they are shifted: at width 150 and gap 12 the lines are 138
        // wide and are drawn from 12 to 150.
        layout.draw(&painter, QPointF(rtl ? end_gap_ : 0, 0));
    }

private:
    static QAccessibleInterface* accessible(const QString&, QObject* object) {
        if (auto* text = dynamic_cast<WrappedText*>(object))
            return new QAccessibleWidget(text, QAccessible::StaticText);
        // Qt offers objects of other classes to this factory too; null lets it go on to the next
        // factory.
        return nullptr;
    }

    // Used for measuring and for painting alike; two different fonts would make the reported
    // height wrong.
    QFont text_font() const { return ostrel_ui::detail::sized(font(), kTextRem); }

    // The lines at `width`; their height.
    double lay_out(QTextLayout& layout, int width) const {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // AlignAbsolute stops Qt from swapping left and right by text direction, since the side is
        // already chosen here.
        QTextOption option(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        // Keeps the line width positive when the widget is narrower than its gap: width 5 with gap
        // 12 gives 1, not -7.
        const double room = std::max(1.0, width - end_gap_);
        double y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width comes first because it decides which text falls on the line, and the
            // height is known only after that.
            line.setLineWidth(room);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }

    QString text_;
    // Only the pointer is kept, so the name must outlive the widget; the callers here pass
    // constants.
    const char* color_;
    double end_gap_;
};

struct Row {
    std::string label;
    std::string value;
};

std::vector<Row> rows_of(const AboutInfo& info) {
    std::vector<Row> rows = {
        {ostrel_i18n::tr("shell-about-version"), info.version},
        {ostrel_i18n::tr("shell-about-commit"), info.commit},
        {ostrel_i18n::tr("shell-about-built"), info.built},
        {ostrel_i18n::tr("shell-about-data"), info.data},
    };
    // A place without a path still gets its row, with a placeholder text as the value.
    for (const DataRow& row : info.rows)
        rows.push_back(
            {row.label, row.path ? row.path->string() : ostrel_i18n::tr("shell-about-no-path")});
    return rows;
}

// One row: the label in the muted colour in its column, then the value.
void about_row(QWidget* parent, QGridLayout* grid, int index, const std::string& label,
               const std::string& value) {
    // The label carries the space between the columns as its end gap, because the grid's
    // horizontal spacing is 0.
    auto* name = new WrappedText(qstring(label), kMuted, Metrics::scaled(12), parent);
    name->setObjectName(QString::fromStdString(ui_kit::ElementId("about-label", index).str()));
    name->setFixedWidth(int(kLabelColumn));
    auto* shown = new WrappedText(qstring(value), kInk, 0, parent);
    shown->setObjectName(QString::fromStdString(ui_kit::ElementId("about-value", index).str()));
    grid->addWidget(name, index, 0);
    grid->addWidget(shown, index, 1);
}

// Returns a widget without a parent, which show_about passes to the dialog.
QWidget* content(const AboutInfo& info, const std::optional<std::string>& running_on) {
    auto* widget = new QWidget;
    widget->setObjectName("about-rows");
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Metrics::scaled(12)));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(int(Metrics::scaled(6)));
    column->addLayout(grid);
    const std::vector<Row> rows = rows_of(info);
    for (std::size_t i = 0; i < rows.size(); ++i)
        about_row(widget, grid, int(i), rows[i].label, rows[i].value);
    if (running_on) {
        auto* line = new WrappedText(qstring(*running_on), kMuted, 0, widget);
        line->setObjectName("about-running-on");
        column->addWidget(line);
    }
    return widget;
}

// Opens nothing when the folder cannot be made: there would be nothing to show.
void open_log_folder(const std::filesystem::path& dir, DesktopOpener& opener) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
    // If the absolute path cannot be determined, the path is used as given.
    if (ec)
        absolute = dir;
    // The folder may not exist yet, so it is made before the desktop is asked to open it.
    if (!main::make_private_dirs(absolute.c_str())) {
        main::log(main::LogLevel::Warn, "Protokollordner konnte nicht angelegt werden: {}",
                  absolute.string());
        return;
    }
    opener.open_path(absolute);
}

QWidget* footer(const AboutInfo& info, std::shared_ptr<DesktopOpener> opener) {
    auto* widget = new QWidget;
    widget->setObjectName(kFooterId);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Metrics::scaled(8)));
    auto* logs = new kit::Button(widget);
    logs->setObjectName("about-open-logs");
    logs->set_icon(ostrel_ui::icons::path(ostrel_ui::icons::AppIcon::Folder));
    logs->set_label(ostrel_i18n::tr("shell-about-open-logs"));
    // The button stays visible but disabled when there is no log folder or no opener.
    logs->setEnabled(info.log_dir.has_value() && opener);
    QObject::connect(logs, &QAbstractButton::clicked, widget,
                     [dir = info.log_dir, opener = std::move(opener)] {
                         if (dir && opener)
                             open_log_folder(*dir, *opener);
                     });
    auto* close = new kit::Button(widget);
    close->setObjectName("about-close");
    close->set_variant(kit::ButtonVariant::Primary);
    close->set_label(ostrel_i18n::tr("shell-about-close"));
    QObject::connect(close, &QAbstractButton::clicked, widget, [close] { close_dialog(close); });
    row->addWidget(logs);
    row->addStretch(1);
    row->addWidget(close);
    return widget;
}

std::optional<std::filesystem::path> program_path() {
    std::error_code ec;
    // On Linux this link names the running executable. If it cannot be read, the result is none
    // and the row shows the placeholder.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty())
        return std::nullopt;
    return path;
}

} // namespace

std::shared_ptr<const AboutInfo> data_rows() {
    const main::BuildInfo& build = main::build_info();
    auto info = std::make_shared<AboutInfo>();
    info->version = std::string(build.version);
    info->commit = std::string(build.commit);
    info->built = std::string(build.date);
    info->data = ostrel_i18n::tr("shell-about-data-server");
    // Set before the rows, so that the log row and the button use the same folder.
    info->log_dir = main::log_dir();
    info->rows = {
        {ostrel_i18n::tr("shell-about-program"), program_path()},
        {ostrel_i18n::tr("shell-about-settings"), options::settings_path()},
        {ostrel_i18n::tr("shell-about-ui-state"), ui_memory::ui_state_path()},
        {ostrel_i18n::tr("shell-about-cache"), main::cache_dir()},
        {ostrel_i18n::tr("shell-about-logs"), info->log_dir},
    };
    return info;
}

kit::Dialog* show_about(QWidget* from, std::shared_ptr<const AboutInfo> info,
                        std::optional<std::string> running_on,
                        std::shared_ptr<DesktopOpener> opener) {
    kit::Root* root = from ? kit::Root::of(from) : nullptr;
    // Returns null when there is no widget, no window root above it or no data, so callers must
    // expect a null dialog.
    if (!root || !info)
        return nullptr;
    // One about dialog per window, filled anew in the current language each time it opens.
    kit::Dialog* dialog = nullptr;
    for (auto* candidate : root->findChildren<kit::Dialog*>(Qt::FindDirectChildrenOnly))
        if (candidate->footer() && candidate->footer()->objectName() == kFooterId)
            dialog = candidate;
    if (!dialog)
        dialog = new kit::Dialog(*root);
    dialog->set_title(ostrel_i18n::tr_args("shell-help-about-text", {{"version", info->version}}));
    dialog->set_content(content(*info, running_on));
    // This also gives a newly made dialog the name by which the next call finds it.
    dialog->set_footer(footer(*info, std::move(opener)));
    dialog->open();
    return dialog;
}

} // namespace about

void close_dialog(QWidget* from) {
    if (auto* dialog = ui_kit::widgets::Dialog::open_in(from))
        dialog->cancel();
}

} // namespace ostrel::shell
