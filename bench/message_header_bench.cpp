// Showing a message in the reading pane's header, as each selection does: the header takes the
// next message's value, is laid out at a pane width of 600 px and painted, alternating between
// two messages whose subjects are 1 KiB, 64 KiB and 1 MiB long. The floor shows the same two
// messages with subjects of one line and converts the long subject to a QString once, which is
// all a longer subject has to add. The ratio stays flat from size to size when the header costs
// what the lines it shows cost, not what the subject holds.
#include "list_frame.hpp"
#include "offscreen_app.hpp"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/message_header/message_header.hpp>
#include <string>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
namespace mh = ostrel_ui::message_header;
using list_frame::Clock;
using list_frame::ms;

struct Gui {
    bench_app::OffscreenApp app;
    Gui() { ostrel_ui::icons::install_icon_assets(); }
};

Gui& gui() {
    static Gui g;
    return g;
}

mh::MessageHeader message(std::string subject, const char* sender) {
    mh::MessageHeader h;
    h.subject = std::move(subject);
    h.sender_name = sender;
    h.sender_address = "anna@example.org";
    h.recipients = {{"An", "Jonas Keller <jonas@example.org>"}};
    h.date = "Mo., 14. Dez. 2026, 09:30";
    return h;
}

std::string subject_of(std::size_t bytes, char mark) {
    std::string s;
    while (s.size() < bytes)
        s += std::string("Quartalsbericht ") + mark + " Entwurf ";
    s.resize(bytes);
    return s;
}

// A header in a pane of 600 px; each `show` is one selection.
struct Pane {
    Pane() {
        root = std::make_unique<kit::Root>();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        header = mh::MessageHeader{}.render();
        layout->addWidget(header);
        layout->addStretch();
        root->set_content(content);
        root->resize(600, 400);
        root->show();
        QCoreApplication::sendPostedEvents();
    }
    void show(const mh::MessageHeader& value) {
        header->apply(value);
        QCoreApplication::sendPostedEvents();
        root->layout()->activate();
        image = root->grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
    std::unique_ptr<kit::Root> root;
    mh::MessageHeaderWidget* header = nullptr;
    QImage image;
};

void BM_SelectAMessageWithALongSubject(benchmark::State& state) {
    gui();
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const mh::MessageHeader long_a = message(subject_of(bytes, 'A'), "Anna Berger");
    const mh::MessageHeader long_b = message(subject_of(bytes, 'B'), "Bernd Krause");
    const mh::MessageHeader short_a = message(subject_of(60, 'A'), "Anna Berger");
    const mh::MessageHeader short_b = message(subject_of(60, 'B'), "Bernd Krause");
    Pane ours_pane;
    Pane floor_pane;
    double ours = 0;
    double floor = 0;
    int rounds = 0;
    for (auto _ : state) {
        const bool first = rounds % 2 == 0;
        auto t0 = Clock::now();
        ours_pane.show(first ? long_a : long_b);
        auto t1 = Clock::now();
        floor_pane.show(first ? short_a : short_b);
        QString converted = QString::fromStdString((first ? long_a : long_b).subject);
        benchmark::DoNotOptimize(converted.constData());
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    state.counters["subject_bytes"] = double(bytes);
    state.counters["ours_ms"] = ours / rounds;
    state.counters["floor_ms"] = floor / rounds;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_SelectAMessageWithALongSubject)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace
