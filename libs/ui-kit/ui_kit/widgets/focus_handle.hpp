// A focus handle: the keyboard focus of one part of a window, held by an entity and tracked by
// the widget that shows it. Copies share one cell. Asking for focus before a widget tracks the
// handle is remembered and carried out when one does.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace ui_kit::widgets {

class FocusHandle {
public:
    FocusHandle() : cell_(std::make_shared<Cell>()) {}
    // A handle whose widget is reached with Tab.
    static FocusHandle tab_stop();

    bool is_tab_stop() const { return cell_->tab_stop; }
    // `widget` holds this focus from now on; its focus policy follows the tab stop.
    void track(QWidget* widget) const;
    QWidget* widget() const { return cell_->widget.data(); }

    // Gives the tracked widget the focus; without one, the widget tracked next takes it.
    void focus() const;
    bool focus_requested() const { return cell_->requested; }
    // The tracked widget is the focus widget of its window.
    bool is_focused() const;

    bool operator==(const FocusHandle& other) const { return cell_ == other.cell_; }

private:
    struct Cell {
        QPointer<QWidget> widget;
        bool tab_stop = false;
        bool requested = false;
    };
    std::shared_ptr<Cell> cell_;
};

// Where the focus goes back to when a part of a window that took it goes away (a notice closed
// by a key, a bar dropped): the widget of the same window that held it before it came into
// `scope`. Without this, Qt hands it to the next widget in the Tab order, often a command.
class FocusReturn final : public QObject {
public:
    explicit FocusReturn(QWidget* scope);
    // When the focus lies in `leaving` (the scope or a part of it), gives it back and returns
    // true; false when it lies elsewhere or the widget it came from can no longer take it.
    bool give_back(QWidget* leaving = nullptr);

private:
    QWidget* scope_;
    QPointer<QWidget> before_;
};

} // namespace ui_kit::widgets
