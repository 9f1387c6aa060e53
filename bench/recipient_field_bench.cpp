// A reply to all of a large list: 100, 1,600 and 6,400 To recipients put into a recipient field
// that is on screen (560 px wide, in a window on the offscreen platform), until the chips and the
// input are placed. The floor makes the same number of plain QLabels with the chips' texts in a
// shown widget and places them in a flow by their size hints, by hand. Prints ours and the floor
// per field, the ratio and ours per chip, which stays flat when the chips are placed in one pass.
#include "list_frame.hpp"
#include "offscreen_app.hpp"

#include <QApplication>
#include <QFont>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
namespace rf = ostrel_ui::recipient_field;
using list_frame::Clock;
using list_frame::ms;

constexpr int kWidth = 560;

struct Gui {
    bench_app::OffscreenApp app;
    Gui() { ostrel_ui::icons::install_icon_assets(); }
};

Gui& gui() {
    static Gui g;
    return g;
}

std::vector<rf::Recipient> recipients(std::size_t n) {
    std::vector<rf::Recipient> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<std::string> name;
        if (i % 3 != 0)
            name = "Person " + std::to_string(i) + " Beispiel";
        out.push_back({"person" + std::to_string(i) + "@example.org", std::move(name)});
    }
    return out;
}

// An empty field on screen; `fill` puts the list in and returns once everything is placed.
struct Field {
    Field() {
        window = kit::open_window({"velkMail", kWidth + 40, 600}, [&](kit::Root&) {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            field = new rf::RecipientField(state);
            field->setFixedWidth(kWidth);
            layout->addWidget(field);
            layout->addStretch();
            return box;
        });
        kit::testing::run_pending();
    }
    ~Field() {
        window.window()->close();
        kit::testing::run_pending();
    }
    void fill(std::vector<rf::Recipient> list) {
        state.update([&](rf::RecipientFieldState& s, auto& ctx) {
            s.with_recipients(std::move(list));
            ctx.notify();
        });
        kit::testing::run_pending();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    ui_kit::Handle<rf::RecipientFieldState> state =
        rf::RecipientFieldState::create(ui_kit::App::current());
    rf::RecipientField* field = nullptr;
    kit::WindowHandle window;
};

// The floor: plain labels with the same texts, made in a shown widget and placed from the start
// edge, wrapping, by their size hints.
void plain_flow(QWidget* parent, const std::vector<rf::Recipient>& list) {
    const int spacing = 4;
    int x = 0;
    int y = 0;
    int line = 0;
    for (const auto& r : list) {
        auto* label = new QLabel(QString::fromStdString(r.name ? *r.name : r.address), parent);
        label->setTextFormat(Qt::PlainText);
        const QSize hint = label->sizeHint();
        const int w = std::min(hint.width(), kWidth);
        if (x > 0 && x + w > kWidth) {
            x = 0;
            y += line + spacing;
            line = 0;
        }
        label->setGeometry(x, y, w, hint.height());
        label->show();
        x += w + spacing;
        line = std::max(line, hint.height());
    }
    parent->resize(kWidth, y + line);
}

// Ours and the floor per round in ms, their ratio and, when it is flat per chip, ours per chip.
void report(benchmark::State& state, std::size_t n, double ours, double floor, int rounds,
            bool per_chip) {
    state.counters["chips"] = double(n);
    state.counters["ours_ms"] = ours / rounds;
    state.counters["floor_ms"] = floor / rounds;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    if (per_chip)
        state.counters["ours_us_per_chip"] = ours * 1e3 / rounds / double(n);
}

void BM_ManyRecipients(benchmark::State& state) {
    gui();
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto list = recipients(n);
    double ours = 0;
    double floor = 0;
    int rounds = 0;
    bool placed = true;
    for (auto _ : state) {
        {
            Field f;
            const auto t0 = Clock::now();
            f.fill(list);
            ours += ms(Clock::now() - t0);
            const auto& chips = f.field->chips();
            placed = placed && chips.size() == n &&
                     f.field->input()->geometry().top() >= chips.back()->geometry().top();
        }
        {
            QWidget plain;
            plain.resize(kWidth, 600);
            plain.show();
            kit::testing::run_pending();
            const auto t0 = Clock::now();
            plain_flow(&plain, list);
            kit::testing::run_pending();
            floor += ms(Clock::now() - t0);
        }
        ++rounds;
    }
    if (!placed)
        state.SkipWithError("the chips were not placed");
    report(state, n, ours, floor, rounds, true);
}
BENCHMARK(BM_ManyRecipients)
    ->Arg(100)
    ->Arg(1'600)
    ->Arg(6'400)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// Closing the window of such a field: every chip lets go of what it observes. The floor closes
// a shown widget holding as many plain labels.
void BM_ClosingManyRecipients(benchmark::State& state) {
    gui();
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto list = recipients(n);
    double ours = 0;
    double floor = 0;
    int rounds = 0;
    for (auto _ : state) {
        {
            auto f = std::make_unique<Field>();
            f->fill(list);
            const auto t0 = Clock::now();
            f.reset();
            ours += ms(Clock::now() - t0);
        }
        {
            auto plain = std::make_unique<QWidget>();
            plain->resize(kWidth, 600);
            plain->show();
            plain_flow(plain.get(), list);
            kit::testing::run_pending();
            const auto t0 = Clock::now();
            plain->close();
            plain.reset();
            kit::testing::run_pending();
            floor += ms(Clock::now() - t0);
        }
        ++rounds;
    }
    report(state, n, ours, floor, rounds, true);
}
BENCHMARK(BM_ClosingManyRecipients)
    ->Arg(100)
    ->Arg(1'600)
    ->Arg(6'400)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A letter typed into the input of a field that holds the list, until it is laid out; the floor
// types the same letter into a plain QLineEdit in a shown widget.
void type_letter(QWidget* input, int round) {
    // Committed as an input method does: a key event would make Qt's keyboard device, which
    // outlives the application at exit.
    QInputMethodEvent typed;
    typed.setCommitString(QString(QChar(char16_t(u'a' + round % 26))));
    QApplication::sendEvent(input, &typed);
    // Until nothing is left: a layout request handled may post the next one up the parents.
    for (int i = 0; i < 3; ++i) {
        kit::testing::run_pending();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

void BM_KeystrokeBesideManyRecipients(benchmark::State& state) {
    gui();
    const auto n = static_cast<std::size_t>(state.range(0));
    Field f;
    f.fill(recipients(n));
    QWidget* input = f.field->input();
    input->setFocus();
    QWidget plain;
    auto* line = new QLineEdit(&plain);
    plain.resize(kWidth, 600);
    plain.show();
    kit::testing::run_pending();
    double ours = 0;
    double floor = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        type_letter(input, rounds);
        ours += ms(Clock::now() - t0);
        t0 = Clock::now();
        type_letter(line, rounds);
        floor += ms(Clock::now() - t0);
        ++rounds;
    }
    if (f.field->input()->state().read().text.size() != std::size_t(rounds) ||
        line->text().size() != rounds)
        state.SkipWithError("the letters did not reach the inputs");
    report(state, n, ours, floor, rounds, false);
}
BENCHMARK(BM_KeystrokeBesideManyRecipients)
    ->Arg(100)
    ->Arg(1'600)
    ->Arg(6'400)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace
