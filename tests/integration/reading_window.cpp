// The reading pane in the real main window over alice's mail on the real Cyrus: one message
// from a domain that looks like alice's, with a picture its HTML shows by content id and a file
// attached. Selecting its row shows the header, the sender warning and the file's chip, apart
// from each other, and the picture's pixels in the body, as the X server shows the window.
// Typing a word of its subject into the search field then lists it from the full-text index,
// and the list trace names the search. Its PDF opens from the chip's menu: the desktop gets a file
// that only the user may read, holding the PDF's bytes. Its attached message opens in a window of
// its own, where the message attached to that one opens in place, and "Zurück" goes back.
// Runs under the Xvfb with openbox that signed-in-window-test prepares.
#include "mail_seed.hpp"
#include "picture_server.hpp"
#include "window_steps.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <string>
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
using namespace ostrel_test::mail_seed;
using cyrus::env;
using Value = client::json::Value;

// Bytes as base64 lines of a MIME part.
std::string base64_lines(const QByteArray& bytes) {
    const QByteArray encoded = bytes.toBase64();
    std::string out;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        out += encoded.mid(at, 76).toStdString() + "\r\n";
    return out;
}

// A 60 × 40 picture of one strong red, as base64 lines of a MIME part.
std::string red_png_base64() {
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return base64_lines(png);
}

// A PDF of one empty page list, small enough to compare whole.
const std::string& small_pdf() {
    static const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                                   "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                                   "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return pdf;
}

// The subjects of the attached message and of the message attached to that one.
constexpr const char* kReport = "Monatsbericht Juni";
constexpr const char* kNote = "Notiz zum Monatsbericht";

// The message attached as "bericht.eml": a line of text and, attached to it, "notiz.eml".
std::string attached_report(std::time_t at) {
    return std::string(
               "From: Buchhaltung <buchhaltung@examp1e.com>\r\nTo: Chef <chef@examp1e.com>\r\n"
               "Subject: ") +
           kReport + "\r\nMessage-ID: <bericht@examp1e.com>\r\nDate: " + rfc2822(at - 3600) +
           "\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"report\"\r\n\r\n"
           "--report\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Der Bericht, die Notiz dazu anbei.\r\n"
           "--report\r\nContent-Type: message/rfc822; name=\"notiz.eml\"\r\n"
           "Content-Disposition: attachment; filename=\"notiz.eml\"\r\n\r\n"
           "From: Buchhaltung <buchhaltung@examp1e.com>\r\nTo: Chef <chef@examp1e.com>\r\n"
           "Subject: " +
           kNote + "\r\nMessage-ID: <notiz@examp1e.com>\r\nDate: " + rfc2822(at - 7200) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Die Zahlen sind noch offen.\r\n"
           "--report--\r\n";
}

// From "Chef" at examp1e.com (alice is at example.com): HTML with the picture by content id,
// the picture, and attached a text file, a PDF and a message that carries a message of its own.
std::string raw(const std::string& subject, std::time_t at) {
    return "From: Chef <chef@examp1e.com>\r\nTo: Alice <alice@example.com>\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject.substr(0, subject.find(' ')) +
           "@examp1e.com>\r\nDate: " + rfc2822(at) +
           "\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
           "--outer\r\nContent-Type: multipart/related; boundary=\"inner\"\r\n\r\n"
           "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><body><p>Die Zahlen im Bild:</p>"
           "<p><img src=\"cid:Zahlen@Examp1e.com\" width=\"60\" height=\"40\"></p>"
           "<p>Bitte heute noch freigeben.</p></body></html>\r\n"
           "--inner\r\nContent-Type: image/png\r\nContent-ID: <zahlen@examp1e.com>\r\n"
           "Content-Transfer-Encoding: base64\r\nContent-Disposition: inline; "
           "filename=\"zahlen.png\"\r\n\r\n" +
           red_png_base64() +
           "--inner--\r\n"
           "--outer\r\nContent-Type: text/plain; name=\"freigabe.txt\"\r\n"
           "Content-Disposition: attachment; filename=\"freigabe.txt\"\r\n\r\nFreigabe\r\n"
           "--outer\r\nContent-Type: application/pdf; name=\"rechnung.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"rechnung.pdf\"\r\n\r\n" +
           base64_lines(QByteArray::fromStdString(small_pdf())) +
           "--outer\r\nContent-Type: message/rfc822; name=\"bericht.eml\"\r\n"
           "Content-Disposition: attachment; filename=\"bericht.eml\"\r\n\r\n" +
           attached_report(at) + "--outer--\r\n";
}

