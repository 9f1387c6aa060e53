// The calendar module in the real shell, in a real X window (run by xvfb-run-test under Xvfb
// with openbox), over the program's calendar source on the in-process calendar server with the
// real sync and cache behind it: own, read-only and shared calendars, a single appointment, a
// weekly series and an invitation. The week, the header's buttons, the month by its key with a
// day's overflow line, the arrow key inside and outside the page, a drag with the pointer that
// reaches the server and survives a restart over the same cache, a series drag answered "only
// this one", and a reminder dismissed from its desktop notification (the notification daemon
// is dbusmock on a bus of the test's own). The appointment window as a user works it: written
// from its key, typed into, saved to the server and shown after a restart, opened once per
// appointment, closed unchanged without a question, a new meeting, and reply with meeting from a
// message of the mail module. With OSTREL_CALENDAR_SCREENSHOTS set to a directory, the window is
// also shot there, week and month and the appointment window, in German and English, light and
// dark.
#include "../../apps/ostrel/tests/fixed_token.hpp"
#include "../../apps/ostrel/tests/log_env.hpp"
#include "../../apps/ostrel/tests/portal_server.hpp"
#include "../../libs/ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "../../libs/ostrel-platform/tests/dbus_session.hpp"
#include "../../libs/ostrel-ui/tests/window/window_test.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <cstdlib>
#include <date/date.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/main/hub_wiring.hpp>
#include <ostrel/main/launch_channel.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel/platform/hub.hpp>
#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/shell/module_opener.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/shell_view.hpp>
#include <ostrel/sources/local_zone.hpp>
#include <ostrel/sources/meetings/meeting_follower.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_calendar_ui/event_view.hpp>
#include <ostrel_calendar_ui/event_window.hpp>
#include <ostrel_calendar_ui/views.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <test_support/threads.hpp>
#include <test_support/tls_server.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace kit = ui_kit::widgets;
namespace shell = ostrel::shell;
namespace host = ostrel::sources::host;
namespace time = ostrel_calendar_model::time;
using ostrel_calendar_ui::ViewKind;
using ostrel_calendar_ui::views::CalendarView;
using ostrel_test::FakeCalendarServer;
using shell::calendar_slot::CalendarModule;
using Value = FakeCalendarServer::Value;
using window_test::eventually_in_loop;

const QString notifications = QStringLiteral("org.freedesktop.Notifications");
const QString mock_path = QStringLiteral("/org/freedesktop/Notifications");
const QString mock_interface = QStringLiteral("org.freedesktop.DBus.Mock");

std::string iso(const time::Date& d, int hour, int minute) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", int(d.year), int(d.month),
                  int(d.day), hour, minute);
    return text;
}

time::Date plus(const time::Date& d, std::int64_t days) {
    return *time::add_days(d, days);
}

// The server's session document: the user's own account "A" and the shared account "B", both
// over the calendar server's API, which the session's origin relays; with `contacts`, "A" also
// holds the address book of the contacts server.
std::string session_document(bool contacts) {
    const std::string api = "/jmap/api";
    Value caps = {
        {"urn:ietf:params:jmap:core",
         {{"maxSizeRequest", 10000000}, {"maxCallsInRequest", 16}, {"maxObjectsInGet", 500}}},
        {"urn:ietf:params:jmap:calendars", Value::object()},
        {"urn:ietf:params:jmap:principals", Value::object()},
        {"urn:ietf:params:jmap:principals:availability", Value::object()}};
    Value own = {{"name", "anna@example.org"},
                 {"isPersonal", true},
                 {"isReadOnly", false},
                 {"accountCapabilities",
                  {{"urn:ietf:params:jmap:calendars", Value::object()},
                   {"urn:ietf:params:jmap:principals:owner", {{"principalId", "P1"}}}}}};
    Value primary = {{"urn:ietf:params:jmap:calendars", "A"}};
    if (contacts) {
        caps["urn:ietf:params:jmap:contacts"] = Value::object();
        own["accountCapabilities"]["urn:ietf:params:jmap:contacts"] = Value::object();
        primary["urn:ietf:params:jmap:contacts"] = "A";
    }
    Value team = {{"name", "team@example.org"},
                  {"isPersonal", false},
                  {"isReadOnly", false},
                  {"accountCapabilities", {{"urn:ietf:params:jmap:calendars", Value::object()}}}};
    return Value{{"capabilities", caps},
                 {"accounts", {{"A", own}, {"B", team}}},
                 {"primaryAccounts", primary},
                 {"username", "anna@example.org"},
                 {"apiUrl", api},
                 {"downloadUrl", api + "/download/{accountId}/{blobId}/{name}?type={type}"},
                 {"uploadUrl", api + "/upload/{accountId}/"},
                 {"eventSourceUrl", api + "/events?types={types}"},
                 {"state", "1"}}
        .dump();
}

Value event(const std::string& title, const std::string& calendar, const std::string& start,
            const char* duration) {
    return Value{{"@type", "Event"},
                 {"uid", "uid-" + title},
                 {"title", title},
                 {"start", start},
                 {"duration", duration},
                 {"timeZone", ostrel::sources::local_zone().name()},
                 {"calendarIds", {{calendar, true}}}};
}

// The week of today, Monday first; the server holds, in the own calendar, "Planung" on Monday
// 10:00, the weekly series "Jour fixe" on Wednesdays 14:00 and Carl's invitation "Einladung" on
// Thursday 09:00; "Feiertag" on Friday in the read-only calendar; and "Team" on Tuesday 15:00
// in the shared account's calendar.
struct Seeded {
    FakeCalendarServer server;
    // Set before the first start: the account's address book, relayed as the calendar is.
    std::unique_ptr<contacts_test_server::FakeContactsServer> contacts;
    std::shared_ptr<ostrel_jmap::http::Transport> relay =
        ostrel_jmap::http::AgentTransport::create(10s);
    // The session, and the API relayed to the calendar server, on one origin.
    ostrel_test::TlsServer session_server;
    time::Date today = shell::calendar_slot::local_today(ostrel::sources::local_zone());
    time::Date monday;
    std::string single, series, invitation;

    Seeded()
        : session_server([this](ostrel_test::Connection& c, const ostrel_test::Request& r) {
              if (r.method != "POST") {
                  c.respond(200, session_document(contacts != nullptr));
                  return;
              }
              // The contacts requests name their capability; everything else is the calendar's.
              const bool for_contacts =
                  contacts && r.body.find("urn:ietf:params:jmap:contacts") != std::string::npos;
              const auto answer = relay->send(ostrel_jmap::http::HttpRequest::post(
                  for_contacts ? contacts->origin() + "/jmap/api" : server.session().api_url,
                  "application/json", r.body));
              if (!answer)
                  c.respond(502, "relay");
              else
                  c.respond(answer->status, answer->body);
          }) {
        monday = plus(today, -*time::weekday(today)); // Monday is 0
        {
            const std::lock_guard lock(server.mutex);
            server.accounts["A"].calendars = {
                Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}},
                Value{{"id", "C2"}, {"name", "Feiertage"}, {"myRights", {{"mayWriteAll", false}}}}};
            server.accounts["B"].calendars = {
                Value{{"id", "C3"}, {"name", "Team"}, {"myRights", {{"mayWriteAll", true}}}}};
        }
        single = server.add_event(event("Planung", "C1", iso(monday, 10, 0), "PT1H"));
        Value weekly = event("Jour fixe", "C1", iso(plus(monday, 2), 14, 0), "PT1H");
        weekly["recurrenceRules"] =
            Value::parse(R"([{"@type": "RecurrenceRule", "frequency": "weekly", "count": 4}])");
        series = server.add_event(weekly);
        Value invited = event("Einladung", "C1", iso(plus(monday, 3), 9, 0), "PT30M");
        invited["participants"] =
            Value::parse(R"({"o": {"email": "carl@example.org", "roles": {"owner": true}},
                             "a": {"email": "anna@example.org", "roles": {"attendee": true},
                                   "participationStatus": "needs-action"}})");
        invitation = server.add_event(invited);
        server.add_event(event("Feiertag", "C2", iso(plus(monday, 4), 13, 0), "PT1H"));
        Value team = event("Team", "C3", iso(plus(monday, 1), 15, 0), "PT1H");
        server.add_event(team, "B");
    }

    std::string session_url() const { return session_server.url("/jmap/session"); }
};

std::size_t sync_threads() {
    return test_support::threads_named("ostrel-jmap-calendar-sync");
}

