// The signed-in main window end to end: the program's real launch (ostrel::main::app_main) in
// this process, on the X display, session bus and peers that signed-in-window-test prepares.
// The sign-in goes through the panel, the test provider and the stand-in browser on PATH; the
// mail comes from the real Cyrus through a relay the test can cut. Each test is one run of the
// program, and the script runs them in order, since each starts from what the one before left
// (the saved sign-in, the cache, the remembered folders). The steps run inside the program's
// event loop; every wait is bounded and reads the window through QAccessible and the widgets'
// element ids, and each stage leaves a screenshot.
#include "tcp_relay.hpp"
#include "window_steps.hpp"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_jmap/client/vault.hpp>
#include <regex>
#include <sstream>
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
using cyrus::env;

// The folder tree's rows as assistive technology reads them ("Name" or "Name, unread").
std::vector<std::string> folder_rows() {
    std::vector<std::string> rows;
    for (QAccessibleInterface* a : items(shown("mail-folders"), QAccessible::TreeItem))
        rows.push_back(a->text(QAccessible::Name).toStdString());
    return rows;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows)
        out += (out.empty() ? "" : " | ") + r;
    return out;
}

std::optional<std::size_t> row_named(const std::vector<std::string>& rows,
                                     const std::string& name) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == name || rows[i].starts_with(name + ", "))
            return i;
    return std::nullopt;
}

// "Name" without unread mail, "Name, n" with.
std::string row_text(const std::string& name, int unread) {
    return unread > 0 ? name + ", " + std::to_string(unread) : name;
}

// ---- the peers ---------------------------------------------------------------------------------

// The number of messages without \Seen in one of alice's mailboxes.
int unseen(const std::string& mailbox) {
    ostrel_test::cyrus::LineSession imap(env("OSTREL_CYRUS_IMAP"));
    if (!imap.connected() || !imap.line().starts_with("* OK"))
        return -1;
    if (!imap.send("a LOGIN \"" + std::string(kAddress) + "\" \"" + env("OSTREL_CYRUS_PASSWORD") +
                   "\"\r\n") ||
        !imap.until("a ").starts_with("a OK"))
        return -1;
    if (!imap.send("b STATUS \"" + mailbox + "\" (UNSEEN)\r\n"))
        return -1;
    int count = -1;
    static const std::regex unseen_count(R"re(UNSEEN (\d+))re");
    for (std::string l = imap.line(); !l.empty() && !l.starts_with("b "); l = imap.line()) {
        std::smatch m;
        if (l.starts_with("* STATUS") && std::regex_search(l, m, unseen_count))
            count = std::stoi(m[1]);
    }
    return count;
}

// Alice's names of the seeded mailboxes, in IMAP's modified UTF-7 ("&AMQ-" is "Ä").
const std::string kInbox = "INBOX";
const std::string kSent = "Sent";
// The tree names the inbox and Sent by their roles, in the program's language (German here).
const std::string kInboxRow = "Posteingang";
const std::string kSentRow = "Gesendete Elemente";
const std::string kInvoices = "Rechnungen 2026";
const std::string kProjects = "Projekte";
const std::string kEars = "Projekte/&AMQ-hre";

bool imap_alice(const std::vector<std::string>& commands) {
    return cyrus::imap_as(kAddress, commands);
}

std::string message(const std::string& subject) {
    return "From: Bob <bob@example.com>\r\nTo: alice@example.com\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject +
           "@example.com>\r\n"
           "Date: Tue, 02 Jun 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain\r\n\r\nHallo\r\n";
}

// One APPEND, with the literal sent at once (LITERAL+).
std::string append(const std::string& mailbox, const std::string& subject, bool seen) {
    const std::string text = message(subject);
    return "APPEND \"" + mailbox + "\" (" + (seen ? "\\Seen" : "") + ") {" +
           std::to_string(text.size()) + "+}\r\n" + text;
}