// A newsletter whose logo comes from `logo`, an https address.
std::string newsletter(const std::string& subject, std::time_t at, const std::string& logo) {
    return "From: Newsletter <news@example.com>\r\nTo: Alice <alice@example.com>\r\nSubject: " +
           subject + "\r\nMessage-ID: <" + subject.substr(0, subject.find(' ')) +
           "@example.com>\r\nDate: " + rfc2822(at) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><body><p>Neu im Dezember</p><p><img src=\"" +
           logo + "\" width=\"120\" height=\"60\"></p></body></html>\r\n";
}

struct Seeded {
    std::string account;
    std::optional<std::string> id;
};

void seed(const client::Client& jmap, const std::string& account, const std::string& subject,
          Seeded& out,
          const std::function<std::string(const std::string&, std::time_t)>& make = raw) {
    out.account = account;
    client::Request boxes{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto get = boxes.add_call(
        "Mailbox/get",
        Value{{"accountId", account}, {"ids", nullptr}, {"properties", {"id", "role"}}});
    auto answer = jmap.execute(boxes);
    ASSERT_TRUE(answer) << client::to_string(answer.error());
    auto list = client::decode_emails(*answer, get);
    ASSERT_TRUE(list);
    std::string inbox;
    for (const Value& box : list->list)
        if (box.value("role", Value()).is_string() && box.value("role", "") == "inbox")
            inbox = box.value("id", "");
    ASSERT_FALSE(inbox.empty());
    // A week ahead, so it heads the inbox above what other tests left there.
    const std::time_t at = std::time(nullptr) + 7 * 86400;
    auto blob = jmap.upload(account, "message/rfc822", make(subject, at));
    ASSERT_TRUE(blob) << client::to_string(blob.error());
    Value email = Value::object();
    email["blobId"] = blob->blob_id;
    email["mailboxIds"] = Value{{inbox, true}};
    email["keywords"] = Value::object();
    email["receivedAt"] = utc_date(at);
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto call =
        r.add_call("Email/import", Value{{"accountId", account}, {"emails", {{"m", email}}}});
    answer = jmap.execute(r);
    ASSERT_TRUE(answer) << client::to_string(answer.error());
    auto set = client::decode_set(*answer, call);
    ASSERT_TRUE(set && set->created && set->created->contains("m")) << "Email/import failed";
    out.id = set->created->at("m")["id"].get<std::string>();
}

void remove_seed(const Seeded& seeded) {
    auto signed_in = cyrus::sign_in();
    if (!signed_in || !seeded.id)
        return;
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    r.add_call("Email/set", Value{{"accountId", seeded.account}, {"destroy", {*seeded.id}}});
    (void)signed_in->client.execute(r);
}

// The list row whose accessible name holds `subject`, on screen.
QAccessibleInterface* row_of(const std::string& subject) {
    QWidget* list = shown("mail-list");
    if (list == nullptr)
        return nullptr;
    const QRect view(list->mapToGlobal(QPoint(0, 0)), list->size());
    for (QAccessibleInterface* a : items(list, QAccessible::ListItem))
        if (a->text(QAccessible::Name).toStdString().find(subject) != std::string::npos &&
            view.contains(a->rect().center()))
            return a;
    return nullptr;
}

QRect global_rect(const QWidget* w) {
    return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

class ReadingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!env("OSTREL_SKIP_PEER_TESTS").empty())
            GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
        for (const char* name : {"OSTREL_TEST_DISCOVERY", "OSTREL_TEST_OIDC_ISSUER",
                                 "OSTREL_CYRUS_URL", "OSTREL_TEST_DBUS"}) {
            if (env(name).empty())
                FAIL() << name
                       << " is not set: the peers are not running (tests/peers/up); "
                          "OSTREL_SKIP_PEER_TESTS=1 skips the real-server tests";
        }
        ASSERT_FALSE(env("E2E_WORK").empty()) << "run by signed-in-window-test";
        ASSERT_FALSE(env("DISPLAY").empty());
    }
};