// The real shell and its view in a window of its own, on the calendar page, its module sources
// over the calendar server; a cache and a log directory that outlive a restart.
struct ShellRun {
    Seeded& seeded;
    const std::filesystem::path dir;
    kit::WindowHandle window;
    std::optional<ui_kit::Handle<ostrel::ui_memory::UiMemory>> memory;
    std::optional<ui_kit::Handle<shell::Shell>> shell_handle;
    std::function<void(const shell::HubRequest&)> start_hub;

    std::shared_ptr<ostrel_core::store::Store> mail;
    std::optional<time::TimeZone> zone;
    // When set, the meeting service the program reaches after sign-in.
    std::shared_ptr<ostrel::sources::meetings::MeetingsAdapter> meetings;

    ShellRun(Seeded& s, std::filesystem::path d,
             std::function<void(const shell::HubRequest&)> hub = {},
             std::shared_ptr<ostrel_core::store::Store> mail_store = nullptr,
             std::optional<time::TimeZone> display_zone = std::nullopt,
             std::shared_ptr<ostrel::sources::meetings::MeetingsAdapter> meeting_service = nullptr)
        : seeded(s), dir(std::move(d)), start_hub(std::move(hub)), mail(std::move(mail_store)),
          zone(std::move(display_zone)), meetings(std::move(meeting_service)) {
        open();
    }
    ~ShellRun() { close(); }

    void open() {
        auto& app = ui_kit::App::current();
        memory = app.make<ostrel::ui_memory::UiMemory>(
            ostrel::ui_memory::UiMemory::load_from(dir / "ui-state.json"));
        const std::string session = seeded.session_url();
        shell::ShellInputs inputs{
            .mail_source = mail,
            .engine = nullptr,
            .settings = std::nullopt,
            .ui_memory = *memory,
            .launcher_loader = nullptr,
            .sign_in_view = {},
            .opener = nullptr,
            .about = nullptr,
            .initial_module = shell::ModuleKind::Calendar,
            .start_hub = start_hub,
            .module_sources =
                [session, cache = dir / "cache"] {
                    return std::optional(shell::ModuleSourceInputs{
                        .connect =
                            [session]() -> std::expected<host::Connection, host::SourceState> {
                            return host::Connection{session, "anna@example.org"};
                        },
                        .tokens = std::make_shared<FixedToken>(),
                        .transport = ostrel_jmap::http::AgentTransport::create(5s),
                        // Nobody listens there: the tasks page stays offline.
                        .tasks_server = "https://127.0.0.1:1",
                        .account = {"anna@example.org", host::url_origin(session)},
                        .cache_dir = cache,
                    });
                },
            .mail_host = std::nullopt,
            .categories = {},
            .search_index = {},
            .attachment_policy = {},
        };
        window = kit::open_window({"velkMail", 1200, 800});
        shell_handle = shell::Shell::create(std::move(inputs), window, app);
        // As the launch does once the mail sign-in is known.
        if (meetings)
            ostrel::sources::meetings::follow_meetings(*shell_handle->read().calendar,
                                                       shell_handle->read().calendar_proxy,
                                                       meetings, window);
        (void)window.update([&](kit::Window& w) {
            w.root().set_content(new shell::ShellView(*shell_handle, window));
        });
        // The test's own display zone instead of the machine's.
        if (zone)
            act([&](CalendarModule& m, CalendarModule::Ctx& ctx) {
                auto week = m.week();
                week.display_zone = *zone;
                m.set_week(std::move(week), ctx);
            });
    }

    void close() {
        if (window.is_open())
            window.window()->close();
        shell_handle.reset();
        memory.reset();
        // The store goes on a thread of its own; the next start opens its file again.
        EXPECT_TRUE(eventually_in_loop([] { return sync_threads() == 0; }));
    }

    CalendarModule& module_state() const {
        return const_cast<CalendarModule&>(shell_handle->read().calendar->read());
    }
    const ui_kit::Handle<CalendarModule>& module() const { return *shell_handle->read().calendar; }
    template <class F> void act(F fn) {
        module().update([&](CalendarModule& m, CalendarModule::Ctx& ctx) { fn(m, ctx); });
    }
    // The page has no meta object of its own: found by its name.
    CalendarView* page() const {
        return dynamic_cast<CalendarView*>(window.window()->findChild<QWidget*>("calendar-module"));
    }
    QWidget* at(const char* id) const {
        QWidget* w = kit::testing::find(window.window(), ui_kit::ElementId(id));
        return w != nullptr && w->isVisible() ? w : nullptr;
    }
    // The link status's click asks each running store for a sync.
    void ask_for_sync() const { shell_handle->read().link_status->read().click(); }
};

// The timed items the grid draws now, by title: (day column, start minute).
std::vector<std::pair<std::size_t, std::int32_t>> drawn(const CalendarView* page,
                                                        const std::string& title) {
    std::vector<std::pair<std::size_t, std::int32_t>> at;
    if (page == nullptr || page->grid() == nullptr)
        return at;
    const auto& days = page->grid()->grid().days;
    for (std::size_t d = 0; d < days.size(); ++d)
        for (const auto& item : days[d].timed)
            if (std::string(item.title.view()) == title)
                at.emplace_back(d, item.start);
    return at;
}

const scheduler::views::time_grid::PlacedBlock* block_of(const CalendarView* page,
                                                         const std::string& title) {
    for (const auto& block : page->grid()->body()->blocks())
        if (block.title.toStdString() == title)
            return &block;
    return nullptr;
}

bool xdotool(const QStringList& args) {
    return window_test::xdotool(args).has_value();
}

QStringList at_point(QPoint p) {
    return {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())};
}

// The window's button of this element id, wherever it shows (the questions open over it).
QAbstractButton* visible_button(const char* id) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto* b =
                qobject_cast<QAbstractButton*>(kit::testing::find(top, ui_kit::ElementId(id)));
            b != nullptr && b->isVisible())
            return b;
    }
    return nullptr;
}

// The global point `dy` below the top of the quarter-hour drop zone at `minute` of day column
// `day`, shown while a drag runs: the press's distance below the block's top.
QPoint zone_point(const CalendarView* page, std::size_t day, std::int32_t minute, int dy) {
    auto* body = page->grid()->body();
    const QRectF zone = body->zone_rect(day, std::size_t(minute / 15));
    return body->mapToGlobal(QPointF(zone.center().x(), zone.top() + dy).toPoint());
}

// Presses at `from`, moves in steps to `to` and stops there, holding the button.
void drag_to(QPoint from, const std::function<QPoint()>& target) {
    ASSERT_TRUE(xdotool(at_point(from)));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // The drag takes hold where the pointer first moves, still on the pressed block.
    ASSERT_TRUE(xdotool(at_point(from + QPoint(0, 2))));
    // The drop zones show once the page draws the drag; the next move, still on the pressed
    // block, is where the drag takes hold.
    CalendarView* page = dynamic_cast<CalendarView*>(
        QApplication::activeWindow()->findChild<QWidget*>("calendar-module"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(eventually_in_loop([&] { return page->grid()->grid().zones_shown(); }));
    ASSERT_TRUE(xdotool(at_point(from + QPoint(0, 3))));
    // The X server hands the move on in its own time; a later move taken as the first would
    // shift the whole drag by the distance between them.
    ASSERT_TRUE(eventually_in_loop([&] {
        const auto& drag = page->entity().read().drag();
        return drag && drag->drag.origin.has_value();
    }));
    const QPoint to = target();
    for (int step = 1; step <= 4; ++step) {
        const QPoint p = from + (to - from) * step / 4;
        ASSERT_TRUE(xdotool(at_point(p)));
        QApplication::processEvents();
    }
}

std::vector<QVariantList> notify_calls(ostrel_platform::testing::DbusSession& session) {
    std::vector<QVariantList> calls;
    QDBusMessage call = QDBusMessage::createMethodCall(notifications, mock_path, mock_interface,
                                                       QStringLiteral("GetMethodCalls"));
    call.setArguments({QStringLiteral("Notify")});
    const QDBusMessage reply = session.bus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        arg.beginStructure();
        qulonglong timestamp = 0;
        QVariantList args;
        arg >> timestamp >> args;
        arg.endStructure();
        calls.push_back(std::move(args));
    }
    arg.endArray();
    return calls;
}

bool invoke(ostrel_platform::testing::DbusSession& session, uint id, const char* action) {
    QVariantList wrapped{QVariant::fromValue(QDBusVariant(id)),
                         QVariant::fromValue(QDBusVariant(QString::fromLatin1(action)))};
    QDBusMessage call = QDBusMessage::createMethodCall(notifications, mock_path, mock_interface,
                                                       QStringLiteral("EmitSignal"));
    call.setArguments(
        {notifications, QStringLiteral("ActionInvoked"), QStringLiteral("us"), wrapped});
    return session.bus().call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

// ---- the appointment window ------------------------------------------------------------------

using ostrel_calendar_ui::event_view::EventWindowView;
using ostrel_calendar_ui::event_window::EventWindow;

// The appointment windows on screen.
std::vector<EventWindowView*> event_windows() {
    std::vector<EventWindowView*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (auto* view = top->findChild<EventWindowView*>("event-window"))
                out.push_back(view);
    return out;
}

// The one appointment window on screen, once it shows and is active.
EventWindowView* the_event_window() {
    const auto all = event_windows();
    return all.size() == 1 && all.front()->window() == QApplication::activeWindow() ? all.front()
                                                                                    : nullptr;
}

const EventWindow& state_of(const EventWindowView* view) {
    return view->entity().read();
}

// Whether the keyboard focus is inside the part of this element id.
bool focus_in(QWidget* top, const char* id) {
    QWidget* part = kit::testing::find(top, ui_kit::ElementId(id));
    QWidget* focus = QApplication::focusWidget();
    return part != nullptr && focus != nullptr && (part == focus || part->isAncestorOf(focus));
}

// A click of the pointer through the X server, in the middle of the widget (or at `local`).
bool click_on(const QWidget* w, std::optional<QPoint> local = std::nullopt) {
    const QPoint at = w->mapToGlobal(local.value_or(w->rect().center()));
    // A move to where the pointer already is never reports back.
    if (QCursor::pos() != at &&
        !xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}))
        return false;
    return xdotool({"click", "1"});
}

