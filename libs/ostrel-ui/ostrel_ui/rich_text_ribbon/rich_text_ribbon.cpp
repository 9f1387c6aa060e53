#include "ostrel_ui/rich_text_ribbon/rich_text_ribbon.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <fmt/format.h>
#include <ostrel_ui/rich_text_ribbon/command_states.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::rich_text_ribbon {

namespace w = ui_kit::widgets;

namespace {

constexpr double kSwatch = 16; // px, not scaled

std::vector<std::string> installed_families() {
    std::vector<std::string> names;
    const QStringList families = QFontDatabase::families();
    names.reserve(std::size_t(families.size()));
    for (const QString& family : families)
        names.push_back(family.toStdString());
    return names;
}

// The menu's own direction when painting on it; a painter on an image says it itself.
bool right_to_left(const QPainter& painter) {
    if (const auto* widget = dynamic_cast<const QWidget*>(painter.device()))
        return widget->layoutDirection() == Qt::RightToLeft;
    return painter.layoutDirection() == Qt::RightToLeft;
}

// Absolute, so that a painter that mirrors on its own does not mirror again.
Qt::Alignment start_aligned(bool rtl) {
    return (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
}

double label_width(const QFont& font, const std::string& label) {
    return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(label));
}

// Runs after the menu has closed; the handle keeps the editor alive until then.
std::function<void()> choose(EditorHandle editor, QWidget* window,
                             std::function<void(EditorPort&)> change) {
    return [editor = std::move(editor), window = QPointer<QWidget>(window),
            change = std::move(change)] {
        change(*editor);
        editor->focus(window.data());
    };
}

} // namespace

QRectF color_swatch_rect(const QRectF& content, bool right_to_left) {
    double top = content.top() + (content.height() - kSwatch) / 2;
    double left = right_to_left ? content.right() - kSwatch : content.left();
    return {left, top, kSwatch, kSwatch};
}

QFont font_entry_font(const QFont& menu_font, const FontEntry& entry) {
    QFont font = menu_font;
    if (entry.family)
        font.setFamilies({QString::fromStdString(*entry.family)});
    return font;
}

w::MenuBuilder font_menu(EditorHandle editor, std::vector<std::string> font_list,
                         std::optional<std::string> caret_family, std::string default_text) {
    return [editor = std::move(editor), font_list = std::move(font_list),
            caret_family = std::move(caret_family),
            default_text = std::move(default_text)](w::Menu& menu) {
        auto entries = font_entries(font_list, installed_families(), caret_family, default_text);
        bool first = true;
        for (FontEntry& entry : entries) {
            QFont font = font_entry_font(QFont(), entry);
            w::MenuItem item(entry.label,
                             choose(editor, menu.window(), [family = entry.family](EditorPort& e) {
                                 e.set_font_family(family);
                             }));
            item.with_checked(entry.checked);
            item.with_paint(
                label_width(font, entry.label),
                [entry](QPainter& painter, const QRectF& content, const w::MenuItemLook& look) {
                    painter.setFont(font_entry_font(look.font, entry));
                    painter.setPen(look.text);
                    painter.drawText(content, start_aligned(right_to_left(painter)),
                                     QString::fromStdString(entry.label));
                });
            menu.item(std::move(item));
            if (first)
                menu.separator();
            first = false;
        }
    };
}

w::MenuBuilder color_menu(EditorHandle editor, std::vector<ColorChoice> table,
                          std::optional<std::uint32_t> caret_color, std::string none_text,
                          ColorOperation operation) {
    return [editor = std::move(editor), table = std::move(table), caret_color,
            none_text = std::move(none_text), operation](w::Menu& menu) {
        bool first = true;
        for (const ColorEntry& entry : color_entries(table, caret_color, none_text)) {
            std::optional<std::uint32_t> value;
            if (entry.kind == ColorEntry::Kind::Color)
                value = entry.rgb;
            w::MenuItem item(entry.label,
                             choose(editor, menu.window(),
                                    [operation, value](EditorPort& e) { (e.*operation)(value); }));
            item.with_checked(entry.checked);
            double gap = w::Metrics::px(0.5);
            double width = kSwatch + gap + label_width(QFont(), entry.label);
            item.with_paint(width, [entry, gap](QPainter& painter, const QRectF& content,
                                                const w::MenuItemLook& look) {
                bool rtl = right_to_left(painter);
                QRectF swatch = color_swatch_rect(content, rtl);
                const ui_kit::Theme& theme = ui_kit::App::current().theme();
                double radius = w::Metrics::px(0.25);
                painter.setPen(QPen(w::qcolor(theme.color("border")), 1));
                if (entry.kind == ColorEntry::Kind::Color)
                    painter.setBrush(QColor::fromRgb(QRgb(0xFF000000u | entry.rgb)));
                else
                    painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
                QRectF text = rtl ? content.adjusted(0, 0, -(kSwatch + gap), 0)
                                  : content.adjusted(kSwatch + gap, 0, 0, 0);
                painter.setFont(look.font);
                painter.setPen(look.text);
                painter.drawText(text, start_aligned(rtl), QString::fromStdString(entry.label));
            });
            menu.item(std::move(item));
            if (first)
                menu.separator();
            first = false;
        }
    };
}

std::vector<ribbon::RibbonGroup> rich_text_commands(std::string_view prefix,
                                                    const EditorHandle& editor,
                                                    const RichTextRibbonTexts& texts) {
    const FormatTexts format = default_format_texts();
    const rte_model::doc::RunStyle style = editor->current_style();
    std::vector<ribbon::RibbonGroup> groups;
    for (const auto& states : format_commands(*editor, texts, format)) {
        ribbon::RibbonGroup& group = groups.emplace_back();
        for (const FormatCommand& state : states) {
            ribbon::RibbonCommand command(
                ui_kit::ElementId(fmt::format("{}-{}", prefix, state.name)), state.icon,
                state.label);
            command.with_tooltip(state.tooltip)
                .with_icon_only()
                .with_selected(state.selected)
                .with_disabled(state.disabled);
            switch (state.action) {
            case FormatAction::Font:
                command.with_menu(
                    font_menu(editor, format.font_list, style.font_family, format.default_font));
                break;
            case FormatAction::TextColor:
                command.with_menu(color_menu(editor, format.text_colors, style.color,
                                             format.automatic, &EditorPort::set_text_color));
                break;
            case FormatAction::Highlight:
                command.with_menu(color_menu(editor, format.highlight_colors, style.highlight,
                                             format.no_highlight, &EditorPort::set_highlight));
                break;
            default:
                command.with_on_click([editor, action = state.action](QWidget* window) {
                    run_format_action(action, *editor, window);
                });
                break;
            }
            group.push_back(std::move(command));
        }
    }
    return groups;
}

} // namespace ostrel_ui::rich_text_ribbon
