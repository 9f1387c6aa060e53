// The mail module in the real main window, over alice's mail on the real Cyrus: 40 messages
// imported over JMAP into the inbox, Sent and "Berichte" below the inbox, a tenth of them with an
// attachment, spread over the last weeks. The program's real launch runs in this process under
// the Xvfb with openbox that signed-in-window-test prepares; the test clicks with xdotool and
// reads the screen with grabWindow. Run A signs in through the panel at scale 1 in German and
// notes what it measured for the runs after it: B at scale 2 (QT_SCALE_FACTOR=2), C in a
// right-to-left language.
#include "mail_seed.hpp"
#include "window_steps.hpp"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {
void start_steps() {
    ostrel_test::window::schedule_steps();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(start_steps)

namespace {

namespace client = ostrel_jmap::client;
namespace cyrus = ostrel_test::cyrus;
using namespace std::chrono_literals;
using namespace ostrel_test::window;
using cyrus::env;
using Value = client::json::Value;
using namespace ostrel_test::mail_seed;

// ---- the seed over JMAP --------------------------------------------------------------------

const std::string kReports = "INBOX/Berichte"; // shown as "Berichte" below the inbox

struct Seeded {
    std::string account;
    std::vector<std::string> ids; // the server's email ids, for the clean-up
};

// The mailbox ids of alice's inbox, Sent and "Berichte" by their roles and name.
struct Boxes {
    std::string inbox, sent, reports;
};

std::optional<Boxes> boxes(const client::Client& jmap, const std::string& account) {
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto call = r.add_call(
        "Mailbox/get",
        Value{{"accountId", account}, {"ids", nullptr}, {"properties", {"id", "name", "role"}}});
    auto answer = jmap.execute(r);
    if (!answer)
        return std::nullopt;
    auto got = client::decode_emails(*answer, call); // a /get list as plain JSON
    if (!got)
        return std::nullopt;
    Boxes out;
    for (const Value& box : got->list) {
        const std::string id = box.value("id", "");
        const Value role = box.value("role", Value());
        if (role.is_string() && role.get<std::string>() == "inbox")
            out.inbox = id;
        else if (role.is_string() && role.get<std::string>() == "sent")
            out.sent = id;
        else if (box.value("name", "") == "Berichte")
            out.reports = id;
    }
    if (out.inbox.empty() || out.sent.empty() || out.reports.empty())
        return std::nullopt;
    return out;
}

// 40 messages: 20 in the inbox, 12 in Sent, 8 in "Berichte"; every tenth with an attachment;
// dated from now back over 40 days, so that Sent shows several date groups. Sent mail is read.
void seed(const std::string& tag, Seeded& out) {
    (void)cyrus::imap_as(kAddress, {"DELETE \"" + kReports + "\""});
    ASSERT_TRUE(cyrus::imap_as(kAddress, {"CREATE \"" + kReports + "\""}));
    auto signed_in = cyrus::sign_in();
    ASSERT_TRUE(signed_in);
    const client::Client& jmap = signed_in->client;
    out.account = signed_in->account;
    const auto ids = boxes(jmap, out.account);
    ASSERT_TRUE(ids) << "alice has no inbox, Sent or Berichte";
    const std::time_t now = std::time(nullptr);
    // Ages in hours: today, yesterday, this and last week, last month.
    const int ages[] = {0, 26, 50, 100, 200, 300, 500, 960};
    Value emails = Value::object();
    for (int i = 0; i < 40; ++i) {
        const bool sent = i >= 20 && i < 32;
        const std::string& box = i < 20 ? ids->inbox : sent ? ids->sent : ids->reports;
        const bool attachment = i % 10 == 4; // Sent's is today's first
        // Sent's first five are the newest there, so that they lead its list whatever other
        // tests sent before.
        const std::time_t at = sent && i < 25 ? now - 5 * (i - 19)
                                              : now - 60 - std::time_t(ages[i % 8]) * 3600 - i * 60;
        const std::string subject =
            "mw-" + tag + "-" + std::to_string(i) + (attachment ? "-a" : "");
        auto blob =
            jmap.upload(out.account, "message/rfc822", raw_message(subject, sent, attachment, at));
        ASSERT_TRUE(blob) << client::to_string(blob.error());
        Value email = Value::object();
        email["blobId"] = blob->blob_id;
        email["mailboxIds"] = Value{{box, true}};
        email["keywords"] = sent || i % 3 == 0 ? Value{{"$seen", true}} : Value::object();
        email["receivedAt"] = utc_date(at);
        emails["m" + std::to_string(i)] = std::move(email);
    }
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto call =
        r.add_call("Email/import", Value{{"accountId", out.account}, {"emails", emails}});
    auto answer = jmap.execute(r);
    ASSERT_TRUE(answer) << client::to_string(answer.error());
    auto set = client::decode_set(*answer, call);
    ASSERT_TRUE(set && set->created) << "Email/import created nothing";
    ASSERT_EQ(set->created->size(), 40u);
    for (const auto& [key, created] : *set->created)
        out.ids.push_back(created["id"].get<std::string>());
}

// The imported messages and the folder go again, so that the other tests on alice's mail see
// what they left.
void remove_seed(const Seeded& seeded) {
    if (!seeded.ids.empty()) {
        if (auto signed_in = cyrus::sign_in()) {
            Value destroy = Value::array();
            for (const std::string& id : seeded.ids)
                destroy.push_back(id);
            client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
            r.add_call("Email/set", Value{{"accountId", seeded.account}, {"destroy", destroy}});
            (void)signed_in->client.execute(r);
        }
    }
    (void)cyrus::imap_as(kAddress, {"DELETE \"" + kReports + "\""});
}

// ---- the window's parts ----------------------------------------------------------------------

QWidget* folder_pane() {
    return shown("mail-folders");
}

QWidget* message_list() {
    return shown("mail-list");
}

std::optional<std::size_t> folder_row(const std::string& name) {
    const auto rows = items(folder_pane(), QAccessible::TreeItem);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string row = rows[i]->text(QAccessible::Name).toStdString();
        if (row == name || row.starts_with(name + ", "))
            return i;
    }
    return std::nullopt;
}

std::string folder_names() {
    std::string out;
    for (QAccessibleInterface* a : items(folder_pane(), QAccessible::TreeItem))
        out += (out.empty() ? "" : " | ") + a->text(QAccessible::Name).toStdString();
    return out;
}

// A heading or a row of the message list that is on screen, its rectangle in global
// coordinates.
struct Entry {
    bool heading = false;
    std::string name;
    QRect rect;
    bool selected = false;
};

// Every heading and row, on screen or not, in list order; with `on_screen` only those inside the
// list's area.
std::vector<Entry> entries(bool on_screen) {
    std::vector<Entry> out;
    QWidget* list = message_list();
    if (list == nullptr)
        return out;
    const QRect view(list->mapToGlobal(QPoint(0, 0)), list->size());
    std::vector<QAccessibleInterface*> all;
    collect(QAccessible::queryAccessibleInterface(list), QAccessible::Heading, all);
    collect(QAccessible::queryAccessibleInterface(list), QAccessible::ListItem, all);
    for (QAccessibleInterface* a : all) {
        const QRect r = a->rect();
        if (on_screen && (!r.isValid() || !view.contains(r)))
            continue;
        out.push_back({a->role() == QAccessible::Heading, a->text(QAccessible::Name).toStdString(),
                       r, bool(a->state().selected)});
    }
    std::ranges::stable_sort(out, {}, [](const Entry& e) { return e.rect.top(); });
    return out;
}

std::vector<Entry> visible_entries() {
    return entries(true);
}

std::optional<Entry> row_with(const std::string& subject_part, bool attachment) {
    for (const Entry& e : visible_entries())
        if (!e.heading && e.name.find(subject_part) != std::string::npos &&
            (e.name.find("-a") != std::string::npos) == attachment)
            return e;
    return std::nullopt;
}

// A real pointer click at a point in global logical coordinates, through the X server.
void xdotool_click(QPoint global) {
    QWidget* window = main_window();
    ASSERT_NE(window, nullptr);
    const double ratio = window->devicePixelRatioF();
    const std::string command = "xdotool mousemove --sync " +
                                std::to_string(int(global.x() * ratio)) + " " +
                                std::to_string(int(global.y() * ratio)) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// ---- what the screen shows ---------------------------------------------------------------

bool near(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The window's pixels with a way from global logical coordinates into them.
struct Screen {
    QImage image;
    QPoint origin; // the window's top left, global logical
    double ratio = 1;

    static Screen now() {
        QWidget* window = main_window();
        Screen s;
        if (window == nullptr)
            return s;
        s.image = grab_window();
        s.origin = window->mapToGlobal(QPoint(0, 0));
        s.ratio = window->devicePixelRatioF();
        return s;
    }
    // The device pixel of a global logical point.
    QPoint at(QPointF global) const {
        return QPoint(int((global.x() - origin.x()) * ratio),
                      int((global.y() - origin.y()) * ratio));
    }
    QColor pixel(QPoint device) const { return image.pixelColor(device); }
};

// The share of pixels in a small block around the row's centre that show `colour`.
double share_at_centre(const Screen& screen, const QRect& row, QColor colour) {
    const QPoint c = screen.at(QRectF(row).center());
    int hits = 0, all = 0;
    for (int dx = -8; dx <= 8; ++dx)
        for (int dy = -3; dy <= 3; ++dy, ++all)
            hits += near(screen.pixel(c + QPoint(dx, dy)), colour);
    return double(hits) / all;
}

// The height in device pixels of the unbroken `colour` band through the row's centre, at the
// column just inside the row's end edge, where no text is painted.
int band_height(const Screen& screen, const QRect& row, QColor colour, bool right_to_left) {
    const double x = right_to_left ? row.left() + 5 : row.right() - 5;
    const QPoint c = screen.at(QPointF(x, QRectF(row).center().y()));
    if (!near(screen.pixel(c), colour))
        return 0;
    int top = c.y(), bottom = c.y();
    while (top > 0 && near(screen.pixel({c.x(), top - 1}), colour))
        --top;
    while (bottom + 1 < screen.image.height() && near(screen.pixel({c.x(), bottom + 1}), colour))
        ++bottom;
    return bottom - top + 1;
}

// Where the date of a read row is painted: the box of the muted text colour in the row's first
// line, as the distances of its two sides from the row's left and right edges in logical
// pixels.
struct DateBox {
    double from_left = -1, from_right = -1;
};

DateBox date_box(const Screen& screen, const QRect& row, QColor muted) {
    const QPoint a = screen.at(row.topLeft());
    const QPoint b = screen.at(QPointF(row.right() + 1, row.top() + 28));
    int left = -1, right = -1;
    for (int y = a.y() + int(6 * screen.ratio); y < b.y(); ++y)
        for (int x = a.x(); x < b.x(); ++x)
            if (near(screen.pixel({x, y}), muted, 24)) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
    if (left < 0)
        return {};
    return {(left - a.x()) / screen.ratio, (b.x() - 1 - right) / screen.ratio};
}

// What run A measured, for the runs after it.
struct Measured {
    int plain_band = 0, attachment_band = 0;
    double date_from_left = 0, date_from_right = 0;
};

std::string measured_file() {
    return env("E2E_WORK") + "/mail-window-measured";
}

void save(const Measured& m) {
    std::ofstream(measured_file()) << m.plain_band << ' ' << m.attachment_band << ' '
                                   << m.date_from_left << ' ' << m.date_from_right << '\n';
}

std::optional<Measured> load_measured() {
    std::ifstream in(measured_file());
    Measured m;
    if (!(in >> m.plain_band >> m.attachment_band >> m.date_from_left >> m.date_from_right))
        return std::nullopt;
    return m;
}

std::string tag_file() {
    return env("E2E_WORK") + "/mail-window-seed";
}

// The tag and the seeded messages run A noted.
std::pair<std::string, Seeded> noted_seed() {
    std::ifstream file(tag_file());
    std::string tag;
    Seeded seeded;
    if (file >> tag >> seeded.account)
        for (std::string id; file >> id;)
            seeded.ids.push_back(id);
    return {tag, seeded};
}

// ---- the steps ------------------------------------------------------------------------------

// The folders: the inbox open with "Berichte" right below it; a click on "Sent" lists its
// messages under date headings, headings and rows apart. Then a plain and an attachment row are
// selected in turn and measured. Returns what it measured.
Measured open_sent_and_measure(const std::string& tag, const std::string& stage, bool rtl) {
    Measured m;
    // One logical size for every run, placed so that at scale 2 it still lies on the screen.
    QWidget* window = main_window();
    window->showNormal();
    window->resize(1200, 760);
    window->move(0, 0);
    EXPECT_TRUE(within(5s, [&] {
        return window->size() == QSize(1200, 760) &&
               window->screen()->geometry().contains(window->frameGeometry());
    }));
    EXPECT_TRUE(within(60s, [] { return folder_row("Berichte").has_value(); }))
        << "folders: " << folder_names();
    // The inbox and Sent are named by their roles in the program's language.
    const auto inbox = folder_row(ostrel_i18n::tr("mail-folder-inbox"));
    const auto reports = folder_row("Berichte");
    if (!inbox || !reports) {
        ADD_FAILURE() << "folders: " << folder_names();
        return m;
    }
    auto tree = items(folder_pane(), QAccessible::TreeItem);
    EXPECT_TRUE(tree[*inbox]->state().expanded) << "the inbox is not open";
    EXPECT_EQ(*reports, *inbox + 1) << folder_names();

    const auto sent = folder_row(ostrel_i18n::tr("mail-folder-sent"));
    if (!sent) {
        ADD_FAILURE() << "no Sent: " << folder_names();
        return m;
    }
    xdotool_click(tree[*sent]->rect().center());
    const std::string mine = "mw-" + tag + "-";
    EXPECT_TRUE(within(30s, [&] { return row_with(mine, false) && row_with(mine, true); }))
        << "Sent does not list the seeded messages";
    shot(stage + "-sent");

    const auto on_screen = visible_entries();
    EXPECT_GE(on_screen.size(), 4u);
    if (on_screen.empty())
        return m;
    EXPECT_TRUE(on_screen.front().heading) << "the first entry is no date heading";
    const auto all = entries(false);
    const auto headings = std::ranges::count_if(all, [](const Entry& e) { return e.heading; });
    EXPECT_GE(headings, 3) << "Sent's messages are not grouped by date";
    for (std::size_t i = 1; i < on_screen.size(); ++i)
        EXPECT_GE(on_screen[i].rect.top(), on_screen[i - 1].rect.bottom() + 1)
            << "\"" << on_screen[i - 1].name << "\" overlaps \"" << on_screen[i].name << "\"";
    for (const Entry& e : on_screen) {
        if (e.heading) {
            EXPECT_FALSE(e.name.empty()) << "a heading without a label";
        }
    }

    const QColor selected = ui_kit::widgets::theme_color("list.active.background");
    const QColor muted = ui_kit::widgets::theme_color("muted.foreground");
    for (const bool attachment : {false, true}) {
        const auto row = row_with(mine, attachment);
        if (!row) {
            ADD_FAILURE() << "no row with attachment " << attachment;
            continue;
        }
        xdotool_click(row->rect.center());
        EXPECT_TRUE(within(10s,
                           [&] {
                               const auto now = row_with(row->name, attachment);
                               return now && now->selected;
                           }))
            << "the click did not select " << row->name;
        // Painted once the selection is on screen.
        Screen screen;
        const auto painted = [&] {
            screen = Screen::now();
            return share_at_centre(screen, row->rect, selected) >= 0.5;
        };
        EXPECT_TRUE(within(5s, painted))
            << "the selected row's centre is not in the selection colour "
            << selected.name().toStdString() << " but "
            << screen.pixel(screen.at(QRectF(row->rect).center())).name().toStdString();
        shot(stage + (attachment ? "-attachment-row" : "-plain-row"));
        const int band = band_height(screen, row->rect, selected, rtl);
        EXPECT_GT(band, 0);
        (attachment ? m.attachment_band : m.plain_band) = band;
        if (!attachment) {
            // The rows not selected are not in that colour.
            for (const Entry& e : visible_entries()) {
                if (!e.heading && !e.selected) {
                    EXPECT_LT(share_at_centre(screen, e.rect, selected), 0.5) << e.name;
                }
            }
        } else {
            // The date is measured on the plain row, which is not selected now.
            const auto plain = row_with(mine, false);
            if (plain) {
                const DateBox box = date_box(screen, plain->rect, muted);
                EXPECT_GE(box.from_left, 0) << "no date on " << plain->name;
                m.date_from_left = box.from_left;
                m.date_from_right = box.from_right;
            }
        }
    }
    EXPECT_GT(m.attachment_band, m.plain_band) << "the attachment row is not taller";
    return m;
}

class MailWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!env("OSTREL_SKIP_PEER_TESTS").empty())
            GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
        for (const char* name : {"OSTREL_TEST_DISCOVERY", "OSTREL_TEST_OIDC_ISSUER",
                                 "OSTREL_CYRUS_URL", "OSTREL_CYRUS_IMAP", "OSTREL_TEST_DBUS"}) {
            if (env(name).empty())
                FAIL() << name
                       << " is not set: the peers are not running (tests/peers/up); "
                          "OSTREL_SKIP_PEER_TESTS=1 skips the real-server tests";
        }
        ASSERT_FALSE(env("E2E_WORK").empty()) << "run by signed-in-window-test";
        ASSERT_FALSE(env("DISPLAY").empty());
    }
};