// The window brought forward as the desktop's window list does it: the program's own request
// may lose to the focus the user gave another window.
bool activate(QWidget* top) {
    return xdotool({"windowactivate", "--sync", QString::number(top->winId())}) &&
           eventually_in_loop([&] { return QApplication::activeWindow() == top; });
}

// Keys through the X server to the focused window, e.g. "ctrl+s".
bool keys(const char* keystrokes) {
    return xdotool({"key", "--clearmodifiers", keystrokes});
}

bool type(const QString& text) {
    return xdotool({"type", "--delay", "20", text});
}

QString german_date(const time::Date& d) {
    return QString::asprintf("%02d.%02d.%04d", int(d.day), int(d.month), int(d.year));
}

// The grid's block of `title` in day column `day` at `minute`.
const scheduler::views::time_grid::PlacedBlock*
block_at(const CalendarView* page, const std::string& title, std::size_t day, std::int32_t minute) {
    if (page == nullptr || page->grid() == nullptr)
        return nullptr;
    const auto& days = page->grid()->grid().days;
    for (const auto& block : page->grid()->body()->blocks())
        if (block.title.toStdString() == title && block.day == day && block.day < days.size() &&
            block.item < days[block.day].timed.size() &&
            days[block.day].timed[block.item].start == minute)
            return &block;
    return nullptr;
}

// The server's events of this title in the user's account.
std::vector<Value> server_events(FakeCalendarServer& server, const std::string& title) {
    const std::lock_guard lock(server.mutex);
    std::vector<Value> out;
    for (const auto& [id, e] : server.accounts["A"].events)
        if (e.value("title", "") == title)
            out.push_back(e);
    return out;
}

// The window as the X server shows it, into OSTREL_CALENDAR_SCREENSHOTS when that is set.
void shoot(QWidget* top, const std::string& stage) {
    const char* target = std::getenv("OSTREL_CALENDAR_SCREENSHOTS");
    if (target == nullptr || top == nullptr)
        return;
    // No hover highlight where the pointer happens to rest (a move to where it already is
    // would never report back).
    if (QCursor::pos() != QPoint(0, 0))
        window_test::xdotool({"mousemove", "--sync", "0", "0"});
    // A few turns for the syncs and the paint.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        kit::testing::run_pending();
        QTest::qWait(20);
    }
    const QImage shot = top->screen()->grabWindow(top->winId()).toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(target) + "/" + stage + ".png")));
}

// The menu popup open on screen.
QMenu* open_menu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// A mailbox with Bob's message to Anna in her inbox.
const std::string bob_subject = "Angebot für die Messe";

std::shared_ptr<ostrel_core::store::Store> bobs_mailbox() {
    namespace cs = ostrel_core::store;
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder({"Posteingang", cs::FolderId("a-inbox"), cs::AccountId("a"), std::nullopt,
                          0, 0, cs::FolderRole::Inbox});
    cs::Message m;
    m.id = cs::MessageId("bob-1");
    m.folder = cs::FolderId("a-inbox");
    m.date = cs::Instant{1'800'000'000, 0};
    m.subject = bob_subject;
    m.from = ostrel_core::Address{"bob@example.org", "Bob Brandt"};
    m.to = {ostrel_core::Address{"anna@example.org", "Anna"}};
    cs::MessageBody body;
    body.text = "Hallo Anna, wann passt es dir?";
    store->insert_message(m, body);
    return store;
}

// The accessible rows of the message list.
std::vector<QAccessibleInterface*> mail_rows(QWidget* list) {
    std::vector<QAccessibleInterface*> out;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int d) {
        if (a == nullptr || d > 32)
            return;
        if (a->role() == QAccessible::ListItem)
            out.push_back(a);
        for (int i = 0; i < a->childCount(); ++i)
            walk(a->child(i), d + 1);
    };
    if (list != nullptr)
        walk(QAccessible::queryAccessibleInterface(list), 0);
    return out;
}

class CalendarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        env.set("OSTREL_CACHE", std::nullopt);
        env.set("OSTREL_CACHE_DIR", (dir.path() / "cache").string());
        env.set("XDG_CONFIG_HOME", (dir.path() / "config").string());
        ostrel::main::init_logging();
        ASSERT_TRUE(ostrel_i18n::set_language("de"));
    }

    ostrel_test::Env env;
    ostrel_test::TempDir dir;
};

