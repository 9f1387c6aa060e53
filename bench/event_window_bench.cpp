// The appointment window of a meeting with 20 attendees, opened and drawn: the window's entity
// made from its form, its view built at 1280 × 860 (two panes: the form beside the availability
// area), the availability rows of the shown day asked of the source, the free-time search over
// the next fourteen days, and the whole view rendered into an offscreen image.
//
// The source holds in memory the busy periods of the user and the 20 attendees (17 required, 3
// optional): in the first week every working day has three blocks each between 08:00 and 17:00,
// in the second the blocks end by 16:00, so the search runs through nearly both weeks before it
// has its five hours at 16:00.
//
// BM_EventWindowDraw prints ours per opened and drawn window beside the floor of the library's
// own search alone (`suggest_times` over the same busy periods, nothing asked or built around it)
// and a plain scan of every busy period, plus Qt painting the window's frame from ready data (its
// rectangles, images and text runs read off the drawn view once and painted again with glyphs
// shaped beforehand; see frame_floor.hpp), the ratio, and our share of a 16 ms frame; also how
// much of ours the search through the window's source is (search_ms) and the floor's search
// alone (search_floor_ms). BM_FreeTimeSearch prints the
// window's search alone (`availability_people` and `free_time_suggestions`) beside that floor.
#include "frame_floor.hpp"
#include "list_frame.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_calendar_model/availability.hpp>
#include <ostrel_calendar_ui/event_view.hpp>
#include <ostrel_calendar_ui/event_window.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <random>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/application.hpp>
#include <vector>

namespace {

namespace model = ostrel_calendar_model;
namespace time = model::time;
namespace av = model::availability;
namespace cui = ostrel_calendar_ui;
namespace ew = cui::event_window;
using time::CivilDateTime;
using time::Date;

// The offscreen platform says so for every window shown; every other message is printed.
void quiet_size_hints(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!message.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct Gui {
    Gui() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui_kit::widgets::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        options.message_sink = quiet_size_hints;
        app = std::make_unique<ui_kit::widgets::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
        ostrel_ui::init(ui_kit::App::current());
        cui::texts::register_resources();
        (void)ostrel_i18n::set_language("de");
    }
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<ui_kit::widgets::Application> app;
};

void gui() {
    static Gui instance;
}

const time::TimeZone& berlin() {
    static const time::TimeZone zone = *time::TimeZone::named("Europe/Berlin");
    return zone;
}

constexpr const char* kUser = "anna@example.org";
constexpr int kAttendees = 20;
constexpr int kOptional = 3;
const Date kMonday{2026, 3, 2};

std::string address(int i) {
    return "person" + std::to_string(i) + "@example.org";
}

// Per address its busy periods, sorted by start, as a store answers them.
using BusyMap = std::map<std::string, std::vector<av::BusyPeriod>>;

BusyMap busy_periods() {
    std::mt19937 random(11);
    BusyMap out;
    for (int p = -1; p < kAttendees; ++p) {
        auto& periods = out[p < 0 ? std::string(kUser) : address(p)];
        for (int d = 0; d < 14; ++d) {
            const Date on = *time::add_days(kMonday, d);
            // The second week keeps 16:00–17:00 free for everyone.
            const int last = d < 7 ? 17 * 60 : 16 * 60;
            for (int b = 0; b < 3; ++b) {
                const int length = 30 * (1 + static_cast<int>(random() % 3));
                const int places = (last - 8 * 60 - length) / 30 + 1;
                const int start = 8 * 60 + 30 * static_cast<int>(random() % unsigned(places));
                const CivilDateTime from = time::add_minutes(CivilDateTime::at(on), start);
                periods.push_back({from, time::add_minutes(from, length),
                                   b == 2 ? av::BusyStatus::Tentative : av::BusyStatus::Busy});
            }
        }
        std::sort(periods.begin(), periods.end(),
                  [](const auto& a, const auto& b) { return a.start < b.start; });
    }
    return out;
}

// The calendar data the window reads: the user, one writable calendar and everyone's busy
// periods; nothing of it is changed while the window is drawn.
class BusySource final : public cui::CalendarSource {
public:
    explicit BusySource(BusyMap busy) : busy_(std::move(busy)) {}