// Some pixel of the top of `body`, as the X server shows its window (the main one unless
// named), is like `like`.
bool painted(QWidget* body, const std::function<bool(QColor)>& like, QWidget* window = nullptr) {
    if (window == nullptr)
        window = main_window();
    if (window == nullptr || body == nullptr)
        return false;
    QApplication::processEvents();
    const QImage pixels = window->screen()->grabWindow(window->winId()).toImage();
    if (pixels.isNull())
        return false;
    const double ratio = pixels.devicePixelRatio() > 0 ? window->devicePixelRatioF() : 1;
    const QRect area = global_rect(body).translated(-window->mapToGlobal(QPoint(0, 0)));
    for (int y = area.top(); y < std::min(area.bottom(), area.top() + 300); y += 3)
        for (int x = area.left(); x < std::min(area.right(), area.left() + 400); x += 3)
            if (like(pixels.pixelColor(int(x * ratio), int(y * ratio))))
                return true;
    return false;
}

void read_in_window(const std::string& subject) {
    QWidget* window = main_window();
    window->showNormal();
    window->resize(1600, 1000);
    window->move(0, 0);
    QAccessibleInterface* row = nullptr;
    ASSERT_TRUE(within(60s, [&] { return (row = row_of(subject)) != nullptr; }))
        << "the inbox does not list the seeded message";
    click_item(row);
    QWidget* header = nullptr;
    QWidget* warning = nullptr;
    QWidget* chips = nullptr;
    ASSERT_TRUE(within(30s,
                       [&] {
                           header = shown("reading-header");
                           warning = shown("notice-sender-warning");
                           chips = shown("reading-attachments");
                           return header && warning && chips;
                       }))
        << "header " << bool(header) << ", warning " << bool(warning) << ", chips " << bool(chips);
    EXPECT_FALSE(global_rect(header).intersects(global_rect(warning)));
    EXPECT_FALSE(global_rect(warning).intersects(global_rect(chips)));
    EXPECT_FALSE(global_rect(header).intersects(global_rect(chips)));

    // The picture, fetched from the server by content id, in the painted body.
    QWidget* body = nullptr;
    ASSERT_TRUE(within(10s, [&] { return (body = shown("reading-body-view")) != nullptr; }));
    EXPECT_TRUE(within(60s, [&] {
        return painted(body,
                       [](QColor c) { return c.red() > 190 && c.green() < 70 && c.blue() < 70; });
    })) << "the inline picture is not drawn in the body";
    shot("reading-1-message");
}

// Types `word` into the search field: the index finds the seeded message, and the other one of
// the inbox leaves the list.
void search_in_window(const std::string& word, const std::string& subject,
                      const std::string& other) {
    QWidget* field = shown("search-field");
    ASSERT_NE(field, nullptr);
    auto* input = field->findChild<QLineEdit*>();
    ASSERT_NE(input, nullptr);
    input->setFocus(Qt::OtherFocusReason);
    // The start of a key word offers it.
    QTest::keyClicks(input, "vo");
    EXPECT_TRUE(within(10s, [] { return shown("search-suggestions") != nullptr; }))
        << "no suggestions for the start of a key word";
    shot("reading-2-suggestions");
    input->selectAll();
    QTest::keyClicks(input, QString::fromStdString(word));
    ASSERT_TRUE(within(60s,
                       [&] {
                           const std::string title = name_of("list-title");
                           return title.find("Suchergebnisse") == std::string::npos &&
                                          title.find("Search results") == std::string::npos
                                      ? false
                                      : row_of(subject) != nullptr && row_of(other) == nullptr;
                       }))
        << "the search does not list the seeded message; title: " << name_of("list-title");
    shot("reading-2-search");
}

// Back to the folder; the newsletter holds its logo back until "Download pictures", and then
// the logo's blue is drawn.
void pictures_in_window(const std::string& subject) {
    auto* input = shown("search-field")->findChild<QLineEdit*>();
    ASSERT_NE(input, nullptr);
    input->setFocus(Qt::OtherFocusReason);
    input->selectAll();
    QTest::keyClick(input, Qt::Key_Backspace);
    QAccessibleInterface* row = nullptr;
    ASSERT_TRUE(within(30s, [&] { return (row = row_of(subject)) != nullptr; }));
    click_item(row);
    ASSERT_TRUE(within(30s, [] { return shown("notice-images") != nullptr; }))
        << "the held-back logo has no notice";
    QWidget* body = shown("reading-body-view");
    ASSERT_NE(body, nullptr);
    const auto blue = [](QColor c) {
        return std::abs(c.red() - 30) < 12 && std::abs(c.green() - 90) < 12 &&
               std::abs(c.blue() - 200) < 12;
    };
    EXPECT_FALSE(painted(body, blue)) << "the logo is drawn before it was allowed";
    shot("reading-3-pictures-held");
    press("images-show");
    EXPECT_TRUE(within(30s, [] { return shown("notice-images") == nullptr; }));
    EXPECT_TRUE(within(60s, [&] { return painted(body, blue); }))
        << "the newsletter's logo is not drawn after Download pictures";
    shot("reading-4-pictures");
}