TEST_F(CalendarWindow, WeekMonthKeysDragsAndARestartOverTheServer) {
    Seeded seeded;
    std::optional<ShellRun> run(std::in_place, seeded, dir.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run->window.window()));
    run->window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(run->window.window()));

    // Today's week with what the server holds.
    ASSERT_TRUE(eventually_in_loop([&] {
        return run->page() != nullptr && run->page()->isVisible() &&
               !drawn(run->page(), "Team").empty() && !drawn(run->page(), "Jour fixe").empty();
    }));
    const CalendarView* page = run->page();
    EXPECT_EQ(run->module_state().view(), ViewKind::Week);
    EXPECT_EQ(run->module_state().visible_days().front(), seeded.monday);
    using Drawn = std::vector<std::pair<std::size_t, std::int32_t>>;
    EXPECT_EQ(drawn(page, "Planung"), (Drawn{{0, 600}}));
    EXPECT_EQ(drawn(page, "Team"), (Drawn{{1, 900}}));
    EXPECT_EQ(drawn(page, "Jour fixe"), (Drawn{{2, 840}}));
    EXPECT_EQ(drawn(page, "Einladung"), (Drawn{{3, 540}}));
    EXPECT_EQ(drawn(page, "Feiertag"), (Drawn{{4, 780}}));

    // The header's forward button goes a week on, its today button back.
    window_test::xdotool({"mousemove", "--sync", "0", "0"});
    ASSERT_NE(run->at("calendar-header-forward"), nullptr);
    QTest::mouseClick(run->at("calendar-header-forward"), Qt::LeftButton);
    ASSERT_TRUE(eventually_in_loop(
        [&] { return run->module_state().visible_days().front() == plus(seeded.monday, 7); }));
    EXPECT_EQ(drawn(run->page(), "Jour fixe"), (Drawn{{2, 840}}));
    EXPECT_TRUE(drawn(run->page(), "Planung").empty());
    ASSERT_NE(run->at("calendar-header-today"), nullptr);
    QTest::mouseClick(run->at("calendar-header-today"), Qt::LeftButton);
    ASSERT_TRUE(eventually_in_loop(
        [&] { return run->module_state().visible_days().front() == seeded.monday; }));
    EXPECT_EQ(run->module_state().anchor(), seeded.today);

    // "left" steps a day back only while the focus is inside the page.
    QWidget* outside = run->at("rail-mail");
    ASSERT_NE(outside, nullptr);
    outside->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(eventually_in_loop([&] { return QApplication::focusWidget() == outside; }));
    QTest::keyClick(outside, Qt::Key_Left);
    eventually_in_loop([] { return true; });
    EXPECT_EQ(run->module_state().anchor(), seeded.today);
    run->page()->focus_list();
    QWidget* inside = nullptr;
    ASSERT_TRUE(
        eventually_in_loop([&] { return (inside = QApplication::focusWidget()) != outside; }));
    ASSERT_NE(inside, nullptr);
    ASSERT_TRUE(run->at("calendar-module")->isAncestorOf(inside) ||
                run->at("calendar-module") == inside);
    QTest::keyClick(inside, Qt::Key_Left);
    ASSERT_TRUE(
        eventually_in_loop([&] { return run->module_state().anchor() == plus(seeded.today, -1); }));
    QTest::mouseClick(run->at("calendar-header-today"), Qt::LeftButton);
    ASSERT_TRUE(eventually_in_loop([&] { return run->module_state().anchor() == seeded.today; }));

    // Ctrl+Alt+4: the month; a day one appointment fuller than its lanes says "+1 weiterer".
    run->page()->focus_list();
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+4"}));
    ASSERT_TRUE(eventually_in_loop([&] {
        return run->module_state().view() == ViewKind::Month && run->page()->month() != nullptr &&
               run->page()->month()->isVisible() && run->page()->month()->view().max_lanes > 0;
    })) << "view "
        << int(run->module_state().view()) << ", focus in "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "nothing")
        << ", lanes " << run->page()->month()->view().max_lanes;
    const std::uint64_t lanes = run->page()->month()->view().max_lanes;
    // A day of the month outside this week, with nothing else on it.
    time::Date full = plus(seeded.today, 7);
    if (full.month != seeded.today.month)
        full = plus(seeded.today, -7);
    for (std::uint64_t i = 0; i <= lanes; ++i)
        seeded.server.add_event(
            event("Voll " + std::to_string(i), "C1", iso(full, 8 + int(i % 10), 0), "PT30M"));
    run->ask_for_sync();
    const date::year_month_day cell{date::year{full.year}, date::month{full.month},
                                    date::day{full.day}};
    ASSERT_TRUE(eventually_in_loop([&] {
        auto* month = run->page()->month();
        const auto& layout = month->layout();
        for (std::size_t w = 0; w < layout.weeks.size(); ++w)
            for (std::size_t d = 0; d < 7; ++d)
                if (layout.weeks[w].days[d] == cell)
                    return layout.overflow[w * 7 + d] == 1 && !month->more_rect(cell).isEmpty() &&
                           (*month->view().more_label)(1) == "+1 weiterer";
        return false;
    })) << "lanes "
        << lanes;

    // Back to the week: "Planung" dragged from Monday 10:00 to Tuesday 11:15.
    run->act([](CalendarModule& m, CalendarModule::Ctx& ctx) { m.set_view(ViewKind::Week, ctx); });
    ASSERT_TRUE(eventually_in_loop([&] {
        return run->page()->grid()->isVisible() && block_of(run->page(), "Planung") != nullptr;
    }));
    {
        const auto* block = block_of(run->page(), "Planung");
        const QPoint from = run->page()->grid()->body()->mapToGlobal(
            block->frame.topLeft().toPoint() + QPoint(int(block->frame.width() / 2), 4));
        drag_to(from, [&] { return zone_point(run->page(), 1, 11 * 60 + 15, 4); });
        ASSERT_TRUE(eventually_in_loop([&] {
            const auto& preview = run->page()->grid()->grid().preview_block;
            return preview && preview->day == 1 && preview->detail &&
                   std::string(preview->detail->view()) == "11:15–12:15";
        })) <<
            [&] {
                const auto& preview = run->page()->grid()->grid().preview_block;
                if (!preview)
                    return std::string(run->module_state().drag() ? "a drag, no preview"
                                                                  : "no drag");
                return "day " + std::to_string(preview->day) + ", " +
                       std::to_string(preview->start) + ", " + std::string(preview->title.view()) +
                       " / " + (preview->detail ? std::string(preview->detail->view()) : "-");
            }();
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
    }
    ASSERT_TRUE(eventually_in_loop([&] {
        return drawn(run->page(), "Planung") == Drawn{{1, 11 * 60 + 15}};
    }));
    ASSERT_TRUE(eventually_in_loop([&] {
        return seeded.server.event(seeded.single)["start"] == iso(plus(seeded.monday, 1), 11, 15);
    }));

    // A series occurrence dragged an hour later asks; "Nur dieser Termin" leaves an override.
    {
        const auto* block = block_of(run->page(), "Jour fixe");
        ASSERT_NE(block, nullptr);
        const QPoint from = run->page()->grid()->body()->mapToGlobal(
            block->frame.topLeft().toPoint() + QPoint(int(block->frame.width() / 2), 4));
        drag_to(from, [&] { return zone_point(run->page(), 2, 15 * 60, 4); });
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
    }
    QAbstractButton* only_this = nullptr;
    ASSERT_TRUE(
        eventually_in_loop([&] { return (only_this = visible_button("series-only-this")); }));
    EXPECT_EQ(only_this->text().toStdString(), "Nur dieser Termin");
    QTest::mouseClick(only_this, Qt::LeftButton);
    const std::string occurrence = iso(plus(seeded.monday, 2), 14, 0);
    ASSERT_TRUE(eventually_in_loop([&] {
        const Value e = seeded.server.event(seeded.series);
        return e.contains("recurrenceOverrides") && e["recurrenceOverrides"].contains(occurrence) &&
               e["recurrenceOverrides"][occurrence].value("start", "") ==
                   iso(plus(seeded.monday, 2), 15, 0);
    })) << seeded.server.event(seeded.series).dump();
    EXPECT_EQ(seeded.server.event(seeded.series)["start"], occurrence);

    // A restart over the same cache, with the server refusing everything: the moved
    // appointment is drawn where it was dropped.
    run.reset();
    {
        const std::lock_guard lock(seeded.server.mutex);
        seeded.server.every = FakeCalendarServer::Refusal{503, "busy"};
    }
    run.emplace(seeded, dir.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run->window.window()));
    ASSERT_TRUE(eventually_in_loop([&] {
        return run->page() != nullptr && run->page()->isVisible() &&
               drawn(run->page(), "Planung") == Drawn{{1, 11 * 60 + 15}};
    })) << "the cache does not show the drop";
    EXPECT_EQ(drawn(run->page(), "Jour fixe"), (Drawn{{2, 15 * 60}}));
}

