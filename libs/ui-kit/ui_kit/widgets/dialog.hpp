// The kit's modal dialog: a layer of the window's `Root` beside the content, so that the content's
// key contexts do not apply inside it and its pointer input is shut out. A panel with a title,
// the owner's content and a footer with Cancel and OK, or the owner's own footer in their place.
// `open()` returns at once; the OK handler answers whether the dialog closes, and the
// continuation runs once when it does. Escape and Cancel close it without running either. Enter
// in a single-line field of the panel presses the primary button. Tab and shift-Tab go round
// inside the panel.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/dispatcher.hpp>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ui_kit::widgets {

class Button;
class Root;

namespace dialog {
struct Cancel {
    static constexpr std::string_view name = "dialog::Cancel";
};
struct Accept {
    static constexpr std::string_view name = "dialog::Accept";
};

inline constexpr std::string_view key_context = "Dialog";

// Registers the cancel action on "escape" and the accept action on "enter" in the dialog's text
// fields, once per application.
void bind_keys(App& app);
} // namespace dialog

struct DialogTexts {
    std::string ok = "OK";
    std::string cancel = "Cancel";
};

class Dialog final : public QWidget {
    Q_OBJECT
public:
    explicit Dialog(Root& root);

    void set_title(std::string_view title);
    // Takes `content` and places it between the title and the footer.
    void set_content(QWidget* content);
    QWidget* content() const { return content_; }
    // Takes `footer` and shows it in place of the Cancel and OK pair, across the panel's width;
    // Escape still cancels.
    void set_footer(QWidget* footer);
    QWidget* footer() const { return footer_; }
    void set_texts(const DialogTexts& texts);
    // The panel's width for a rem of 16 px (480 unless set), narrowed to fit the window.
    void set_width(double width);
    // Asked on OK; true closes the dialog. Without one, OK closes it.
    void on_ok(std::function<bool()> fn);

    // Shows the dialog and focuses its first tab stop; `then` runs once, after OK closed it.
    void open(std::function<void()> then = {});
    // Closes it as Cancel does.
    void cancel();
    bool is_open() const { return open_; }
    // The open dialog of the window that `widget` belongs to (the topmost when there are
    // several); nullptr when none is open.
    static Dialog* open_in(QWidget* widget);

    QWidget* panel() const { return panel_; }
    Button* ok_button() const { return ok_; }
    Button* cancel_button() const { return cancel_; }
    // OK, or the owner's footer's first visible primary button; nullptr when it has none.
    Button* primary_button() const;

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void accept();
    void close_layer();
    void enter_in_field(KeyHandlerContext& key);
    void place();
    std::vector<QWidget*> tab_stops() const;

    // The parent, which outlives the dialog; compared as a QObject while it is being destroyed.
    Root* root_;
    QObject* root_object_;
    QWidget* panel_;
    QLabel* title_;
    QVBoxLayout* body_;
    QWidget* content_ = nullptr;
    QHBoxLayout* footer_row_;
    QWidget* footer_ = nullptr;
    Button* cancel_;
    Button* ok_;
    std::function<bool()> on_ok_;
    std::function<void()> then_;
    QPointer<QWidget> focus_before_;
    bool open_ = false;
    double width_ = 480;
    Subscription theme_;
};

} // namespace ui_kit::widgets
