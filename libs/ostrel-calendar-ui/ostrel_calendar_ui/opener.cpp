/*
 * Turns a request for an appointment window into a form, its setup and an open window, and keeps
 * track of the windows opened this way. A request passes through `form_of` and `window_setup` into
 * `build_event_window`, which creates the entity first and then the window showing it. The opener
 * class at the end keeps one entry per open window, so that asking again for the same stored event
 * brings its window forward and a source change reaches the windows still open.
 */
#include "ostrel_calendar_ui/opener.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/event_view.hpp"

#include <QApplication>
#include <algorithm>
#include <array>
#include <ostrel_core/text.hpp>
#include <string>
#include <utility>

namespace ostrel_calendar_ui::module {

namespace kit = ui_kit::widgets;
namespace ew = event_window;
namespace rf = ostrel_ui::recipient_field;
using model::time::TimeZone;

namespace {

// Offered in this order after the display zone and the form's own zone; see `window_zones`.
constexpr std::array<std::string_view, 9> usual_zones = {
    "UTC",
    "Europe/London",
    "Europe/Berlin",
    "Europe/Athens",
    "America/New_York",
    "America/Chicago",
    "America/Los_Angeles",
    "Asia/Kolkata",
    "Asia/Tokyo",
};

// Minutes since midnight, seconds ignored: 14:45 gives 14 * 60 + 45 = 885.
std::int32_t minute_of(const CivilDateTime& at) {
    return at.hour * 60 + at.minute;
}

// The form's starting values, from one of three sources: a series split at an occurrence, a stored
// event, or a blank draft at the requested slot. `following` without an occurrence falls through
// to the plain event draft, since there is no point to split at.
ew::EventForm form_of(const OpenRequest& request) {
    const TimeZone& display = request.week.display_zone;
    if (request.event) {
        if (request.following && request.occurrence)
            return ew::draft_from_following(*request.event, *request.occurrence, display);
        ew::EventForm form = ew::draft_from_event(*request.event, display);
        // The module's title wins where it has one: the text shown for a private appointment.
        if (!request.title.empty())
            form.title = request.title;
        return form;
    }
    ew::EventForm form =
        ew::new_draft(request.calendar_id, request.start.date(), minute_of(request.start), display);
    // Only an end after the start replaces the one `new_draft` chose. A request from 09:00 to
    // 10:30 sets `end_minute` to 630; with equal or reversed times the draft's own end stays.
    if (request.start < request.end) {
        form.end_date = request.end.date();
        form.end_minute = minute_of(request.end);
    }
    form.title = request.title;
    // An empty name becomes no name at all, so the recipient never carries an empty string as its
    // name.
    for (const auto& person : request.attendees)
        form.required.push_back(rf::Recipient{
            person.address, person.name.empty() ? std::nullopt : std::optional(person.name)});
    return form;
}

} // namespace

// The writable calendars in their given order, plus the form's own calendar at the end when it is
// not among them. With A writable and B read-only, an event in B gets A, B, so its calendar can
// still be shown. An id not found in `all` adds nothing.
std::vector<model::calendar::Calendar>
window_calendars(const std::vector<model::calendar::Calendar>& all, std::string_view calendar_id) {
    std::vector<model::calendar::Calendar> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [](const auto& c) { return c.writable; });
    const auto has = [&](const auto& c) { return c.id == calendar_id; };
    if (std::none_of(out.begin(), out.end(), has)) {
        const auto own = std::find_if(all.begin(), all.end(), has);
        if (own != all.end())
            out.push_back(*own);
    }
    return out;
}

// Display zone first, form zone second, then the usual ones, each zone once. Display Europe/Berlin
// with a form in Asia/Tokyo starts Berlin, Tokyo, UTC, Europe/London and does not repeat the first
// two later. A usual name that yields no zone is skipped.
std::vector<TimeZone> window_zones(const TimeZone& display, const TimeZone& form_zone) {
    std::vector<TimeZone> out;
    const auto add = [&](const TimeZone& zone) {
        if (std::find(out.begin(), out.end(), zone) == out.end())
            out.push_back(zone);
    };
    add(display);
    add(form_zone);
    for (const std::string_view name : usual_zones)
        if (const auto zone = TimeZone::named(name))
            add(*zone);
    return out;
}

// Consumes the request, so the order matters: the form, the read-only decision and the zones read
// `event`, `source` and `week` before these are moved into the setup.
ew::EventWindowSetup window_setup(OpenRequest request) {
    ew::EventWindowSetup setup;
    setup.form = form_of(request);
    CalendarSource& source = *request.source;
    const std::vector<model::calendar::Calendar> all = source.calendars();
    if (request.event) {
        const model::event::CalendarUser user = source.identity();
        // Another person's meeting is an invitation and read-only even when its calendar is
        // writable; `event_is_editable` decides only for the rest. A new appointment skips both
        // and keeps the setup's defaults.
        if (request.event->organized_by_other(user.address)) {
            setup.invitation = true;
            setup.read_only = true;
        } else {
            setup.read_only = !event_is_editable(*request.event, all);
        }
    }
    setup.calendars = window_calendars(all, setup.form.calendar_id);
    setup.zones = window_zones(request.week.display_zone, setup.form.zone);
    setup.event = std::move(request.event);
    setup.occurrence = request.occurrence;
    setup.following = request.following;
    setup.source = std::move(request.source);
    setup.settings = std::move(request.week);
    // Clamped so that hour and minute stay within a day: 885 becomes 14:45, and 1500 becomes 23:59
    // rather than hour 25.
    const std::int32_t minute = std::clamp(request.now_minute, 0, 1439);
    setup.now = CivilDateTime::at(request.today, static_cast<std::uint8_t>(minute / 60),
                                  static_cast<std::uint8_t>(minute % 60));
    setup.on_done = std::move(request.on_done);
    setup.meeting_first = request.meeting;
    setup.panes = std::move(request.availability_panes);
    setup.meetings = std::move(request.meetings);
    return setup;
}

// None without a `QApplication`, which widgets need, or when the window did not open. The first
// check comes before the entity is created, so nothing is built in that case.
std::optional<OpenedEventWindow> build_event_window(OpenRequest request, ui_kit::App& app) {
    app.assert_main_thread();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    auto entity = ew::EventWindow::create(app, window_setup(std::move(request)));
    kit::WindowOptions options;
    options.title = texts::window_title(entity.read().form.title);
    options.width = event_window_width;
    options.height = event_window_height;
    options.centred = true;
    kit::WindowHandle window = kit::open_window(options, [&](kit::Root& root) -> QWidget* {
        auto* os_window = qobject_cast<kit::Window*>(root.window());
        // Before the content exists, so that its dialogs and notices already find the window.
        entity.update([&](ew::EventWindow& w, ew::EventWindow::Ctx&) {
            w.window = kit::WindowHandle(os_window);
        });
        return new event_view::EventWindowView(entity, nullptr);
    });
    if (!window.is_open())
        return std::nullopt;
    (void)window.on_should_close(ew::EventWindow::should_close_hook(entity.downgrade()));
    // Showing laid the fields out anew, which may have taken the focus they were given.
    entity.read().focus_first();
    // The entity lives as long as its window.
    (void)window.on_closed([entity] { (void)entity; });
    // The close callback above holds its own handle, so the caller may drop the returned entity
    // without ending it while the window is open.
    return OpenedEventWindow{std::move(entity), std::move(window)};
}

namespace {

class EventWindowOpener final : public WindowOpener {
public:
    explicit EventWindowOpener(ui_kit::App& app) : app_(app) {}

    std::optional<WindowId> open(OpenRequest request) override {
        prune();
        std::optional<Key> key;
        // Taken before the request is moved into `build_event_window`. A new appointment has no
        // key, so it never matches an entry and always gets a window of its own.
        if (request.event)
            key = Key{request.event->id, request.occurrence, request.following};
        if (key) {
            for (const auto& entry : *windows_) {
                // The new request is dropped here, its `on_done` included; the open window keeps
                // what it was first opened with.
                if (entry.key == key) {
                    (void)entry.window.activate();
                    return entry.window.id();
                }
            }
        }
        auto opened = build_event_window(std::move(request), app_);
        if (!opened)
            return std::nullopt;
        const kit::WindowHandle window = opened->window;
        const WindowId id = window.id();
        // Holds the entity weakly: the entity's life follows its window, not this list.
        windows_->push_back({key, window, opened->entity.downgrade()});
        (void)window.on_closed([list = std::weak_ptr(windows_), id] {
            // The weak pointer lets a window outlive the opener; its close then finds no list and
            // does nothing.
            if (const auto windows = list.lock())
                std::erase_if(*windows, [&](const Entry& e) { return e.window.id() == id; });
        });
        return id;
    }

    bool exists(WindowId window) override {
        prune();
        return find(window) != nullptr;
    }

    void activate(WindowId window) override {
        if (const Entry* entry = find(window))
            (void)entry->window.activate();
    }

    void source_changed() override {
        prune();
        // A copy: a window that closes meanwhile takes its entry out of the list.
        const std::vector<Entry> entries = *windows_;
        for (const Entry& entry : entries)
            if (const auto window = entry.entity.upgrade())
                window->update([](ew::EventWindow& w, ew::EventWindow::Ctx& ctx) {
                    w.on_source_changed(ctx);
                });
    }

private:
    // A stored event by id and, for one occurrence, its recurrence id; a new one has none.
    struct Key {
        std::string event_id;
        std::optional<CivilDateTime> occurrence;
        bool following = false;
        // All three fields count: one occurrence alone and "this and all following" from that same
        // occurrence are two different windows.
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        std::optional<Key> key;
        kit::WindowHandle window;
        ui_kit::Weak<ew::EventWindow> entity;
    };

    // Run before lookups in `open`, `exists` and `source_changed`, so an entry whose window is no
    // longer open is neither reused nor reported.
    void prune() {
        std::erase_if(*windows_, [](const Entry& e) { return !e.window.is_open(); });
    }
    // The pointer refers into the vector and holds only until the list next changes.
    const Entry* find(WindowId id) const {
        const auto it = std::find_if(windows_->begin(), windows_->end(),
                                     [&](const Entry& e) { return e.window.id() == id; });
        return it == windows_->end() ? nullptr : &*it;
    }

    ui_kit::App& app_;
    // Shared so that the close callbacks can hold it weakly; the opener is its lasting owner.
    std::shared_ptr<std::vector<Entry>> windows_ = std::make_shared<std::vector<Entry>>();
};

} // namespace

// The opener keeps a reference to `app`, which must therefore outlive it.
std::shared_ptr<WindowOpener> make_window_opener(ui_kit::App& app) {
    return std::make_shared<EventWindowOpener>(app);
}

} // namespace ostrel_calendar_ui::module