// What the program hands the desktop to open. The program asks GIO for the default application
// of the type the file's name gives; the test names one of its own for PDF files, a script that
// writes down each URI it is started with.
class OpenRecorder {
public:
    OpenRecorder() { std::filesystem::remove(log()); }
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;

    std::vector<QUrl> urls() const {
        std::vector<QUrl> out;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);) {
            // GIO hands a local file to a program as its path or as a file URI.
            if (!line.empty())
                out.push_back(line.front() == '/' ? QUrl::fromLocalFile(QString::fromStdString(line))
                                                  : QUrl(QString::fromStdString(line)));
        }
        return out;
    }

    // Before GIO first reads the application directories.
    static void install() {
        namespace fs = std::filesystem;
        fs::create_directories(dir() / "applications");
        const fs::path script = dir() / "open.sh";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log().string() << "'\n";
        }
        fs::permissions(script, fs::perms::owner_all);
        {
            std::ofstream out(dir() / "applications" / "ostrel-test-opener.desktop");
            out << "[Desktop Entry]\nType=Application\nName=Test opener\nNoDisplay=true\n"
                << "MimeType=application/pdf;\nExec=" << script.string() << " %u\n";
        }
        {
            std::ofstream out(dir() / "mimeapps.list");
            out << "[Default Applications]\napplication/pdf=ostrel-test-opener.desktop\n";
        }
        const char* data = std::getenv("XDG_DATA_DIRS");
        const std::string data_dirs =
            dir().string() + ":" + (data && *data ? data : "/usr/local/share:/usr/share");
        ::setenv("XDG_DATA_DIRS", data_dirs.c_str(), 1);
        const char* config = std::getenv("XDG_CONFIG_DIRS");
        const std::string config_dirs =
            dir().string() + ":" + (config && *config ? config : "/etc/xdg");
        ::setenv("XDG_CONFIG_DIRS", config_dirs.c_str(), 1);
    }

private:
    static std::filesystem::path dir() {
        return std::filesystem::path(env("OSTREL_PEERS_DIR")) /
               ("opener-" + std::to_string(::getpid()));
    }
    static std::filesystem::path log() { return dir() / "opened.txt"; }
};

// The shown top-level window with this title.
QWidget* window_titled(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

std::size_t windows_titled(const QStringList& titles) {
    std::size_t n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && titles.contains(w->windowTitle()))
            ++n;
    return n;
}

QWidget* shown_in(QWidget* window, const ui_kit::ElementId& id) {
    QWidget* w = window ? ui_kit::widgets::testing::find(window, id) : nullptr;
    return w != nullptr && w->isVisible() ? w : nullptr;
}

// The attachment chip in `window` whose label names `file`.
QAbstractButton* chip_for(QWidget* window, const std::string& file, std::string& id) {
    for (std::size_t i = 0; i < 16; ++i) {
        const ui_kit::ElementId at("attachment", i);
        auto* chip = qobject_cast<QAbstractButton*>(shown_in(window, at));
        if (chip != nullptr && chip->text().toStdString().find(file) != std::string::npos) {
            id = at.str();
            return chip;
        }
    }
    return nullptr;
}

QMenu* popup_named(const std::string& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w);
            menu && menu->isVisible() && menu->objectName().toStdString() == name)
            return menu;
    return nullptr;
}

// The whole screen, popups and every window on it.
void screen_shot(const std::string& stage) {
    QApplication::processEvents();
    const QImage pixels = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_FALSE(pixels.isNull()) << "no screenshot of " << stage;
    for (const std::string& dir : {env("E2E_WORK") + "/shots", env("E2E_SHOTS")}) {
        if (dir.empty() || dir == "/shots")
            continue;
        std::filesystem::create_directories(dir);
        pixels.save(QString::fromStdString(dir + "/e2e-" + stage + ".png"));
    }
}