void remove_seeded_folders() {
    // One by one: a folder that is not there refuses its DELETE, and the others still go.
    for (const std::string& box : {kEars, kProjects, kInvoices})
        (void)imap_alice({"DELETE \"" + box + "\""});
}

// Inbox, Sent, "Rechnungen 2026" with two unread of three and "Projekte" with "Ähre" inside,
// which holds one unread message; four new messages in the inbox, one of them read.
void seed(const std::string& tag) {
    remove_seeded_folders();
    ASSERT_TRUE(imap_alice({
        "CREATE \"" + kInvoices + "\"",
        "CREATE \"" + kProjects + "\"",
        "CREATE \"" + kEars + "\"",
        append(kInvoices, "rechnung-1-" + tag, false),
        append(kInvoices, "rechnung-2-" + tag, false),
        append(kInvoices, "rechnung-3-" + tag, true),
        append(kEars, "aehre-" + tag, false),
        append(kSent, "gesendet-" + tag, true),
    })) << "the seeding over IMAP was refused";
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(
            cyrus::lmtp_deliver(kAddress, message("eingang-" + std::to_string(i) + "-" + tag)));
    ASSERT_TRUE(imap_alice({append(kInbox, "gelesen-" + tag, true)}));
}

// The rows the seeded folders must show, with the server's unread counts now.
struct Expected {
    std::string inbox, sent, invoices, projects, ears;
};
Expected expected_rows() {
    return {row_text(kInboxRow, unseen(kInbox)), row_text(kSentRow, unseen(kSent)),
            row_text("Rechnungen 2026", unseen(kInvoices)), row_text("Projekte", unseen(kProjects)),
            row_text("Ähre", unseen(kEars))};
}

// The seeded folders as rows of the tree, "Ähre" inside "Projekte": "Projekte" is announced as a
// parent, closed or open, and "Ähre" shows right below it only when it is open, which the step
// does when it is not (the tree remembers it for the next start).
void folders_as_on_server(const std::string& stage, std::chrono::milliseconds limit) {
    const Expected want = expected_rows();
    ASSERT_EQ(want.invoices, "Rechnungen 2026, 2");
    ASSERT_EQ(want.ears, "Ähre, 1");
    const auto top_level_seen = [&] {
        const auto rows = folder_rows();
        return row_named(rows, want.inbox) && rows[*row_named(rows, want.inbox)] == want.inbox &&
               row_named(rows, kSentRow) && row_named(rows, "Rechnungen 2026") &&
               rows[*row_named(rows, "Rechnungen 2026")] == want.invoices &&
               row_named(rows, "Projekte");
    };
    ASSERT_TRUE(within(limit, top_level_seen)) << "rows: " << joined(folder_rows()) << "; expected "
                                               << want.inbox << ", " << want.invoices;
    auto rows = folder_rows();
    EXPECT_EQ(rows[*row_named(rows, kSentRow)], want.sent);
    EXPECT_EQ(rows[*row_named(rows, "Projekte")], want.projects);
    const auto state_of = [](const std::string& name) {
        const auto at = row_named(folder_rows(), name);
        auto tree_items = items(shown("mail-folders"), QAccessible::TreeItem);
        return at && *at < tree_items.size() ? tree_items[*at]->state() : QAccessible::State{};
    };
    EXPECT_TRUE(state_of("Projekte").expandable) << "Projekte is not announced as a parent";
    EXPECT_FALSE(state_of("Rechnungen 2026").expandable);
    if (state_of("Projekte").collapsed) {
        EXPECT_FALSE(row_named(rows, "Ähre")) << "a child of a closed folder is shown";
        // Open it with the keyboard: a click on the inbox near the top (it may be scrolled out
        // of view, the inbox is not), Down until "Projekte" is selected, then Right.
        auto tree_items = items(shown("mail-folders"), QAccessible::TreeItem);
        click_item(tree_items[*row_named(rows, kInboxRow)]);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const auto selected = [] {
            for (QAccessibleInterface* a : items(shown("mail-folders"), QAccessible::TreeItem))
                if (a->state().selected)
                    return a->text(QAccessible::Name).toStdString();
            return std::string();
        };
        for (std::size_t i = 0; i < rows.size() && selected() != want.projects; ++i) {
            QTest::keyClick(focused, Qt::Key_Down);
            QApplication::processEvents();
        }
        ASSERT_EQ(selected(), want.projects);
        QTest::keyClick(focused, Qt::Key_Right);
        ASSERT_TRUE(within(5s, [] { return row_named(folder_rows(), "Ähre").has_value(); }))
            << "rows after opening Projekte: " << joined(folder_rows());
        rows = folder_rows();
    }
    EXPECT_TRUE(state_of("Projekte").expanded);
    EXPECT_FALSE(state_of("Ähre").expandable);
    const auto projects = *row_named(rows, "Projekte");
    ASSERT_LT(projects + 1, rows.size());
    EXPECT_EQ(rows[projects + 1], want.ears) << joined(rows);
    shot(stage + "-folders");
}

