// The window's notification list: a layer of the window's `Root` above the content, entries
// stacked in push order at the window's bottom end corner. When the window cannot hold them all,
// the newest that fit are shown and the older ones wait, hidden and out of the Tab order, until
// newer ones go. Each entry shows its kind's colour and
// icon, an optional title, its text, the owner's buttons and a dismiss button. A button removes
// its entry and then runs its handler, once; dismiss removes only that entry. An entry that goes
// while it holds the focus gives it back to the widget it came from. Information and success
// entries without buttons go by themselves after `kLinger` (counted again from when the pointer
// or the focus leaves them); errors, warnings and entries with buttons stay until one of these
// or their owner removes them, also across `Root::set_content`. An entry may name the part of
// the window it concerns (a module of the main window); it then waits, hidden, while the window
// shows another part. Outside its entries the layer lets the pointer through to the content.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/executor.hpp>
#include <vector>

namespace ui_kit::widgets {

class Root;
class NotificationEntry;
class FocusReturn;

// Drawn in info.background, success.background, warning.background and danger.background.
enum class NotificationKind { Info, Success, Warning, Error };

// One of the owner's buttons; its element id names it within its entry.
struct NotificationButton {
    ElementId id;
    std::string label;
    std::function<void()> on_click;
    bool primary = false;
};

struct Notification {
    NotificationKind kind = NotificationKind::Info;
    std::string text; // may hold line feeds
    std::optional<std::string> title;
    std::vector<NotificationButton> buttons;
    // Not empty: a push with the key of a listed entry replaces that entry in place.
    std::string key;
    // Not empty: the part of the window the entry concerns; it is shown only while the list
    // shows that part or none in particular (`Notifications::show_scope`).
    std::string scope;

    static Notification info(std::string text);
    static Notification success(std::string text);
    static Notification warning(std::string text);
    static Notification error(std::string text);

    Notification& with_title(std::string title);
    // Appends a button; buttons are drawn in the order added.
    Notification& button(ElementId id, std::string label, std::function<void()> on_click,
                         bool primary = false);
    Notification& with_key(std::string key);
    Notification& in_scope(std::string scope);
};

// Names an entry for as long as it is listed; ids are never reused within a list.
struct NotificationId {
    std::uint64_t value = 0;
    bool operator==(const NotificationId&) const = default;
};

// How long an entry that goes by itself stays once nothing holds it.
inline constexpr std::chrono::milliseconds kLinger{6000};

// Whether the entry goes by itself: information and success with nothing to act on.
bool lingers(const Notification& notification);

struct NotificationTexts {
    std::string dismiss = "Dismiss";
};

class Notifications final : public QWidget {
    Q_OBJECT
public:
    explicit Notifications(Root& root);
    ~Notifications() override;

    // The notification list of the window that `widget` belongs to; nullptr outside a window.
    static Notifications* of(QWidget* widget);

    // Adds the entry at the end of the stack, or, when its key is that of a listed entry, puts
    // it in that entry's place and returns that entry's id.
    NotificationId push(Notification notification);
    // Takes the entry away; false when it is no longer listed.
    bool remove(NotificationId id);
    // Gives a listed entry new content in its place; false when it is no longer listed.
    bool replace(NotificationId id, Notification notification);
    bool contains(NotificationId id) const;
    void clear();

    // The part of the window shown now. Entries of another part wait, hidden, out of the Tab
    // order and with their time stopped, until theirs is shown again; empty shows them all.
    void show_scope(std::string scope);
    const std::string& shown_scope() const { return scope_; }
    // Takes away every entry of that part, as when what it concerns is gone.
    void remove_scope(std::string_view scope);

    // The listed entries, in stack order.
    std::vector<NotificationId> ids() const;
    std::size_t size() const { return entries_.size(); }
    const Notification* find(NotificationId id) const;
    // The entry's widget ("notification" with the id's value as index), nullptr when not listed.
    NotificationEntry* entry(NotificationId id) const;

    void set_texts(const NotificationTexts& texts);
    const NotificationTexts& texts() const { return texts_; }
    // The height in px at the window's bottom that the stack keeps clear, for a bar there (the
    // main window's status bar) that must stay visible and reachable; 0 unless set.
    void set_bottom_inset(int px);
    // Where the timers of entries that go by themselves run; the app's executor unless set
    // (a test's virtual clock). Entries listed now start their time again there.
    void set_executor(std::shared_ptr<Executor> executor);
    Executor& executor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class NotificationEntry;

    struct Listed {
        NotificationId id;
        NotificationEntry* widget;
    };

    void place();
    bool in_view(const Listed& listed) const;
    void take(NotificationId id);
    void button_clicked(NotificationId id, const std::string& button);

    std::vector<Listed> entries_;
    std::uint64_t next_id_ = 1;
    NotificationTexts texts_;
    int bottom_inset_ = 0;
    std::string scope_;
    FocusReturn* focus_return_;
    std::shared_ptr<Executor> executor_;
};

// One entry: kind bar and icon, title, text, the owner's buttons and the dismiss button
// ("notification-dismiss"). For assistive technology a notification named by its title and text.
class NotificationEntry final : public QWidget {
    Q_OBJECT
public:
    NotificationEntry(Notifications& list, NotificationId id, const Notification& value);
    ~NotificationEntry() override;

    NotificationId id() const { return id_; }
    const Notification& notification() const { return value_; }
    void apply(const Notification& value);
    // The owner's button of that element id, nullptr when the entry has none.
    QWidget* button(const ElementId& id) const;
    QWidget* dismiss_button() const;
    // The colour of the entry's kind, as painted.
    QColor kind_color() const;
    // Out of its list and waiting to be deleted: it no longer follows the theme, whose changes
    // would otherwise reach a list that may be gone by then, nor counts its time.
    void leave_list();
    // Whether its time to go is running (it lingers, and neither the pointer nor the focus is
    // on it).
    bool counting() const { return timer_ != 0; }
    // Starts its time again when it lingers and nothing holds it; stops it otherwise.
    void rearm();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Content;

    void follow_direction();
    void follow_theme();

    Notifications* list_;
    NotificationId id_;
    Notification value_;
    std::unique_ptr<Content> content_;
    Subscription theme_;
    bool listed_ = true;
    bool hovered_ = false;
    bool focused_ = false;
    TimerId timer_ = 0;
    std::shared_ptr<Executor> timer_executor_;
};

} // namespace ui_kit::widgets