TEST_F(CalendarWindow, AppointmentWrittenSavedAndReopened) {
    const time::TimeZone berlin = *time::TimeZone::named("Europe/Berlin");
    Seeded seeded;
    std::optional<ShellRun> run(std::in_place, seeded, dir.path(), nullptr, bobs_mailbox(), berlin);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run->window.window()));
    run->window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(run->window.window()));
    ASSERT_TRUE(eventually_in_loop([&] {
        return run->page() != nullptr && run->page()->isVisible() &&
               !drawn(run->page(), "Planung").empty();
    }));
    ASSERT_EQ(run->module_state().week().display_zone, berlin);
    const time::Date today = shell::calendar_slot::local_today(berlin);
    const time::Date tomorrow = plus(today, 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // Ctrl+Shift+A in the week: an untitled appointment in a window of its own, centred, the
    // title field focused.
    run->page()->focus_list();
    ASSERT_TRUE(keys("ctrl+shift+a"));
    EventWindowView* view = nullptr;
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    QWidget* top = view->window();
    EXPECT_EQ(top->windowTitle().toStdString(), "Unbenannt – Termin");
    // With the desktop's frame around it, the window lies on the screen, centred.
    const auto fitted = [&] {
        const QRect frame = top->frameGeometry();
        const QPoint off = frame.center() - screen.center();
        const QSize inside =
            QSize(1280, 860).boundedTo(screen.size() - (frame.size() - top->size()));
        return frame != top->geometry() && screen.contains(frame) && std::abs(off.x()) <= 1 &&
               std::abs(off.y()) <= 1 && top->size() == inside;
    };
    ASSERT_TRUE(eventually_in_loop(fitted)) << [&] {
        const QRect f = top->frameGeometry();
        return std::to_string(f.x()) + "," + std::to_string(f.y()) + " " +
               std::to_string(f.width()) + "x" + std::to_string(f.height()) + ", inside " +
               std::to_string(top->width()) + "x" + std::to_string(top->height());
    }();
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "event-title-input"); }));
    shoot(top, "event-new");

    // "Team" renames the window.
    ASSERT_TRUE(type("Team"));
    ASSERT_TRUE(eventually_in_loop([&] {
        return top->windowTitle().toStdString() == "Team – Termin";
    })) << top->windowTitle().toStdString();

    // Tomorrow 14:00, typed into the start's date and time fields.
    QWidget* date_input = kit::testing::find(top, ui_kit::ElementId("event-start-date-input"));
    QWidget* time_input = kit::testing::find(top, ui_kit::ElementId("event-start-time-input"));
    ASSERT_NE(date_input, nullptr);
    ASSERT_NE(time_input, nullptr);
    ASSERT_TRUE(click_on(date_input));
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "event-start-date-input"); }));
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type(german_date(tomorrow)));
    ASSERT_TRUE(click_on(time_input));
    ASSERT_TRUE(eventually_in_loop([&] {
        return focus_in(top, "event-start-time-input") &&
               state_of(view).form.start_date == tomorrow;
    })) << "start "
        << iso(state_of(view).form.start_date, 0, 0);
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type("14:00"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(eventually_in_loop([&] { return state_of(view).form.start_minute == 14 * 60; }))
        << state_of(view).form.start_minute;
    EXPECT_EQ(state_of(view).form.end_date, tomorrow);
    EXPECT_EQ(state_of(view).form.end_minute, 14 * 60 + 30);
    shoot(top, "event-filled");

    // Ctrl+S: the window goes, the server holds the appointment in the display zone.
    ASSERT_TRUE(keys("ctrl+s"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }));
    view = nullptr;
    top = nullptr;
    ASSERT_TRUE(
        eventually_in_loop([&] { return server_events(seeded.server, "Team").size() == 1; }));
    {
        const Value saved = server_events(seeded.server, "Team").front();
        EXPECT_EQ(saved.value("start", ""), iso(tomorrow, 14, 0)) << saved.dump();
        EXPECT_EQ(saved.value("timeZone", ""), "Europe/Berlin") << saved.dump();
        EXPECT_EQ(saved.value("duration", ""), "PT30M") << saved.dump();
        EXPECT_TRUE(saved["calendarIds"].contains("C1")) << saved.dump();
    }

    // The week shows it; the week after when tomorrow is a Monday.
    const auto column = [&]() -> std::optional<std::size_t> {
        const auto days = run->module_state().visible_days();
        const auto at = std::find(days.begin(), days.end(), tomorrow);
        return at == days.end() ? std::nullopt : std::optional(std::size_t(at - days.begin()));
    };
    const auto show_tomorrow = [&] {
        if (!column()) {
            ASSERT_NE(run->at("calendar-header-forward"), nullptr);
            ASSERT_TRUE(click_on(run->at("calendar-header-forward")));
        }
        ASSERT_TRUE(eventually_in_loop([&] {
            return column() && block_at(run->page(), "Team", *column(), 14 * 60) != nullptr;
        })) << "not drawn tomorrow at 14:00";
    };
    ASSERT_NO_FATAL_FAILURE(show_tomorrow());

    // A click on it opens it again, titled after it; a second click in the main window brings
    // the same window forward instead of opening another.
    const auto click_block = [&] {
        const auto* block = block_at(run->page(), "Team", *column(), 14 * 60);
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(
            click_on(run->page()->grid()->body(),
                     block->frame.topLeft().toPoint() + QPoint(int(block->frame.width() / 2), 6)));
    };
    ASSERT_NO_FATAL_FAILURE(click_block());
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    top = view->window();
    EXPECT_EQ(top->windowTitle().toStdString(), "Team – Termin");
    EXPECT_EQ(state_of(view).form.start_date, tomorrow);
    EXPECT_EQ(state_of(view).form.start_minute, 14 * 60);
    shoot(top, "event-reopened");
    ASSERT_TRUE(activate(run->window.window()));
    ASSERT_NO_FATAL_FAILURE(click_block());
    ASSERT_TRUE(eventually_in_loop([&] { return the_event_window() == view; }))
        << event_windows().size() << " appointment windows";
    EXPECT_EQ(event_windows().size(), 1u);

    // Escape in the unchanged window closes it without a question.
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "event-title-input"); }));
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }))
        << "the unchanged window asked or stayed";
    // Once it is closed, the next click opens a new window; the desktop's close (Alt+F4 under
    // openbox) closes that one without a question too.
    ASSERT_TRUE(activate(run->window.window()));
    ASSERT_NO_FATAL_FAILURE(click_block());
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    EXPECT_EQ(view->window()->windowTitle().toStdString(), "Team – Termin");
    ASSERT_TRUE(keys("alt+F4"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }))
        << "the unchanged window asked or stayed";
    view = nullptr;
    top = nullptr;

    // Ctrl+Shift+Q: a new meeting, the keyboard in the required attendees.
    ASSERT_TRUE(activate(run->window.window()));
    run->page()->focus_list();
    ASSERT_TRUE(keys("ctrl+shift+q"));
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    top = view->window();
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "event-required"); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "no focus");
    shoot(top, "event-new-meeting");
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }));

    // "Reply with meeting" on Bob's message: a meeting with Bob, titled after the message.
    ASSERT_TRUE(activate(run->window.window()));
    ASSERT_NE(run->at("rail-mail"), nullptr);
    ASSERT_TRUE(click_on(run->at("rail-mail")));
    QAccessibleInterface* row = nullptr;
    ASSERT_TRUE(eventually_in_loop([&] {
        for (QAccessibleInterface* a : mail_rows(run->at("mail-list")))
            if (a->text(QAccessible::Name).contains(QString::fromStdString(bob_subject)))
                row = a;
        return row != nullptr;
    })) << "no row of Bob's message";
    const QPoint row_at = row->rect().center();
    ASSERT_TRUE(click_on(run->window.window(), run->window.window()->mapFromGlobal(row_at)));
    // At this width the ribbon keeps the command in its overflow menu.
    ASSERT_TRUE(eventually_in_loop([&] { return run->at("ribbon-overflow") != nullptr; }));
    ASSERT_TRUE(click_on(run->at("ribbon-overflow")));
    QMenu* menu = nullptr;
    QAction* reply = nullptr;
    const QString label = QString::fromStdString(ostrel_i18n::tr("mail-ribbon-reply-meeting"));
    ASSERT_TRUE(eventually_in_loop([&] {
        menu = open_menu();
        reply = nullptr;
        if (menu != nullptr)
            for (QAction* a : menu->actions())
                if (a->text() == label && a->isEnabled())
                    reply = a;
        return reply != nullptr;
    })) << "no enabled \""
        << label.toStdString() << "\" in the ribbon's overflow";
    ASSERT_TRUE(click_on(menu, menu->actionGeometry(reply).center()));
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    top = view->window();
    EXPECT_EQ(top->windowTitle().toStdString(), bob_subject + " – Termin");
    EXPECT_EQ(state_of(view).title_input.read().text, bob_subject);
    const auto& required = state_of(view).required_field.read().recipients;
    ASSERT_EQ(required.size(), 1u);
    EXPECT_EQ(required.front().address, "bob@example.org");
    EXPECT_EQ(required.front().name, std::optional<std::string>("Bob Brandt"));
    EXPECT_TRUE(state_of(view).optional_field.read().recipients.empty());
    ASSERT_TRUE(eventually_in_loop([&] { return view->two_panes(); }));
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "event-required"); }));
    shoot(top, "event-reply-with-meeting");
    // The start's fields and the all-day box side by side; in a window just wide enough for the
    // availability beside the form, the box goes under the fields instead of over them.
    const auto start_parts = [&] {
        std::vector<QRect> parts;
        for (const char* id : {"event-start-date", "event-start-time", "event-all-day"}) {
            QWidget* w = kit::testing::find(top, ui_kit::ElementId(id));
            parts.push_back(w != nullptr && w->isVisible()
                                ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size())
                                : QRect());
        }
        return parts;
    };
    const auto apart = [&] {
        const auto parts = start_parts();
        const QWidget* form = kit::testing::find(top, ui_kit::ElementId("event-form"));
        const QRect shown(form->mapToGlobal(QPoint(0, 0)), form->size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].isEmpty() || !shown.contains(parts[i]))
                return false;
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                if (parts[i].intersects(parts[j]))
                    return false;
        }
        return true;
    };
    EXPECT_TRUE(apart());
    EXPECT_EQ(start_parts()[2].center().y(), start_parts()[0].center().y());
    ASSERT_TRUE(xdotool({"windowsize", "--sync", QString::number(top->winId()), "1170",
                         QString::number(top->height())}));
    ASSERT_TRUE(eventually_in_loop([&] { return top->width() == 1170 && view->two_panes(); }));
    ASSERT_TRUE(eventually_in_loop(apart)) << [&] {
        std::string out;
        for (const QRect& r : start_parts())
            out += std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                   std::to_string(r.width()) + "x" + std::to_string(r.height()) + "; ";
        return out;
    }();
    EXPECT_GT(start_parts()[2].top(), start_parts()[0].bottom());
    shoot(top, "event-reply-with-meeting-narrow");
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }));

    // A restart over the same cache, the server refusing everything: still there.
    run.reset();
    {
        const std::lock_guard lock(seeded.server.mutex);
        seeded.server.every = FakeCalendarServer::Refusal{503, "busy"};
    }
    run.emplace(seeded, dir.path(), nullptr, nullptr, berlin);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run->window.window()));
    run->window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(run->window.window()));
    ASSERT_TRUE(
        eventually_in_loop([&] { return run->page() != nullptr && run->page()->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(show_tomorrow());
}

TEST_F(CalendarWindow, ADismissedReminderReachesTheServer) {
    ostrel_platform::testing::DbusSession session;
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(
        session.start_peer(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                            QStringLiteral("--template"), QStringLiteral("notification_daemon")},
                           notifications));
    Seeded seeded;
    // Due now: it starts in ten minutes and reminds a quarter of an hour before.
    const auto now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
    const time::CivilDateTime soon = time::convert_zone(
        time::add_minutes(time::CivilDateTime{}, std::chrono::duration_cast<std::chrono::minutes>(
                                                     now.time_since_epoch() + 10min)
                                                     .count()),
        time::TimeZone::utc(), ostrel::sources::local_zone());
    Value reminded = event("Erinnerung", "C1", iso(soon.date(), soon.hour, soon.minute), "PT30M");
    reminded["alerts"] = Value::parse(
        R"({"a1": {"@type": "Alert", "trigger": {"@type": "OffsetTrigger", "offset": "-PT15M"}}})");
    const std::string id = seeded.server.add_event(reminded);

    std::optional<ui_kit::Handle<ostrel::platform::Hub>> hub;
    std::vector<ui_kit::Subscription> wiring;
    auto start_hub = [&](const shell::HubRequest& request) {
        auto& app = ui_kit::App::current();
        const auto s = request.shell.upgrade();
        ASSERT_TRUE(s && s->read().calendar);
        auto opener = std::make_shared<shell::ModuleOpener>();
        opener->calendar = shell::calendar_slot::open_reminder(*s->read().calendar);
        auto [tx, rx] = ostrel::main::LaunchChannel::unbounded();
        ostrel::platform::HubStart start{
            .shell = request.shell,
            .ui_memory = ui_kit::App::current().make<ostrel::ui_memory::UiMemory>(
                ostrel::ui_memory::UiMemory::load_from(dir.path() / "hub-state.json")),
            .actions = {.new_mail = {},
                        .open_item = ostrel::main::open_item_action(opener),
                        .compose_request = {},
                        .open_files = {}},
            .launch = {.requests = std::move(rx),
                       .sender = std::move(tx),
                       .start_hidden = false,
                       .request = std::nullopt,
                       .files = {}},
            .system_notifications = true,
            .window = request.window,
            .services = ostrel::platform::HubServices::system(),
            .quit = {},
        };
        hub = ostrel::platform::Hub::start(std::move(start), app);
        ostrel::main::ReminderModules modules;
        modules.calendar = shell::calendar_slot::reminder_hooks(*s->read().calendar);
        // Outside the shell's update that starts the hub.
        (void)request.window.on_next_frame([&, modules] {
            wiring = ostrel::main::wire_hub_and_modules(*hub, modules, nullptr, {});
        });
    };
    std::optional<ShellRun> run(std::in_place, seeded, dir.path(), start_hub);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run->window.window()));
    ASSERT_TRUE(eventually_in_loop([&] { return hub && !wiring.empty(); }));
    // A reminder due before the hub has found the desktop's notification service is shown in
    // the window instead, once.
    ASSERT_TRUE(eventually_in_loop([&] {
        return hub->read().reminder_settings().system_available;
    })) << "the hub found no notification service";

    // Its notification, and its dismiss button.
    std::optional<uint> shown;
    ASSERT_TRUE(eventually_in_loop([&] {
        const auto calls = notify_calls(session);
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].value(3).toString() == "Erinnerung")
                shown = uint(i + 1);
        if (!shown)
            run->act([](CalendarModule& m, CalendarModule::Ctx& ctx) { m.tick(ctx); });
        return shown.has_value();
    }));
    ASSERT_TRUE(invoke(session, *shown, "a:dismiss"));
    ASSERT_TRUE(eventually_in_loop([&] {
        const Value e = seeded.server.event(id);
        return e["alerts"]["a1"].contains("acknowledged") &&
               e["alerts"]["a1"]["acknowledged"].is_string();
    })) << seeded.server.event(id).dump();
    EXPECT_TRUE(run->module_state().due().empty());
    wiring.clear();
    run.reset();
    hub.reset();
}