int inbox_badge() {
    const auto rows = folder_rows();
    const auto at = row_named(rows, kInboxRow);
    if (!at)
        return -1;
    const auto comma = rows[*at].find(", ");
    return comma == std::string::npos ? 0 : std::stoi(rows[*at].substr(comma + 2));
}

// A delivery over LMTP raises the inbox's badge by one at the engine's next pass.
void delivery_raises_the_inbox_badge(const std::string& tag) {
    int before = -1;
    ASSERT_TRUE(within(30s, [&] { return (before = inbox_badge()) == unseen(kInbox); }))
        << "inbox row " << before << ", server " << unseen(kInbox);
    ASSERT_TRUE(cyrus::lmtp_deliver(kAddress, message("neu-" + tag)));
    EXPECT_TRUE(within(30s, [&] { return inbox_badge() == before + 1; }))
        << "inbox badge " << inbox_badge() << ", expected " << before + 1;
}

std::string link_status() {
    return name_of("link-status");
}

bool link_status_is(const std::string& label) {
    return link_status().starts_with(label);
}

int log_count(const std::string& needle) {
    std::istringstream in(read_text(env("OSTREL_LOG_DIR") + "/ostrel.log"));
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(needle) != std::string::npos;
    return n;
}

// ---- the runs ------------------------------------------------------------------------------

class SignedInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!env("OSTREL_SKIP_PEER_TESTS").empty())
            GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
        for (const char* name :
             {"OSTREL_TEST_DISCOVERY", "OSTREL_TEST_OIDC_ISSUER", "OSTREL_CYRUS_URL",
              "OSTREL_CYRUS_LMTP", "OSTREL_CYRUS_IMAP", "OSTREL_TEST_DBUS", "OSTREL_PEERS_DIR"}) {
            if (!env(name).empty())
                continue;
            FAIL() << name
                   << " is not set: the peers are not running (tests/peers/up); "
                      "OSTREL_SKIP_PEER_TESTS=1 skips the real-server tests";
        }
        ASSERT_FALSE(env("E2E_WORK").empty()) << "run by signed-in-window-test";
        ASSERT_FALSE(env("DISPLAY").empty());
        const std::string cyrus_url = env("OSTREL_CYRUS_URL");
        const std::string hostport = cyrus_url.substr(cyrus_url.find("//") + 2);
        relay.emplace(hostport, std::stoi(env("E2E_RELAY_PORT")));
        relay_url = "https://127.0.0.1:" + env("E2E_RELAY_PORT");
        tag = std::to_string(::getpid());
    }

    std::optional<ostrel_test::TcpRelay> relay;
    std::string relay_url;
    std::string tag;
};

