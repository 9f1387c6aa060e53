// A full-size page showing one centred column: the owner's header elements with an optional
// title under them, the owner's content at most 400 px wide, and a row of link buttons below.
// The column scrolls in "welcome-scroll" when it is taller than the page and is centred
// vertically when it is not. The page knows nothing of what it shows (the shell puts its sign-in
// panel there). A render-once value; its retained widget takes each new value with `apply`,
// keeping the link buttons by element id, the elements handed in again and the scroll position,
// and deleting the elements no longer handed in.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <ostrel_ui/detail/handover.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

class QLabel;
class QScrollArea;

namespace ui_kit::widgets {
class Button;
}

namespace ostrel_ui::welcome_page {

class WelcomePageWidget;

using LinkHandler = std::function<void(ui_kit::widgets::WindowHandle window, ui_kit::App&)>;

struct WelcomeLink {
    ui_kit::ElementId id;
    std::string label;
    icons::AppIcon icon;
    LinkHandler on_click; // without it a click does nothing
};

struct WelcomePage {
    // The page takes these widgets over.
    std::vector<QWidget*> header;
    std::optional<std::string> title;
    std::vector<QWidget*> content;
    std::vector<WelcomeLink> links; // none: no row and no gap for it

    WelcomePageWidget* render(QWidget* parent = nullptr) const;
};

// For a rem of 16 px, like the page's paddings and gaps.
inline constexpr double kContentMaxWidth = 400;

class WelcomePageWidget final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePageWidget(const WelcomePage& value, QWidget* parent = nullptr);
    void apply(const WelcomePage& value);

    QScrollArea* scroll_area() const { return scroll_; }
    QWidget* header_column() const { return header_; }
    QLabel* title() const { return title_; }
    QWidget* content_column() const;
    QWidget* link_row() const { return links_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Column;

    void apply_elements(const WelcomePage& value);
    void apply_links(const std::vector<WelcomeLink>& links);
    void recolor();

    QScrollArea* scroll_;
    QWidget* header_;
    QLabel* title_;
    Column* content_;
    QWidget* links_;
    detail::HandedOver elements_;
    // By button, as two links may share an id.
    std::map<const ui_kit::widgets::Button*, LinkHandler> on_click_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::welcome_page
