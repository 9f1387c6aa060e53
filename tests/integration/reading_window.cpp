// The reading pane in the real main window over alice's mail on the real Cyrus: one message
// from a domain that looks like alice's, with a picture its HTML shows by content id and a file
// attached. Selecting its row shows the header, the sender warning and the file's chip, apart
// from each other, and the picture's pixels in the body, as the X server shows the window.
// Typing a word of its subject into the search field then lists it from the full-text index,
// and the list trace names the search.
// Runs under the Xvfb with openbox that signed-in-window-test prepares.
#include "mail_seed.hpp"
#include "picture_server.hpp"
#include "window_steps.hpp"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <ctime>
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

// A 60 × 40 picture of one strong red, as base64 lines of a MIME part.
std::string red_png_base64() {
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const QByteArray encoded = png.toBase64();
    std::string out;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        out += encoded.mid(at, 76).toStdString() + "\r\n";
    return out;
}

// From "Chef" at examp1e.com (alice is at example.com): HTML with the picture by content id,
// the picture, and a text file attached.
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
           "--outer--\r\n";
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

// Some pixel of the top of `body`, as the X server shows the window, is like `like`.
bool painted(QWidget* body, const std::function<bool(QColor)>& like) {
    const QImage pixels = grab_window();
    if (pixels.isNull())
        return false;
    const double ratio = pixels.devicePixelRatio() > 0 ? main_window()->devicePixelRatioF() : 1;
    const QRect area = global_rect(body).translated(-main_window()->mapToGlobal(QPoint(0, 0)));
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