// First start: the sign-in page; signed in through it: the chrome, "Verbunden", the seeded
// folders with their badges, a delivery's badge, alice's card; signed out: the panel with the
// address, no saved sign-in, the provider's revocation. Then signed in again for the next run.
TEST_F(SignedInWindow, A_SignInShowsTheServersFoldersAndSignOutRevokes) {
    seed(tag);
    if (HasFatalFailure())
        return;
    relay->up();
    ASSERT_TRUE(post_to_provider("/test/discovery", {{"jmap", relay_url}}));
    ASSERT_FALSE(saved_sign_in()) << "a saved sign-in before the first start";

    const int status = run_program([&] {
        QWidget* window = main_window();
        // Before sign-in.
        ASSERT_TRUE(within(10s, [] { return shown("signin-title") != nullptr; }))
            << "no sign-in page";
        EXPECT_EQ(window->windowTitle().toStdString(), "velkMail");
        EXPECT_EQ(shown("status-bar"), nullptr) << "a status bar before sign-in";
        EXPECT_NE(shown("signin-address"), nullptr);
        shot("1-sign-in");

        sign_in_through_panel(Panel::Empty, "2");
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(within(30s, [] { return link_status_is("Verbunden"); }))
            << "link status: " << link_status();
        EXPECT_TRUE(within(10s, [] {
            return main_window()->windowTitle().startsWith("velkMail – ");
        })) << main_window()->windowTitle().toStdString();
        folders_as_on_server("3-signed-in", 60s);
        if (HasFatalFailure())
            return;
        delivery_raises_the_inbox_badge(tag + "-a");
        shot("4-delivered");

        // The backstage: alice's account card.
        QWidget* tabs = nullptr;
        ASSERT_TRUE(within(5s, [&] { return (tabs = shown("ribbon-tabs")) != nullptr; }));
        auto tab_items = items(tabs, QAccessible::PageTab);
        ASSERT_FALSE(tab_items.empty()) << "the ribbon's tabs have no accessible tabs";
        EXPECT_EQ(tab_items.front()->text(QAccessible::Name).toStdString(), "Datei");
        click_item(tab_items.front());
        ASSERT_TRUE(within(10s, [] { return shown("bs-account-info") != nullptr; }))
            << "the backstage did not open";
        QWidget* card = nullptr;
        ASSERT_TRUE(within(10s, [&] { return (card = shown("bs-account-0")) != nullptr; }));
        bool address_on_card = false;
        for (QWidget* w : card->findChildren<QWidget*>())
            address_on_card |= accessible_name(w).toStdString() == kAddress;
        EXPECT_TRUE(address_on_card) << "the account card does not name " << kAddress;
        shot("5-backstage");

        // Sign-out.
        const auto saved = saved_sign_in();
        ASSERT_TRUE(saved) << "no saved sign-in while signed in";
        EXPECT_EQ(saved->email, kAddress);
        EXPECT_EQ(saved->session_url, relay_url);
        const std::string session = provider_session(*saved);
        ASSERT_FALSE(session.empty()) << "the provider does not know the saved refresh token";
        press("bs-sign-out");
        ASSERT_TRUE(within(10s, [] { return shown("signin-panel") != nullptr; }))
            << "sign-out did not return to the panel";
        QWidget* field = nullptr;
        ASSERT_TRUE(within(10s, [&] { return (field = shown("signin-address")) != nullptr; }));
        EXPECT_EQ(qobject_cast<QLineEdit*>(field)->text().toStdString(), kAddress);
        EXPECT_EQ(shown("status-bar"), nullptr);
        EXPECT_TRUE(within(20s, [] { return !saved_sign_in().has_value(); }))
            << "the vault entry is still there after sign-out";
        const std::string revoked = "revoked session " + session;
        EXPECT_TRUE(
            within(20s,
                   [&] {
                       return read_text(env("OSTREL_PEERS_DIR") + "/oidc.log").find(revoked) !=
                              std::string::npos;
                   }))
            << "the provider did not log \"" << revoked << "\"";
        // Neither the refresh token nor the password reached the program's log.
        const std::string log = read_text(env("OSTREL_LOG_DIR") + "/ostrel.log");
        EXPECT_EQ(log.find(saved->refresh_token), std::string::npos)
            << "the refresh token is logged";
        EXPECT_EQ(log.find(env("OSTREL_CYRUS_PASSWORD")), std::string::npos)
            << "the password is logged";
        shot("6-signed-out");

        // Signed in again, to start signed in next time.
        sign_in_through_panel(Panel::Filled, "7");
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(within(30s, [] { return link_status_is("Verbunden"); }));
        EXPECT_TRUE(saved_sign_in().has_value());
    });
    EXPECT_EQ(status, 0);
}

