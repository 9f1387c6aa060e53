#include "ostrel_ui/ribbon/ribbon.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <algorithm>
#include <cmath>
#include <compare>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_ui::ribbon {
namespace {

// Keeps a ribbon's width state for the life of the window it is a child of.
class WidthHolder final : public QObject {
public:
    WidthHolder(QObject* window, const QString& name, ui_kit::Handle<MeasuredWidth> state)
        : QObject(window), state(std::move(state)) {
        setObjectName(name);
    }
    ui_kit::Handle<MeasuredWidth> state;
};

} // namespace

RibbonCommand::RibbonCommand(ui_kit::ElementId id, icons::AppIcon icon, std::string label)
    : icon(icon), id(std::move(id)), label(std::move(label)) {}

RibbonCommand& RibbonCommand::with_tooltip(std::string text) {
    tooltip = std::move(text);
    return *this;
}

RibbonCommand& RibbonCommand::with_on_click(ClickHandler handler) {
    on_click = std::move(handler);
    return *this;
}

RibbonCommand& RibbonCommand::with_menu(MenuBuilder builder) {
    menu = std::move(builder);
    return *this;
}

RibbonCommand& RibbonCommand::with_icon_color(ui_kit::Rgba color) {
    icon_color = color;
    return *this;
}

RibbonCommand& RibbonCommand::with_dropdown(bool on) {
    dropdown = on;
    return *this;
}

RibbonCommand& RibbonCommand::with_selected(bool on) {
    selected = on;
    toggle = true;
    return *this;
}

RibbonCommand& RibbonCommand::with_icon_only(bool on) {
    icon_only = on;
    return *this;
}

RibbonCommand& RibbonCommand::with_disabled(bool on) {
    disabled = on;
    return *this;
}

std::optional<std::string> RibbonCommand::hover_text() const {
    if (tooltip)
        return tooltip;
    if (icon_only)
        return label;
    return std::nullopt;
}

Ribbon::Ribbon(ui_kit::ElementId id) : id(std::move(id)) {}

Ribbon& Ribbon::with_tabs(std::vector<std::string> labels) {
    tabs = std::move(labels);
    return *this;
}

Ribbon& Ribbon::group(RibbonGroup commands) {
    groups.push_back(std::move(commands));
    return *this;
}

Ribbon& Ribbon::with_groups(std::vector<RibbonGroup> more) {
    for (auto& g : more)
        groups.push_back(std::move(g));
    return *this;
}

Ribbon& Ribbon::with_more_label(std::string text) {
    more_label = std::move(text);
    return *this;
}

Ribbon& Ribbon::with_selected_tab(std::size_t index) {
    selected_tab = index;
    return *this;
}

Ribbon& Ribbon::with_on_tab(TabHandler handler) {
    on_tab = std::move(handler);
    return *this;
}

Ribbon& Ribbon::with_compact(bool on) {
    compact = on;
    return *this;
}

Ribbon& Ribbon::with_kept_groups(std::vector<std::size_t> groups) {
    kept_groups = std::move(groups);
    return *this;
}

void overflow_menu(ui_kit::widgets::Menu& menu,
                   std::span<const std::shared_ptr<const OverflowEntry>> entries,
                   const MenuBuilder& extra) {
    bool first = true;
    for (const auto& entry : entries) {
        if (!first && entry->starts_group)
            menu.separator();
        first = false;
        if (entry->menu) {
            menu.submenu(entry->label, entry->menu, entry->disabled);
            continue;
        }
        ui_kit::widgets::MenuItem item(entry->label);
        item.with_icon(icons::path(entry->icon)).with_disabled(entry->disabled);
        if (entry->on_click)
            item.on_choose = [on_click = entry->on_click,
                              window = QPointer<QWidget>(menu.window())] {
                on_click(window.data());
            };
        menu.item(std::move(item));
    }
    if (extra) {
        if (menu.item_count() > 0)
            menu.separator();
        extra(menu);
    }
}

ui_kit::Handle<MeasuredWidth> measured_width(QWidget* window, const ui_kit::ElementId& id) {
    QString name = QString::fromStdString(id.str() + "-width");
    if (auto* holder = window->findChild<WidthHolder*>(name, Qt::FindDirectChildrenOnly))
        return holder->state;
    auto state = ui_kit::App::current().make<MeasuredWidth>();
    new WidthHolder(window, name, state);
    return state;
}