// At 1280 × 800: a click on one appointment of the weekly series, answered "only this one",
// opens that occurrence; its title is changed and its description cannot be, and the save
// leaves the new title in the series' override for that date alone. A click on Carl's
// invitation, which the user may not drag, opens it.
TEST_F(CalendarWindow, OneOccurrenceRenamedAndAnInvitationOpenedByClicks) {
    Seeded seeded;
    ShellRun run(seeded, dir.path());
    QWidget* main_window = run.window.window();
    main_window->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_window));
    ASSERT_TRUE(activate(main_window));
    ASSERT_TRUE(eventually_in_loop([&] {
        return main_window->size() == QSize(1280, 800) && run.page() != nullptr &&
               run.page()->isVisible() &&
               block_at(run.page(), "Jour fixe", 2, 14 * 60) != nullptr &&
               block_at(run.page(), "Einladung", 3, 9 * 60) != nullptr;
    })) << main_window->width() << "x" << main_window->height();
    const auto click_block = [&](const std::string& title, std::size_t day, std::int32_t minute) {
        const auto* block = block_at(run.page(), title, day, minute);
        ASSERT_NE(block, nullptr) << title;
        ASSERT_TRUE(
            click_on(run.page()->grid()->body(),
                     block->frame.topLeft().toPoint() + QPoint(int(block->frame.width() / 2), 6)));
    };

    ASSERT_NO_FATAL_FAILURE(click_block("Jour fixe", 2, 14 * 60));
    QAbstractButton* only_this = nullptr;
    ASSERT_TRUE(
        eventually_in_loop([&] { return (only_this = visible_button("series-only-this")); }));
    ASSERT_TRUE(click_on(only_this));
    EventWindowView* view = nullptr;
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    QWidget* top = view->window();
    EXPECT_TRUE(state_of(view).editing_occurrence);
    EXPECT_EQ(state_of(view).form.title, "Jour fixe");
    EXPECT_EQ(state_of(view).form.start_date, plus(seeded.monday, 2));

    // The description is greyed out: a click on it gives it no keyboard, so what is typed next
    // never reaches it.
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "event-title-input"); }));
    QWidget* description = kit::testing::find(top, ui_kit::ElementId("event-description-editor"));
    ASSERT_NE(description, nullptr);
    EXPECT_FALSE(description->isEnabled());
    ASSERT_TRUE(click_on(description));
    ASSERT_TRUE(type("Notiz"));
    QApplication::processEvents();
    EXPECT_FALSE(focus_in(top, "event-description-editor"));

    // A new title for this date alone, saved with Ctrl+S.
    QWidget* title = kit::testing::find(top, ui_kit::ElementId("event-title-input"));
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(click_on(title));
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "event-title-input"); }));
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type("Jour fixe mit Gast"));
    ASSERT_TRUE(
        eventually_in_loop([&] { return state_of(view).form.title == "Jour fixe mit Gast"; }))
        << state_of(view).form.title;
    EXPECT_TRUE(state_of(view).form.description.empty());
    ASSERT_TRUE(keys("ctrl+s"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }))
        << "the saved window stayed";
    view = nullptr;
    top = nullptr;
    const std::string occurrence = iso(plus(seeded.monday, 2), 14, 0);
    ASSERT_TRUE(eventually_in_loop([&] {
        const Value e = seeded.server.event(seeded.series);
        return e.contains("recurrenceOverrides") && e["recurrenceOverrides"].contains(occurrence) &&
               e["recurrenceOverrides"][occurrence].value("title", "") == "Jour fixe mit Gast";
    })) << seeded.server.event(seeded.series).dump();
    const Value series = seeded.server.event(seeded.series);
    EXPECT_EQ(series["title"], "Jour fixe");
    EXPECT_EQ(series["recurrenceOverrides"].size(), 1u);
    EXPECT_FALSE(series["recurrenceOverrides"][occurrence].contains("description"));

    // The invitation opens on a click, though it cannot be dragged.
    ASSERT_TRUE(activate(main_window));
    ASSERT_NO_FATAL_FAILURE(click_block("Einladung", 3, 9 * 60));
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }))
        << event_windows().size() << " appointment windows";
    EXPECT_TRUE(state_of(view).invitation);
    EXPECT_EQ(state_of(view).form.title, "Einladung");
    view->window()->close();
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }));
}