// A start with the saved sign-in: signed in at once, never the panel, the folders.
TEST_F(SignedInWindow, B_ARestartStartsSignedIn) {
    ASSERT_TRUE(saved_sign_in()) << "the run before left no saved sign-in";
    relay->up();
    const int status = run_program([&] {
        EXPECT_EQ(shown("signin-panel"), nullptr) << "the panel at a signed-in start";
        EXPECT_TRUE(within(10s, signed_in_window));
        EXPECT_TRUE(within(30s, [] { return link_status_is("Verbunden"); }))
            << "link status: " << link_status();
        folders_as_on_server("8-restart", 60s);
        EXPECT_EQ(shown("signin-panel"), nullptr);
    });
    EXPECT_EQ(status, 0);
}

// A start while the server is out of reach: the cached folders, "Getrennt", then "Verbunden"
// once it is back. With the session ended at the provider the link status asks for a sign-in;
// its click opens the panel with the notice and the address, and the sign-in that follows goes
// on with the same engine: the badge follows a delivery, and the mail source opened once.
TEST_F(SignedInWindow, C_OfflineStartThenAnEndedSessionIsSignedInAgain) {
    ASSERT_TRUE(saved_sign_in()) << "the run before left no saved sign-in";
    relay->down();
    const int status = run_program([&] {
        EXPECT_TRUE(within(10s, signed_in_window));
        EXPECT_TRUE(within(30s, [] { return link_status_is("Getrennt"); }))
            << "link status: " << link_status();
        const Expected want = expected_rows();
        EXPECT_TRUE(within(10s,
                           [&] {
                               const auto rows = folder_rows();
                               return row_named(rows, "Rechnungen 2026") &&
                                      row_named(rows, "Ähre") &&
                                      rows[*row_named(rows, "Ähre")] == want.ears;
                           }))
            << "cached rows: " << joined(folder_rows());
        shot("9-offline");

        relay->up();
        // The engine tries again after its back-off.
        EXPECT_TRUE(within(90s, [] { return link_status_is("Verbunden"); }))
            << "link status: " << link_status();
        shot("10-back");

        const auto saved = saved_sign_in();
        ASSERT_TRUE(saved);
        ASSERT_TRUE(
            post_to_provider("/test/revoke-session", {{"refresh_token", saved->refresh_token}}));
        // The access token lives on at Cyrus until its maximum age; then the refresh is refused.
        ASSERT_TRUE(within(60s, [] { return link_status_is("Anmeldung nötig"); }))
            << "link status: " << link_status();
        shot("11-sign-in-required");
        press("link-status");
        ASSERT_TRUE(within(10s, [] { return shown("signin-panel") != nullptr; }))
            << "the link status's click did not open the panel";
        EXPECT_EQ(name_of("signin-notice"), "Bitte melden Sie sich erneut an.");
        // The panel looks the saved address up again and asks to confirm it.
        sign_in_through_panel(Panel::Looking, "12");
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(within(30s, [] { return link_status_is("Verbunden"); }))
            << "link status: " << link_status();
        delivery_raises_the_inbox_badge(tag + "-c");
        EXPECT_EQ(log_count("Mail-Quelle bereit"), 1) << "the mail source was opened again";
        shot("13-signed-in-again");
    });
    EXPECT_EQ(status, 0);
    remove_seeded_folders();
    (void)post_to_provider("/test/discovery", {});
    forget_saved_sign_in();
}

} // namespace