// Seeds the mail, signs in through the panel and measures Sent at scale 1.
TEST_F(MailWindow, A_SentListsItsMessagesUnderDateHeadings) {
    const std::string tag = std::to_string(::getpid());
    Seeded seeded;
    seed(tag, seeded);
    if (HasFatalFailure()) {
        remove_seed(seeded);
        return;
    }
    {
        std::ofstream file(tag_file());
        file << tag << ' ' << seeded.account;
        for (const std::string& id : seeded.ids)
            file << ' ' << id;
    }
    ASSERT_TRUE(post_to_provider("/test/discovery", {}));
    forget_saved_sign_in();
    const int status = run_program([&] {
        sign_in_through_panel(Panel::Empty, "mail-1");
        if (HasFatalFailure())
            return;
        const Measured m = open_sent_and_measure(tag, "mail-2", false);
        EXPECT_GT(m.date_from_left, m.date_from_right) << "the date is not at the row's end";
        save(m);
    });
    EXPECT_EQ(status, 0);
    // The runs after this one end with the clean-up; none follows a failure.
    if (HasFailure())
        remove_seed(seeded);
}

// The same rows at scale 2: every selection band twice as high in device pixels.
TEST_F(MailWindow, B_ScaleTwoDoublesTheRows) {
    const auto before = load_measured();
    const auto [tag, seeded] = noted_seed();
    if (before && !tag.empty()) {
        const int status = run_program([&] {
            ASSERT_TRUE(within(10s, signed_in_window));
            const Measured m = open_sent_and_measure(tag, "mail-3-scale-2", false);
            EXPECT_NEAR(m.plain_band, 2 * before->plain_band, 2);
            EXPECT_NEAR(m.attachment_band, 2 * before->attachment_band, 2);
        });
        EXPECT_EQ(status, 0);
    } else {
        ADD_FAILURE() << "run A measured nothing";
    }
    // No run follows a failure.
    if (HasFailure())
        remove_seed(seeded);
}

// Right to left: the date sits as far from the row's left edge as it sat from the right one;
// then the seed goes.
TEST_F(MailWindow, C_RightToLeftMirrorsTheDateColumn) {
    const auto before = load_measured();
    const auto [tag, seeded] = noted_seed();
    if (before && !tag.empty()) {
        const int status = run_program([&] {
            ASSERT_TRUE(within(10s, signed_in_window));
            ASSERT_EQ(main_window()->layoutDirection(), Qt::RightToLeft);
            const Measured m = open_sent_and_measure(tag, "mail-4-rtl", true);
            EXPECT_NEAR(m.date_from_left, before->date_from_right, 2);
            EXPECT_GT(m.date_from_right, m.date_from_left);
        });
        EXPECT_EQ(status, 0);
    } else {
        ADD_FAILURE() << "run A measured nothing";
    }
    remove_seed(seeded);
    forget_saved_sign_in();
}

} // namespace
