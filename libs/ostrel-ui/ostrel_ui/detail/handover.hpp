// The owner's widgets that a retained widget takes over with each value, and the focus that
// moving a widget to another parent would lose.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <vector>

namespace ostrel_ui::detail {

// Widgets handed in with each value: each one is taken over, and one no longer handed in is
// deleted, unless it has gone to another parent meanwhile (the owner may have put it into a
// widget of its own that it hands in instead).
class HandedOver {
public:
    using Add = std::function<void(QWidget*)>;

    // Takes `elements` over into `container` in their order, each added through `add` (the
    // container's layout's addWidget when empty) and shown; null entries are skipped.
    void place(QWidget* container, const std::vector<QWidget*>& elements, const Add& add = {});
    // Ends a value: deletes what the value before placed and this one did not, if still ours.
    void finish();
    // How many widgets the value last finished placed in `container`.
    std::size_t count(const QWidget* container) const;

private:
    struct Held {
        QPointer<QWidget> widget;
        QWidget* container;
    };
    std::vector<Held> before_;
    std::vector<Held> now_;
};

// Gives the focus back, at the end of the scope, to the widget under `root` that had it at the
// start, if that is still under `root` and shown: a widget moved to another parent loses it.
class KeepFocus {
public:
    explicit KeepFocus(QWidget* root);
    ~KeepFocus();
    KeepFocus(const KeepFocus&) = delete;
    KeepFocus& operator=(const KeepFocus&) = delete;

private:
    QWidget* root_;
    QPointer<QWidget> focus_;
};

} // namespace ostrel_ui::detail