// The body of the message shown in `window` has text drawn: some pixel of the theme's dark
// foreground on the light background.
bool text_drawn(QWidget* window) {
    QWidget* body = shown_in(window, ui_kit::ElementId("reading-body-view"));
    return painted(
        body, [](QColor c) { return c.lightness() < 110; }, window);
}

// The body's pixels in `window`, as the X server shows them.
QImage body_pixels(QWidget* window) {
    QWidget* body = shown_in(window, ui_kit::ElementId("reading-body-view"));
    if (body == nullptr)
        return {};
    QApplication::processEvents();
    const QImage pixels = window->screen()->grabWindow(window->winId()).toImage();
    const double ratio = window->devicePixelRatioF();
    const QRect area = global_rect(body).translated(-window->mapToGlobal(QPoint(0, 0)));
    return pixels.copy(
        QRect((QPointF(area.topLeft()) * ratio).toPoint(), (QSizeF(area.size()) * ratio).toSize()));
}

// The body's pixels once two grabs in a row agree, so that its fade-in has ended.
QImage settled_body(QWidget* window) {
    QImage last;
    QImage now;
    EXPECT_TRUE(within(10s, [&] {
        last = std::exchange(now, body_pixels(window));
        return !now.isNull() && now == last;
    })) << "the body does not settle";
    return now;
}

// Opens the menu of the chip for `file` in `window` and chooses "Öffnen" there.
void open_from_chip(QWidget* window, const std::string& file, const std::string& stage) {
    QAbstractButton* chip = nullptr;
    std::string id;
    ASSERT_TRUE(within(30s, [&] { return (chip = chip_for(window, file, id)) != nullptr; }))
        << "no chip for " << file;
    click(chip);
    const std::string name = "dropdown-menu:" + id;
    QPointer<QMenu> menu;
    ASSERT_TRUE(within(10s, [&] { return (menu = popup_named(name)) != nullptr; }))
        << "the menu of " << file << " did not open";
    const std::string open = ostrel_i18n::tr("mail-reading-attachment-open");
    QAction* item = nullptr;
    std::string texts;
    for (QAction* action : menu->actions()) {
        texts += " [" + action->text().toStdString() + "]";
        if (action->text().toStdString() == open)
            item = action;
    }
    ASSERT_NE(item, nullptr) << "no \"" << open << "\" in the menu of " << file << ":" << texts;
    ASSERT_TRUE(item->isEnabled()) << file << " may not be opened";
    screen_shot(stage);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    EXPECT_TRUE(within(5s, [&] { return menu.isNull() || !menu->isVisible(); }));
}