// A meeting service under "/api" of its own host: a stored room is found by its UID and
// deleted on request; every request is recorded.
class MeetingService {
public:
    MeetingService()
        : server_([this](ostrel_test::Connection& c, const ostrel_test::Request& r) {
              const std::string item = "/api/meetings/";
              if (!r.target.starts_with(item)) {
                  c.respond(404, "", {{"Content-Type", "application/json"}});
                  return;
              }
              if (r.method == "DELETE") {
                  c.respond(204, "", {{"Content-Type", "application/json"}});
                  return;
              }
              const std::string uid = r.target.substr(item.size());
              c.respond(200,
                        Value{{"id", "m1"},
                              {"uid", uid},
                              {"join_url", origin() + "/raum/7"},
                              {"display_name", "Besprechung"},
                              {"guests", "lobby"},
                              {"room_id", "r1"}}
                            .dump(),
                        {{"Content-Type", "application/json"}});
          }) {
        ostrel_test::TestPki::shared().trust();
    }

    std::string origin() const { return server_.origin(); }
    // The program's adapter over this service, signed in with a fixed token.
    std::shared_ptr<ostrel::sources::meetings::MeetingsAdapter> adapter() const {
        const std::string base = origin() + "/api";
        auto made = std::make_shared<ostrel::sources::meetings::MeetingsAdapter>(
            [] { return ostrel_test::Portal::account(); }, [base] { return base; }, std::nullopt);
        EXPECT_TRUE(eventually_in_loop([&] { return !made->refreshing(); }));
        return made;
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& r : server_.requests())
            out.push_back(r.method + " " + r.target);
        return out;
    }

private:
    ostrel_test::TlsServer server_;
};

// The main window at 1280 × 800, active, its week drawn with these titles at (day, minute).
void show_week(ShellRun& run,
               const std::vector<std::tuple<std::string, std::size_t, std::int32_t>>& blocks) {
    QWidget* main_window = run.window.window();
    main_window->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_window));
    ASSERT_TRUE(activate(main_window));
    ASSERT_TRUE(eventually_in_loop([&] {
        if (main_window->size() != QSize(1280, 800) || run.page() == nullptr ||
            !run.page()->isVisible())
            return false;
        for (const auto& [title, day, minute] : blocks)
            if (block_at(run.page(), title, day, minute) == nullptr)
                return false;
        return true;
    })) << main_window->width()
        << "x" << main_window->height();
}

// A click on the block of `title` at (day, minute) of the week shown.
void click_block(ShellRun& run, const std::string& title, std::size_t day, std::int32_t minute) {
    const auto* block = block_at(run.page(), title, day, minute);
    ASSERT_NE(block, nullptr) << title;
    ASSERT_TRUE(click_on(run.page()->grid()->body(), block->frame.topLeft().toPoint() +
                                                         QPoint(int(block->frame.width() / 2), 6)));
}

// Next week's "Jour fixe" opened as "this and all following" and closed unchanged leaves the
// series whole: after a later change of that date alone has reached the server, it holds one
// series, with its rule and start as they were and that change as its only override.
TEST_F(CalendarWindow, FollowingOpenedAndClosedUnchangedLeavesTheSeriesWhole) {
    Seeded seeded;
    ShellRun run(seeded, dir.path());
    ASSERT_NO_FATAL_FAILURE(show_week(run, {{"Jour fixe", 2, 14 * 60}}));
    ASSERT_NE(run.at("calendar-header-forward"), nullptr);
    ASSERT_TRUE(click_on(run.at("calendar-header-forward")));
    ASSERT_TRUE(eventually_in_loop(
        [&] { return block_at(run.page(), "Jour fixe", 2, 14 * 60) != nullptr; }));
    const Value before = seeded.server.event(seeded.series);

    ASSERT_NO_FATAL_FAILURE(click_block(run, "Jour fixe", 2, 14 * 60));
    QAbstractButton* following = nullptr;
    ASSERT_TRUE(
        eventually_in_loop([&] { return (following = visible_button("series-following")); }));
    ASSERT_TRUE(click_on(following));
    EventWindowView* view = nullptr;
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    EXPECT_TRUE(state_of(view).editing_following);
    EXPECT_EQ(state_of(view).form.start_date, plus(seeded.monday, 9));
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(view->window(), "event-title-input"); }));
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }))
        << "the unchanged window asked or stayed";

    // That date alone renamed and saved: once it is on the server, so is anything sent before.
    ASSERT_TRUE(activate(run.window.window()));
    ASSERT_NO_FATAL_FAILURE(click_block(run, "Jour fixe", 2, 14 * 60));
    QAbstractButton* only_this = nullptr;
    ASSERT_TRUE(
        eventually_in_loop([&] { return (only_this = visible_button("series-only-this")); }));
    ASSERT_TRUE(click_on(only_this));
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(view->window(), "event-title-input"); }));
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type("Jour fixe danach"));
    ASSERT_TRUE(eventually_in_loop([&] { return state_of(view).form.title == "Jour fixe danach"; }));
    ASSERT_TRUE(keys("ctrl+s"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }));
    const std::string occurrence = iso(plus(seeded.monday, 9), 14, 0);
    ASSERT_TRUE(eventually_in_loop([&] {
        const Value e = seeded.server.event(seeded.series);
        return e.contains("recurrenceOverrides") && e["recurrenceOverrides"].contains(occurrence);
    })) << seeded.server.event(seeded.series).dump();

    std::size_t series = 0;
    {
        const std::lock_guard lock(seeded.server.mutex);
        for (const auto& [id, e] : seeded.server.accounts["A"].events)
            series += e.value("title", "").starts_with("Jour fixe");
    }
    EXPECT_EQ(series, 1u);
    const Value after = seeded.server.event(seeded.series);
    EXPECT_EQ(after["recurrenceRules"], before["recurrenceRules"]) << after.dump();
    EXPECT_EQ(after["start"], before["start"]);
    EXPECT_EQ(after["recurrenceOverrides"].size(), 1u) << after.dump();
}