    model::event::CalendarUser identity() override { return {"Anna", kUser}; }
    std::vector<model::calendar::Calendar> calendars() override { return {calendar()}; }
    std::vector<model::recurrence::Occurrence> occurrences(const Date&, const Date&,
                                                           const time::TimeZone&) override {
        return {};
    }
    std::optional<model::event::Event> event(std::string_view) override { return std::nullopt; }
    std::expected<std::string, cui::CalendarError> create_event(model::event::Event) override {
        return refused();
    }
    std::expected<void, cui::CalendarError> update_event(model::event::Event) override {
        return refused();
    }
    std::expected<void, cui::CalendarError> delete_event(std::string_view) override {
        return refused();
    }
    std::expected<void, cui::CalendarError> move_event(std::string_view,
                                                       const CivilDateTime&) override {
        return refused();
    }
    std::expected<void, cui::CalendarError>
    update_occurrence(std::string_view, const CivilDateTime&,
                      const model::recurrence::OccurrencePatch&) override {
        return refused();
    }
    std::expected<void, cui::CalendarError> respond_to_invitation(std::string_view,
                                                                  std::uint8_t) override {
        return refused();
    }
    std::expected<void, cui::CalendarError> set_calendar_visible(std::string_view, bool) override {
        return refused();
    }
    // The periods of [start, end) per address; an address not held is not known.
    cui::Availability availability(const std::vector<std::string>& addresses, const Date& start,
                                   const Date& end, const time::TimeZone&,
                                   const std::optional<std::string>&) override {
        const CivilDateTime from = CivilDateTime::at(start);
        const CivilDateTime to = CivilDateTime::at(end);
        cui::Availability out;
        for (const auto& a : addresses) {
            const auto found = busy_.find(a);
            if (found == busy_.end()) {
                out.emplace_back(a, std::nullopt);
                continue;
            }
            std::vector<av::BusyPeriod> periods;
            for (const auto& p : found->second)
                if (p.start < to && from < p.end)
                    periods.push_back(p);
            out.emplace_back(a, std::move(periods));
        }
        return out;
    }
    std::vector<model::event::CalendarUser> search_people(std::string_view) override { return {}; }
    std::optional<std::string> event_id_for_uid(std::string_view) override { return std::nullopt; }
    std::expected<void, cui::CalendarError> acknowledge_alert(std::string_view,
                                                              const time::Instant&) override {
        return refused();
    }

    static model::calendar::Calendar calendar() {
        model::calendar::Calendar c;
        c.id = "A/C1";
        c.name = "Eigen";
        c.color = 0x3b82f6;
        c.writable = true;
        c.owner = {"Anna", kUser};
        return c;
    }

private:
    // The window is only drawn here; a change reaching the source would be a fault of the run.
    static std::unexpected<cui::CalendarError> refused() { std::abort(); }

    BusyMap busy_;
};

cui::WeekConfig settings() {
    cui::WeekConfig config;
    config.display_zone = berlin();
    return config;
}

// A meeting of an hour on Monday at 10:00 with the 20 attendees.
ew::EventForm meeting() {
    ew::EventForm form = ew::new_draft("A/C1", kMonday, 10 * 60, berlin());
    form.title = "Quartalsplanung";
    form.location = "Raum 4";
    form.end_minute = form.start_minute + 60;
    for (int i = 0; i < kAttendees; ++i) {
        ostrel_ui::recipient_field::Recipient r{address(i), "Person " + std::to_string(i)};
        (i < kAttendees - kOptional ? form.required : form.optional).push_back(std::move(r));
    }
    return form;
}

ui_kit::Handle<ew::EventWindow> open_window(const std::shared_ptr<BusySource>& source) {
    ew::EventWindowSetup setup;
    setup.source = source;
    setup.settings = settings();
    setup.now = time::add_minutes(CivilDateTime::at(kMonday), 8 * 60);
    setup.calendars = {BusySource::calendar()};
    setup.zones = {berlin(), time::TimeZone::utc()};
    setup.form = meeting();
    return ew::EventWindow::create(ui_kit::App::current(), std::move(setup));
}

// What the window's search is read against: everyone's periods of the fourteen days, asked
// once, and the request the window makes.
struct Floor {
    std::vector<av::Attendee> attendees;
    av::SuggestionRequest request;
    std::vector<std::int64_t> sums;

