// The framed card of an appointment's online meeting: a video icon, the heading, a one-line
// detail, an optional note and an optional join button. The owner words every text. A
// render-once value; its retained widget takes each new value with `apply`.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_ui::meeting_card {

class MeetingCardWidget;

struct MeetingJoin {
    std::string label;
    std::function<void()> on_click;
};

struct MeetingCard {
    ui_kit::ElementId id;
    std::string title;
    std::string subtitle;
    std::optional<MeetingJoin> join;
    std::optional<std::string> note;

    MeetingCard(ui_kit::ElementId id, std::string title, std::string subtitle)
        : id(std::move(id)), title(std::move(title)), subtitle(std::move(subtitle)) {}
    MeetingCard& with_join(std::string label, std::function<void()> on_click);
    MeetingCard& with_note(std::string note);

    MeetingCardWidget* render(QWidget* parent = nullptr) const;
};

// "Title: subtitle", the card's name for assistive technology.
std::string accessible_label(const MeetingCard& card);

// The body keeps this width; a narrower card puts the join button under it.
inline constexpr double kBodyMinWidth = 200;

class MeetingCardWidget final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingCardWidget(const MeetingCard& value, QWidget* parent = nullptr);
    void apply(const MeetingCard& value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Lays out body and button for `width`; returns the height. Only measures unless `place`.
    int arrange(int width, bool place) const;

    QWidget* body_;
    text_line::TextLine* title_;
    text_line::TextLine* subtitle_;
    QWidget* note_;
    text_line::TextLine* note_text_;
    ui_kit::widgets::Button* join_;
    std::function<void()> on_join_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::meeting_card