bool store_width(ui_kit::Handle<MeasuredWidth>& state, float width) {
    return state.update([&](MeasuredWidth& measured, auto& ctx) {
        // Compared as floats: NaN differs from everything, itself included.
        if (measured.width && *measured.width == width)
            return false;
        measured.width = width;
        ctx.notify();
        return true;
    });
}

namespace fit {

std::optional<float> space_for(std::optional<float> width) {
    if (!width)
        return std::nullopt;
    float space = *width - kBarPadding;
    space = space - kOverflowButton;
    return space;
}

float command_width(const Measure& m) {
    float w = m.caret ? kCaret : 0.0f;
    w += m.icon_only ? kIconOnly : m.label_width + kBesideLabel;
    return w + kGap;
}

Fit fit(std::span<const std::vector<float>> groups, std::optional<float> space) {
    Fit out;
    std::size_t total = 0;
    for (const auto& g : groups)
        total += g.size();
    out.shown.reserve(total);
    float used = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t p = 0; p < groups[g].size(); ++p) {
            float separator = (p == 0 && g > 0) ? kDivider : 0.0f;
            float w = groups[g][p] + separator;
            bool overflows =
                !out.overflow.empty() || (space && std::strong_order(used + w, *space) > 0);
            if (overflows) {
                out.overflow.push_back({g, p, p == 0});
                continue;
            }
            out.shown.push_back({g, p, separator > 0});
            used += w;
        }
    }
    return out;
}

Fit fit_keeping(std::span<const std::vector<float>> groups, std::optional<float> space,
                std::span<const std::size_t> kept,
                std::span<const std::vector<float>> icon_only) {
    std::vector<std::vector<char>> shown(groups.size()), bare(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        shown[g].assign(groups[g].size(), 0);
        bare[g].assign(groups[g].size(), 0);
    }
    std::vector<char> is_kept(groups.size(), 0);
    for (std::size_t g : kept)
        if (g < groups.size())
            is_kept[g] = 1;
    auto divider = [](std::size_t g, std::size_t p) { return (p == 0 && g > 0) ? kDivider : 0.0f; };
    auto width = [&](std::size_t g, std::size_t p) {
        return (bare[g][p] ? icon_only[g][p] : groups[g][p]) + divider(g, p);
    };
    auto exceeds = [&](float w) { return space && std::strong_order(w, *space) > 0; };

    // The kept commands drop their labels from the end until all of them fit.
    // Summed in the order they are placed, so the placing below agrees to the last bit.
    auto kept_need = [&] {
        float need = 0;
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (is_kept[g])
                for (std::size_t p = 0; p < groups[g].size(); ++p)
                    need += width(g, p);
        return need;
    };
    if (space && exceeds(kept_need())) {
        bool fits = false;
        for (std::size_t g = groups.size(); g-- > 0 && !fits;) {
            if (!is_kept[g] || g >= icon_only.size() || icon_only[g].size() != groups[g].size())
                continue;
            for (std::size_t p = groups[g].size(); p-- > 0 && !fits;) {
                if (icon_only[g][p] < groups[g][p]) {
                    bare[g][p] = 1;
                    fits = !exceeds(kept_need());
                }
            }
        }
    }

    float used = 0;
    // Kept groups first, then the others, who get nothing once a kept command was left out.
    bool full = false;
    for (const char pass : {char(1), char(0)}) {
        for (std::size_t g = 0; g < groups.size() && !full; ++g) {
            if (is_kept[g] != pass)
                continue;
            for (std::size_t p = 0; p < groups[g].size(); ++p) {
                const float w = width(g, p);
                if (exceeds(used + w)) {
                    full = true;
                    break;
                }
                shown[g][p] = 1;
                used += w;
            }
        }
    }
    Fit out;
    bool any = false;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t p = 0; p < groups[g].size(); ++p) {
            if (shown[g][p]) {
                out.shown.push_back({g, p, any && p == 0, bare[g][p] != 0});
                any = true;
            } else {
                out.overflow.push_back({g, p, p == 0});
            }
        }
    return out;
}

} // namespace fit

float label_width(const QFont& font, const std::string& label) {
    QFont f = font;
    f.setPixelSize(std::max(1, int(std::lround(ui_kit::widgets::Metrics::px(0.875)))));
    return float(QFontMetricsF(f).horizontalAdvance(QString::fromStdString(label)));
}

} // namespace ostrel_ui::ribbon
