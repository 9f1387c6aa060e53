// Grey placeholder shapes where content is still loading: a column of text-line bars, solid
// blocks and blank gaps in the owner's order, with the spacing between shapes added here, pulsing
// when asked, and only while it is shown: a hidden skeleton holds no animation, so a window that
// shows none wakes no frame timer. The pulse's progress is kept by the animation clock under the
// skeleton's element id, so a new value with the same id carries it on. A render-once value; its
// retained widget takes each new value with `apply`.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <ui_kit/animation_clock.hpp>
#include <ui_kit/element_id.hpp>
#include <vector>

namespace ostrel_ui::skeleton {

class SkeletonWidget;

struct SkeletonLine {
    enum class Kind : std::int32_t { Text = 0, Block = 1, Gap = 2 };
    Kind kind = Kind::Gap;
    // Text: the bar's width as a fraction of the column; Block: its height in px; Gap: unused.
    float value = 0;

    static SkeletonLine text(float width) { return {Kind::Text, width}; }
    static SkeletonLine block(float height) { return {Kind::Block, height}; }
    static SkeletonLine gap() { return {Kind::Gap, 0}; }
    bool operator==(const SkeletonLine&) const = default;
};
static_assert(sizeof(SkeletonLine) == 8);

struct Skeleton {
    std::vector<SkeletonLine> lines;
    ui_kit::ElementId id;
    bool animate = false;

    SkeletonWidget* render(QWidget* parent = nullptr) const;
    bool operator==(const Skeleton&) const = default;
};

// One box of the column, top to bottom; logical px.
struct SkeletonBox {
    enum class Kind { Gap, Spacer, Bar, Block };
    Kind kind;
    double top = 0;
    double height = 0;
    double width = 1; // fraction of the column; bars 0.05 to 1
    double radius = 0;
    bool operator==(const SkeletonBox&) const = default;
};

// Gaps are 12 px; a 10 px spacer comes before every shape but the first (leading gaps do not
// count as shapes); bars are 10 px high with radius 5, blocks full width with radius 4.
std::vector<SkeletonBox> layout(const std::vector<SkeletonLine>& lines);

inline constexpr std::chrono::milliseconds kPulsePeriod{1800};
inline constexpr double kStillOpacity = 0.675;
// 0.675 + 0.225 × sin(2π × progress): from 0.675 up to 0.9, down to 0.45 and back.
double pulse_opacity(double progress);

class SkeletonWidget final : public QWidget {
    Q_OBJECT
public:
    // `clock` (the App's when none is given) outlives the widget.
    explicit SkeletonWidget(const Skeleton& value, QWidget* parent = nullptr,
                            ui_kit::AnimationClock* clock = nullptr);
    void apply(const Skeleton& value);

    const Skeleton& value() const { return value_; }
    // The opacity of the whole column now: the pulse's at the clock's time, else 0.675.
    double opacity() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow_clock();

    Skeleton value_;
    std::vector<SkeletonBox> boxes_;
    ui_kit::AnimationClock* clock_;
    ui_kit::AnimationClock::Hold pulse_;
};

} // namespace ostrel_ui::skeleton