// The appointment "Raum" holds a room of the meeting service; the room removed in its window
// and the appointment saved, the program's meeting follower cancels the room at the service.
TEST_F(CalendarWindow, ARemovedMeetingIsCancelledAtTheService) {
    MeetingService service;
    Seeded seeded;
    Value raum = event("Raum", "C1", iso(plus(seeded.monday, 1), 9, 0), "PT1H");
    raum["virtualLocations"] = {{"velkmeet",
                                 {{"@type", "VirtualLocation"},
                                  {"name", "velkMeet"},
                                  {"uri", service.origin() + "/raum/7"}}}};
    const std::string id = seeded.server.add_event(raum);
    ShellRun run(seeded, dir.path(), nullptr, nullptr, std::nullopt, service.adapter());
    ASSERT_NO_FATAL_FAILURE(show_week(run, {{"Raum", 1, 9 * 60}}));

    ASSERT_NO_FATAL_FAILURE(click_block(run, "Raum", 1, 9 * 60));
    EventWindowView* view = nullptr;
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    QWidget* top = view->window();
    ASSERT_EQ(state_of(view).form.meeting_link, service.origin() + "/raum/7");
    QWidget* remove = nullptr;
    ASSERT_TRUE(eventually_in_loop([&] {
        remove = kit::testing::find(top, ui_kit::ElementId("event-online-meeting"));
        return remove != nullptr && remove->isVisible() && remove->isEnabled();
    })) << "no enabled meeting command in the ribbon";
    ASSERT_TRUE(click_on(remove));
    ASSERT_TRUE(eventually_in_loop([&] { return !state_of(view).form.meeting_link; }));
    ASSERT_TRUE(keys("ctrl+s"));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }))
        << "the saved window stayed";
    view = nullptr;

    ASSERT_TRUE(eventually_in_loop([&] {
        const auto calls = service.calls();
        return std::find(calls.begin(), calls.end(), "DELETE /api/meetings/uid-Raum") !=
               calls.end();
    })) <<
        [&] {
            std::string all;
            for (const auto& c : service.calls())
                all += c + "; ";
            return all;
        }();
    ASSERT_TRUE(eventually_in_loop([&] {
        const Value e = seeded.server.event(id);
        return !e.contains("virtualLocations") || e["virtualLocations"].is_null() ||
               !e["virtualLocations"].contains("velkmeet");
    })) << seeded.server.event(id).dump();
}

// Two letters typed into the required attendees of a new meeting offer the address book's
// contact of that name; Down and Enter take it as an attendee.
TEST_F(CalendarWindow, AnAttendeeIsSuggestedFromTheAddressBook) {
    Seeded seeded;
    seeded.contacts = std::make_unique<contacts_test_server::FakeContactsServer>();
    {
        auto lock = seeded.contacts->lock();
        seeded.contacts->put_card(
            "A",
            Value{{"@type", "Card"},
                  {"kind", "individual"},
                  {"uid", "urn:bert"},
                  {"addressBookIds", {{"B1", true}}},
                  {"name",
                   {{"components",
                     {{{"kind", "given"}, {"value", "Bert"}},
                      {{"kind", "surname"}, {"value", "Brandt"}}}},
                    {"full", "Bert Brandt"}}},
                  {"emails", {{"e1", {{"@type", "EmailAddress"}, {"address", "bert@firma.de"}}}}}});
    }
    ShellRun run(seeded, dir.path());
    ASSERT_NO_FATAL_FAILURE(show_week(run, {{"Planung", 0, 10 * 60}}));
    // The address book has reached the program.
    ASSERT_TRUE(eventually_in_loop([&] {
        for (const auto& person : run.shell_handle->read().calendar_proxy->search_people("Bert"))
            if (person.address == "bert@firma.de")
                return true;
        return false;
    })) << "the contact never arrived";

    run.page()->focus_list();
    ASSERT_TRUE(keys("ctrl+shift+q"));
    EventWindowView* view = nullptr;
    ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()) != nullptr; }));
    QWidget* top = view->window();
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "event-required"); }));
    ASSERT_TRUE(type("Be"));
    // A copy of the handle: the window's state may move while it is updated.
    const auto field = state_of(view).required_field;
    ASSERT_TRUE(eventually_in_loop([&] {
        const auto& f = field.read();
        return f.suggestions_shown() && !f.suggestions.empty() &&
               f.suggestions.front().address == "bert@firma.de";
    })) << field.read().suggestions.size()
        << " suggestions";
    ASSERT_TRUE(keys("Down"));
    ASSERT_TRUE(eventually_in_loop([&] { return field.read().highlighted == std::size_t(0); }));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(eventually_in_loop([&] {
        const auto& list = field.read().recipients;
        return list.size() == 1 && list.front().address == "bert@firma.de";
    }));
    EXPECT_EQ(field.read().recipients.front().name, std::optional<std::string>("Bert Brandt"));
    // Closed with the attendee unsaved: the question's discard ends it.
    view->window()->close();
    QAbstractButton* discard = nullptr;
    ASSERT_TRUE(
        eventually_in_loop([&] { return (discard = visible_button("event-unsaved-discard")); }));
    ASSERT_TRUE(click_on(discard));
    ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }));
}

TEST_F(CalendarWindow, Screenshots) {
    const char* target = std::getenv("OSTREL_CALENDAR_SCREENSHOTS");
    if (target == nullptr)
        GTEST_SKIP() << "set OSTREL_CALENDAR_SCREENSHOTS to a directory";
    Seeded seeded;
    for (const char* language : {"de", "en"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ASSERT_TRUE(ostrel_i18n::set_language(language));
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            ShellRun run(seeded, dir.path());
            run.window.window()->resize(1280, 800);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(run.window.window()));
            ASSERT_TRUE(eventually_in_loop(
                [&] { return run.window.window()->size() == QSize(1280, 800); }));
            for (ViewKind view : {ViewKind::Week, ViewKind::Month}) {
                run.act(
                    [view](CalendarModule& m, CalendarModule::Ctx& ctx) { m.set_view(view, ctx); });
                ASSERT_TRUE(eventually_in_loop([&] {
                    return run.page() != nullptr && run.page()->isVisible() &&
                           run.module_state().view_data().occurrences.size() >= 4;
                }));
                // A few turns for the syncs and the paint.
                for (int i = 0; i < 20; ++i) {
                    QApplication::processEvents();
                    kit::testing::run_pending();
                    QTest::qWait(20);
                }
                const QImage shot = run.window.window()
                                        ->screen()
                                        ->grabWindow(run.window.window()->winId())
                                        .toImage();
                const std::string name =
                    std::string(target) + "/calendar-" +
                    (view == ViewKind::Week ? "week" : "month") + "-" + language + "-" +
                    (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
                EXPECT_TRUE(shot.save(QString::fromStdString(name)));
            }
            // The appointment window: a new appointment, a meeting from a message with its
            // availability beside the form, and an invitation.
            const std::string suffix =
                std::string("-") + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light");
            run.act([](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.set_view(ViewKind::Week, ctx);
            });
            const auto shoot_window = [&](const std::string& stage, auto open) {
                run.act(open);
                EventWindowView* view = nullptr;
                ASSERT_TRUE(eventually_in_loop([&] { return (view = the_event_window()); }))
                    << stage;
                shoot(view->window(), stage + suffix);
                view->window()->close();
                ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); })) << stage;
            };
            shoot_window("event-new", [](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.new_event(false, ctx);
            });
            shoot_window("event-meeting", [](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.new_meeting_from_message(bob_subject, {{"Bob Brandt", "bob@example.org"}}, ctx);
            });
            std::string invitation;
            for (const auto& o : run.module_state().view_data().occurrences)
                if (o.event().title == "Einladung")
                    invitation = o.event().id;
            ASSERT_FALSE(invitation.empty());
            shoot_window("event-invitation", [&](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.open_event(invitation, ctx);
            });
            // One occurrence of the series, opened by a click answered "only this one"; its
            // column follows the language's first weekday.
            ASSERT_TRUE(activate(run.window.window()));
            const scheduler::views::time_grid::PlacedBlock* series = nullptr;
            ASSERT_TRUE(eventually_in_loop([&] {
                return run.page() != nullptr && run.page()->grid() != nullptr &&
                       (series = block_of(run.page(), "Jour fixe")) != nullptr;
            }));
            ASSERT_TRUE(click_on(run.page()->grid()->body(),
                                 series->frame.topLeft().toPoint() +
                                     QPoint(int(series->frame.width() / 2), 6)));
            QAbstractButton* only_this = nullptr;
            ASSERT_TRUE(eventually_in_loop(
                [&] { return (only_this = visible_button("series-only-this")); }));
            ASSERT_TRUE(click_on(only_this));
            EventWindowView* occurrence = nullptr;
            ASSERT_TRUE(eventually_in_loop([&] { return (occurrence = the_event_window()); }));
            shoot(occurrence->window(), "event-occurrence" + suffix);
            occurrence->window()->close();
            ASSERT_TRUE(eventually_in_loop([] { return event_windows().empty(); }));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui_kit::widgets::ApplicationOptions options;
    options.follow_desktop_appearance = false;
    ui_kit::widgets::Application application(argc, argv, options);
    QApplication::setFont(QFont("DejaVu Sans"));
    ostrel_ui::icons::install_icon_assets();
    ostrel_ui::init(application.app());
    ostrel::main::register_texts_and_keys(application.app());
    ostrel_ui::theme::install_themes(application.app());
    return RUN_ALL_TESTS();
}