    explicit Floor(BusySource& source) {
        const ew::EventForm form = meeting();
        std::vector<std::string> addresses{kUser};
        for (const auto& r : form.required)
            addresses.push_back(r.address);
        for (const auto& r : form.optional)
            addresses.push_back(r.address);
        const auto answers = source.availability(addresses, kMonday, *time::add_days(kMonday, 14),
                                                 berlin(), std::nullopt);
        for (std::size_t i = 0; i < answers.size(); ++i)
            attendees.push_back({i > form.required.size(), answers[i].second});
        const cui::WeekConfig config = settings();
        request.weekdays = config.work_days;
        request.duration = 60;
        request.work_start = config.work_start;
        request.work_end = config.work_end;
        request.step = 30;
        // The view searches from the later of the shown day's midnight and the window's now.
        request.now = time::add_minutes(CivilDateTime::at(kMonday), 8 * 60);
        request.days = 14;
        request.max_count = 5;
    }

    // The library's search alone, and every busy period's start and end read once.
    double run_ms() {
        const auto start = list_frame::Clock::now();
        auto found = av::suggest_times(attendees, request);
        benchmark::DoNotOptimize(found.data());
        sums.clear();
        for (const auto& a : attendees)
            for (const auto& p : *a.busy)
                sums.push_back(std::int64_t{p.start.hour} * 60 + p.start.minute + p.end.hour * 60 +
                               p.end.minute + std::int64_t(p.status));
        benchmark::DoNotOptimize(sums.data());
        benchmark::ClobberMemory();
        return list_frame::ms(list_frame::Clock::now() - start);
    }
};

void settle() {
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
}

void BM_EventWindowDraw(benchmark::State& state) {
    gui();
    const auto source = std::make_shared<BusySource>(busy_periods());
    Floor floor_run(*source);
    QImage image(QSize(1280, 860), QImage::Format_ARGB32_Premultiplied);
    std::optional<frame_floor::Frame> frame;
    double ours = 0, floor = 0, searching = 0, search_floor = 0;
    int rounds = 0;
    bool panes = true;
    std::size_t suggestions = 0;
    for (auto _ : state) {
        const auto start = list_frame::Clock::now();
        auto window = open_window(source);
        auto view = std::make_unique<cui::event_view::EventWindowView>(window, nullptr);
        view->resize(1280, 860);
        view->show();
        settle();
        view->render(&image);
        const double took = list_frame::ms(list_frame::Clock::now() - start);
        benchmark::DoNotOptimize(image.constBits());
        panes = panes && view->two_panes();

        // The same search as the view's, through the window's source, for its share.
        const auto search_start = list_frame::Clock::now();
        const auto& w = window.read();
        const auto found = ew::free_time_suggestions(*w.source, w.form, w.settings,
                                                     floor_run.request.now, std::nullopt);
        searching += list_frame::ms(list_frame::Clock::now() - search_start);
        suggestions = found.size();
        if (!frame)
            frame = frame_floor::record(*view, image.size());

        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ours += took;
        const double search_only = floor_run.run_ms();
        search_floor += search_only;
        const auto paint_start = list_frame::Clock::now();
        frame_floor::paint(image, *frame);
        benchmark::DoNotOptimize(image.constBits());
        floor += search_only + list_frame::ms(list_frame::Clock::now() - paint_start);
        state.SetIterationTime(took / 1000);
        ++rounds;
    }
    if (!panes)
        state.SkipWithError("the window did not show the availability beside the form");
    list_frame::report(state, ours, floor, rounds, 16);
    state.counters["people"] = double(floor_run.attendees.size());
    state.counters["suggestions"] = double(suggestions);
    state.counters["search_ms"] = searching / rounds;
    state.counters["search_floor_ms"] = search_floor / rounds;
    state.counters["floor_items"] = frame ? double(frame_floor::items(*frame)) : 0;
}

void BM_FreeTimeSearch(benchmark::State& state) {
    gui();
    const auto source = std::make_shared<BusySource>(busy_periods());
    Floor floor_run(*source);
    const ew::EventForm form = meeting();
    const cui::WeekConfig config = settings();
    double ours = 0, floor = 0;
    int rounds = 0;
    std::size_t suggestions = 0, people = 0;
    for (auto _ : state) {
        const auto start = list_frame::Clock::now();
        const auto rows = ew::availability_people(*source, form);
        const auto found =
            ew::free_time_suggestions(*source, form, config, floor_run.request.now, std::nullopt);
        const double took = list_frame::ms(list_frame::Clock::now() - start);
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(found.data());
        people = rows.size();
        suggestions = found.size();
        ours += took;
        floor += floor_run.run_ms();
        state.SetIterationTime(took / 1000);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, 16);
    state.counters["people"] = double(people);
    state.counters["suggestions"] = double(suggestions);
}

} // namespace

BENCHMARK(BM_EventWindowDraw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTimeSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);