// The look-alike message again: its PDF goes to the desktop as a private file with its bytes; its
// attached message opens in a window of its own.
void attachments_in_window(const std::string& subject) {
    namespace fs = std::filesystem;
    using fs::perms;
    QAccessibleInterface* row = nullptr;
    ASSERT_TRUE(within(30s, [&] { return (row = row_of(subject)) != nullptr; }));
    click_item(row);

    OpenRecorder opened;
    open_from_chip(main_window(), "rechnung.pdf", "reading-5-pdf-menu");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(within(60s, [&] { return !opened.urls().empty(); }))
        << "the PDF was not handed to the desktop";
    EXPECT_EQ(opened.urls().size(), 1U);
    const QUrl url = opened.urls().front();
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    const fs::path path = url.toLocalFile().toStdString();
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_EQ(path.extension(), ".pdf") << path;
    EXPECT_EQ(fs::status(path).permissions() & perms::all, perms::owner_read | perms::owner_write)
        << path;
    EXPECT_EQ(fs::status(path.parent_path()).permissions() & perms::all, perms::owner_all)
        << path.parent_path();
    EXPECT_EQ(read_text(path), small_pdf());
    shot("reading-5-pdf-opened");

    const QString outer = QString::fromStdString(
        ostrel_i18n::tr_args("mail-file-window-title", {{"subject", std::string(kReport)}}));
    const QString inner = QString::fromStdString(
        ostrel_i18n::tr_args("mail-file-window-title", {{"subject", std::string(kNote)}}));
    open_from_chip(main_window(), "bericht.eml", "reading-6-message-menu");
    if (testing::Test::HasFatalFailure())
        return;
    QPointer<QWidget> window;
    ASSERT_TRUE(within(30s, [&] { return (window = window_titled(outer)) != nullptr; }))
        << "no window titled " << outer.toStdString();
    EXPECT_EQ(window->size(), QSize(980, 760));
    EXPECT_TRUE(opened.urls().size() == 1U) << "the attached message went to the desktop";
    ASSERT_TRUE(within(20s, [&] { return shown_in(window, ui_kit::ElementId("file-notice")); }));
    EXPECT_EQ(shown_in(window, ui_kit::ElementId("file-back")), nullptr);
    EXPECT_TRUE(within(30s, [&] { return text_drawn(window); }))
        << "the attached message's body is not drawn in its window";
    const QImage outer_body = settled_body(window);
    screen_shot("reading-6-message-window");

    // In place: the same window, now titled after the inner message, with "Zurück".
    open_from_chip(window, "notiz.eml", "reading-7-inner-menu");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(within(20s,
                       [&] {
                           return window && window->windowTitle() == inner &&
                                  shown_in(window, ui_kit::ElementId("file-back")) != nullptr;
                       }))
        << "the inner message did not open in place; title "
        << (window ? window->windowTitle().toStdString() : "(closed)");
    EXPECT_EQ(windows_titled({outer, inner}), 1U) << "a second window opened";
    EXPECT_TRUE(within(30s, [&] {
        return text_drawn(window) && body_pixels(window) != outer_body;
    })) << "the inner message's body is not drawn";
    screen_shot("reading-7-inner-message");

    click(shown_in(window, ui_kit::ElementId("file-back")));
    ASSERT_TRUE(within(20s,
                       [&] {
                           return window && window->windowTitle() == outer &&
                                  shown_in(window, ui_kit::ElementId("file-back")) == nullptr;
                       }))
        << "Back did not return to the outer message; title "
        << (window ? window->windowTitle().toStdString() : "(closed)");
    EXPECT_TRUE(within(30s, [&] { return body_pixels(window) == outer_body; }))
        << "the outer message's body is not drawn again";
    screen_shot("reading-8-back");
    window->close();
    EXPECT_TRUE(within(10s, [&] { return window_titled(outer) == nullptr; }));
}

TEST_F(ReadingWindow, A_HeaderWarningChipAndInlinePicture) {
    auto signed_in = cyrus::sign_in();
    ASSERT_TRUE(signed_in);
    const std::string word = "Quittengelee" + std::to_string(::getpid());
    const std::string subject = "rw-" + std::to_string(::getpid()) + " " + word;
    const std::string other = "rw-" + std::to_string(::getpid()) + "-b Holunderbluete";
    const std::string letter = "rw-" + std::to_string(::getpid()) + "-n Neuigkeiten";
    ostrel_test::PictureServer pictures(env("OSTREL_PEERS_DIR"));
    ASSERT_FALSE(pictures.origin.empty()) << "the picture server did not start";
    // The program's picture loader trusts the test CA.
    ::setenv("SSL_CERT_FILE", env("OSTREL_TEST_CA").c_str(), 1);
    OpenRecorder::install();
    Seeded seeded;
    Seeded seeded_other;
    Seeded seeded_letter;
    seed(signed_in->client, signed_in->account, subject, seeded);
    if (!HasFatalFailure())
        seed(signed_in->client, signed_in->account, other, seeded_other);
    if (!HasFatalFailure())
        seed(signed_in->client, signed_in->account, letter, seeded_letter,
             [&](const std::string& s, std::time_t at) {
                 return newsletter(s, at, pictures.origin + "/blue.png");
             });
    if (!HasFatalFailure()) {
        ASSERT_TRUE(post_to_provider("/test/discovery", {}));
        forget_saved_sign_in();
        // Read once per process, before the program's first list.
        ::setenv("OSTREL_LIST_TRACE", "1", 1);
        testing::internal::CaptureStderr();
        const int status = run_program([&] {
            sign_in_through_panel(Panel::Empty, "reading-0");
            if (!HasFatalFailure())
                read_in_window(subject);
            if (!HasFatalFailure())
                search_in_window(word, subject, other);
            if (!HasFatalFailure())
                pictures_in_window(letter);
            if (!HasFatalFailure())
                attachments_in_window(subject);
        });
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0);
        EXPECT_NE(log.find("Suche: "), std::string::npos)
            << "no search trace line in the log: " << log.substr(0, 3000);
    }
    remove_seed(seeded);
    remove_seed(seeded_other);
    remove_seed(seeded_letter);
    forget_saved_sign_in();
}

} // namespace
