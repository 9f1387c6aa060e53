// The kit's tab bar: a row of tabs (a tab list for assistive technology, each tab a tab with its
// selected state) on the theme's tab bar colour, of which one is drawn as selected: filled with
// the active tab colour and underlined in the accent colour. The owner keeps the selection: a
// click reports the tab's index and changes nothing by itself. Tabs are kept by position
// ("tab-0", "tab-1", …), so focus and hover stay with a position when new labels arrive.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace ui_kit::widgets {

class Tab final : public QAbstractButton {
    Q_OBJECT
public:
    explicit Tab(QWidget* parent = nullptr);

    void set_label(const std::string& label);
    void set_selected(bool selected);
    bool selected() const { return selected_; }
    // The label's colour as painted now: `tab.active.foreground` when selected, else
    // `tab.foreground`.
    QColor text_color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont label_font() const;

    bool selected_ = false;
    bool hovered_ = false;
    Subscription theme_;
};

class TabBar final : public QWidget {
    Q_OBJECT
public:
    explicit TabBar(QWidget* parent = nullptr);

    // Replaces the labels, in order; tabs beyond the new count go.
    void set_tabs(const std::vector<std::string>& labels);
    // An index past the last tab selects none.
    void set_selected(std::size_t index);
    // Called with the index of a clicked tab.
    void on_select(std::function<void(std::size_t)> fn) { on_select_ = std::move(fn); }

    std::size_t count() const { return tabs_.size(); }
    Tab* tab(std::size_t index) const { return tabs_.at(index); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Tab*> tabs_;
    std::size_t selected_ = 0;
    std::function<void(std::size_t)> on_select_;
    Subscription theme_;
};

} // namespace ui_kit::widgets
