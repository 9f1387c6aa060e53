// The managed list of the options pages (signatures, programs allowed to read mail, their
// accesses): a box as wide as its container with a 1 px border and rounded corners that clip
// its rows, one managed row per item, or a muted text when there are none. With a click handler
// the rows are interactive and the box is a list box for assistive technology; without one the
// rows are inert. A render-once value; its retained widget takes each new value with `apply`,
// keeping the rows by index.
#pragma once

#include <QWidget>
#include <optional>
#include <ostrel_ui/managed_list/managed_row.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <vector>

class QLabel;

namespace ostrel_ui::managed_list {

class ManagedListWidget;

struct ManagedList {
    std::vector<ManagedListItem> items;
    ui_kit::ElementId id;
    std::optional<std::string> label;      // the box's accessible name
    std::optional<std::string> empty_text; // shown when there are no items
    RowHandler on_click;                   // empty: the rows are not interactive

    explicit ManagedList(ui_kit::ElementId id) : id(std::move(id)) {}
    // Appends an item; rows are drawn in the order added.
    ManagedList& child(ManagedListItem item);
    ManagedList& with_label(std::string label);
    ManagedList& with_empty_text(std::string text);
    ManagedList& with_click(RowHandler handler);

    ManagedListWidget* render(QWidget* parent = nullptr) const;
};

class ManagedListWidget final : public QWidget {
    Q_OBJECT
public:
    explicit ManagedListWidget(const ManagedList& value, QWidget* parent = nullptr);
    void apply(const ManagedList& value);

    const ManagedList& list() const { return value_; }
    bool interactive() const { return bool(value_.on_click); }
    const std::vector<ManagedRowWidget*>& rows() const { return rows_; }
    // The empty text's block ("managed-list-empty"), nullptr unless it is shown.
    QWidget* empty_block() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Border;

    void follow_direction();

    ManagedList value_;
    QWidget* body_;
    QLabel* empty_;
    Border* border_;
    std::vector<ManagedRowWidget*> rows_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::managed_list
