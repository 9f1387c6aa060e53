/*
 * Turns the computed menu data into menu items with painted swatches and click handlers. Check
 * marks and the disabled state show the selection as it was when the data was computed, while a
 * click asks the handle for the target of that moment. The handlers copy what they need, so the
 * data may go away once the menu is built.
 */
#include "ostrel_mail_ui/category_menu.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_mail_ui::categories {
namespace {

namespace w = ui_kit::widgets;

double dot_size() {
    return w::Metrics::px(0.625);
}
double gap() {
    return w::Metrics::px(0.5);
}

// A round swatch at the start edge and the label beside it.
w::MenuItem& with_swatch(w::MenuItem& item, std::optional<std::uint8_t> colour) {
    const QString label = QString::fromStdString(item.label);
    // Dot, gap and label make up the width passed along with the painter, and the callback divides
    // its rectangle in the same way.
    const double width = dot_size() + gap() + QFontMetricsF(QFont()).horizontalAdvance(label);
    return item.with_paint(width, [colour, label](QPainter& painter, const QRectF& content,
                                                  const w::MenuItemLook& look) {
        const bool rtl = look.right_to_left;
        const double size = dot_size();
        const double top = content.top() + (content.height() - size) / 2;
        // For content from 100 to 200 and a dot of 10, the dot starts at 100, or at 190 when
        // reading right to left.
        const double left = rtl ? content.right() - size : content.left();
        // Saving and restoring keeps the antialiasing hint and the swatch's brush from leaking
        // into what is painted afterwards.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(swatch_color(colour));
        painter.drawEllipse(QRectF(left, top, size, size));
        painter.restore();
        // With a dot of 10 and a gap of 8 in the same content, the label gets 118 to 200, or 100
        // to 182 from right to left.
        const QRectF text = rtl ? content.adjusted(0, 0, -(size + gap()), 0)
                                : content.adjusted(size + gap(), 0, 0, 0);
        painter.setFont(look.font);
        painter.setPen(look.text);
        // Absolute, so that a painter that mirrors on its own does not mirror again.
        painter.drawText(
            text, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
            label);
    });
}

// The handler of an entry: the command on the current selection, then the list's reload.
template <class Command>
std::function<void()> choose(const CategoryMenuHandle& handle, Command command) {
    return [target = handle.target, command = std::move(command)] {
        if (!target)
            return;
        // The local target holds the store by shared_ptr and owns the ids, so both stay alive
        // until the command returns. The reload comes last so that the list is read after the
        // change.
        std::optional<CategoryMenuHandle::Target> now = target();
        if (!now || !now->source)
            return;
        command(*now->source, Ids(now->selected));
        if (now->reload)
            now->reload();
    };
}

} // namespace

QColor swatch_color(std::optional<std::uint8_t> index) {
    const Hsla c = swatch(index);
    return QColor::fromHslF(float(c.h), float(c.s), float(c.l), float(c.a));
}

void category_menu(const CategoryMenuData& data, w::Menu& menu) {
    for (std::size_t i = 0; i < data.categories.size(); ++i) {
        const Category& c = data.categories[i];
        // The handler takes its own copy of the category list, so the toggle resolves texts
        // against the same list the menu was built from.
        w::MenuItem item(c.name, choose(data.handle, [categories = data.categories, id = c.id](
                                                         const MailStore& source, Ids selected) {
                             toggle_category(source, categories, selected, id);
                         }));
        // Entries beyond the end of the checked list stay unchecked instead of reading past it.
        item.with_checked(i < data.checked.size() && data.checked[i]);
        menu.item(std::move(with_swatch(item, c.colour)));
    }
    for (const OtherCategory& other : data.others) {
        w::MenuItem item(
            other.text,
            choose(data.handle, [text = other.text](const MailStore& source, Ids selected) {
                remove_other_category(source, selected, text);
            }));
        item.with_checked(other.checked);
        menu.item(std::move(with_swatch(item, std::nullopt)));
    }
    // The separator appears only when there are entries above it to divide from the clear command.
    if (!data.categories.empty() || !data.others.empty())
        menu.separator();
    menu.item(
        w::MenuItem(ostrel_i18n::tr("mail-categories-clear"),
                    choose(data.handle, [](const MailStore& source,
                                           Ids selected) { clear_categories(source, selected); }))
            .with_disabled(!data.any));
}

} // namespace ostrel_mail_ui::categories
