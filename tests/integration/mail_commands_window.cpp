// The mail module's commands in the real main window over alice's mail on the real Cyrus: five
// messages imported into the inbox; the test creates "Projekte" through the ribbon's dialog,
// drags two messages onto it with the pointer (xdotool), flags one, deletes one, gives one the
// portal's category "Projekt" and filters the list to unread mail; a JMAP client of its own then
// sees on the server what the program synced. Runs under the Xvfb with openbox that
// signed-in-window-test prepares.
#include "mail_seed.hpp"
#include "window_steps.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <regex>
#include <set>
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

const std::string kProjects = "Projekte";
// The label keyword of the portal's category "Projekt" (tests/peers/oidc-provider).
const std::string kProjectKeyword = "$label:velk_kat_projekt";

// ---- alice's mail over JMAP --------------------------------------------------------------

Value get_list(const client::Client& jmap, const std::string& method, Value args) {
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto call = r.add_call(method, std::move(args));
    auto answer = jmap.execute(r);
    if (!answer)
        return Value::array();
    auto got = client::decode_emails(*answer, call); // a /get list as plain JSON
    return got ? Value(got->list) : Value::array();
}

// Mailbox ids by role ("inbox", "trash") and, for those without one, by name.
std::map<std::string, std::string> mailboxes(const client::Client& jmap,
                                             const std::string& account) {
    std::map<std::string, std::string> out;
    for (const Value& box : get_list(jmap, "Mailbox/get",
                                     Value{{"accountId", account},
                                           {"ids", nullptr},
                                           {"properties", {"id", "name", "role"}}})) {
        const Value role = box.value("role", Value());
        out[role.is_string() ? role.get<std::string>() : box.value("name", "")] =
            box.value("id", "");
    }
    return out;
}

// Every "Projekte" goes, with what it holds, so that a run starts without one.
void remove_projects(const client::Client& jmap, const std::string& account) {
    Value destroy = Value::array();
    for (const Value& box :
         get_list(jmap, "Mailbox/get",
                  Value{{"accountId", account}, {"ids", nullptr}, {"properties", {"id", "name"}}}))
        if (box.value("name", "") == kProjects)
            destroy.push_back(box.value("id", ""));
    if (destroy.empty())
        return;
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    r.add_call(
        "Mailbox/set",
        Value{{"accountId", account}, {"destroy", destroy}, {"onDestroyRemoveEmails", true}});
    (void)jmap.execute(r);
}

// Messages of an earlier run that ended before its clean-up go, so that the list shows this
// run's only.
void remove_leftovers(const client::Client& jmap, const std::string& account) {
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto query =
        r.add_call("Email/query", Value{{"accountId", account}, {"filter", {{"subject", "mc-"}}}});
    Value ref = Value::object();
    ref["resultOf"] = query;
    ref["name"] = "Email/query";
    ref["path"] = "/ids";
    const auto get =
        r.add_call("Email/get",
                   Value{{"accountId", account}, {"#ids", ref}, {"properties", {"id", "subject"}}});
    auto answer = jmap.execute(r);
    if (!answer)
        return;
    auto got = client::decode_emails(*answer, get);
    if (!got)
        return;
    static const std::regex ours(R"(mc-[0-9]+-[0-9])");
    Value destroy = Value::array();
    for (const Value& email : got->list)
        if (std::regex_match(email.value("subject", ""), ours))
            destroy.push_back(email.value("id", ""));
    if (destroy.empty())
        return;
    client::Request d{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    d.add_call("Email/set", Value{{"accountId", account}, {"destroy", destroy}});
    (void)jmap.execute(d);
}

struct Seeded {
    std::string account;
    std::vector<std::string> ids; // the server's ids of messages 0..4, in order
};

// Five unread messages from bob in the inbox, "mc-<tag>-0" newest; message 2 is read. They are
// dated a week ahead, so they head the list above whatever mail other tests left in the inbox.
void seed(const client::Client& jmap, const std::string& account, const std::string& tag,
          Seeded& out) {
    out.account = account;
    const auto boxes = mailboxes(jmap, account);
    ASSERT_TRUE(boxes.contains("inbox"));
    const std::time_t now = std::time(nullptr);
    Value emails = Value::object();
    for (int i = 0; i < 5; ++i) {
        const std::time_t at = now + 7 * 86400 - 60 * i;
        auto blob =
            jmap.upload(account, "message/rfc822",
                        raw_message("mc-" + tag + "-" + std::to_string(i), false, false, at));
        ASSERT_TRUE(blob) << client::to_string(blob.error());
        Value email = Value::object();
        email["blobId"] = blob->blob_id;
        email["mailboxIds"] = Value{{boxes.at("inbox"), true}};
        email["keywords"] = i == 2 ? Value{{"$seen", true}} : Value::object();
        email["receivedAt"] = utc_date(at);
        emails["m" + std::to_string(i)] = std::move(email);
    }
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto call = r.add_call("Email/import", Value{{"accountId", account}, {"emails", emails}});
    auto answer = jmap.execute(r);
    ASSERT_TRUE(answer) << client::to_string(answer.error());
    auto set = client::decode_set(*answer, call);
    ASSERT_TRUE(set && set->created && set->created->size() == 5u) << "Email/import failed";
    for (int i = 0; i < 5; ++i)
        out.ids.push_back(set->created->at("m" + std::to_string(i))["id"].get<std::string>());
}

void remove_seed(const Seeded& seeded) {
    auto signed_in = cyrus::sign_in();
    if (!signed_in)
        return;
    if (!seeded.ids.empty()) {
        Value destroy = Value::array();
        for (const std::string& id : seeded.ids)
            destroy.push_back(id);
        client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
        r.add_call("Email/set", Value{{"accountId", seeded.account}, {"destroy", destroy}});
        (void)signed_in->client.execute(r);
    }
    remove_projects(signed_in->client, signed_in->account);
}

// What the server holds of a seeded message.
struct OnServer {
    std::set<std::string> boxes; // mailbox ids
    std::set<std::string> keywords;
};

std::map<std::string, OnServer> on_server(const client::Client& jmap, const Seeded& seeded) {
    Value ids = Value::array();
    for (const std::string& id : seeded.ids)
        ids.push_back(id);
    std::map<std::string, OnServer> out;
    for (const Value& email : get_list(jmap, "Email/get",
                                       Value{{"accountId", seeded.account},
                                             {"ids", ids},
                                             {"properties", {"id", "mailboxIds", "keywords"}}})) {
        OnServer s;
        const Value boxes = email.value("mailboxIds", Value::object());
        const Value keywords = email.value("keywords", Value::object());
        for (const auto& [box, on] : boxes.items())
            s.boxes.insert(box);
        for (const auto& [keyword, on] : keywords.items())
            s.keywords.insert(keyword);
        out[email.value("id", "")] = std::move(s);
    }
    return out;
}

std::string describe(const std::map<std::string, OnServer>& all) {
    std::string out;
    for (const auto& [id, s] : all) {
        out += id + ": boxes";
        for (const auto& b : s.boxes)
            out += " " + b;
        out += ", keywords";
        for (const auto& k : s.keywords)
            out += " " + k;
        out += "; ";
    }
    return out;
}

// ---- the window's parts ----------------------------------------------------------------------

std::string folder_names() {
    std::string out;
    for (QAccessibleInterface* a : folder_items())
        out += (out.empty() ? "" : " | ") + a->text(QAccessible::Name).toStdString();
    return out;
}

struct Row {
    std::string name;
    QRect rect; // global
    bool selected = false;
};

// The list's row of seeded message `i` when it is on screen.
std::optional<Row> row_of(const std::string& tag, int i) {
    QWidget* list = shown("mail-list");
    if (list == nullptr)
        return std::nullopt;
    const QRect view(list->mapToGlobal(QPoint(0, 0)), list->size());
    const std::string subject = "mc-" + tag + "-" + std::to_string(i);
    for (QAccessibleInterface* a : items(list, QAccessible::ListItem)) {
        const std::string name = a->text(QAccessible::Name).toStdString();
        const QRect r = a->rect();
        const auto at = name.find(subject);
        const bool whole = at != std::string::npos &&
                           (at + subject.size() == name.size() ||
                            !std::isdigit(static_cast<unsigned char>(name[at + subject.size()])));
        if (whole && r.isValid() && view.contains(r.center()))
            return Row{name, r, bool(a->state().selected)};
    }
    return std::nullopt;
}

void select_only(const std::string& tag, int i) {
    auto row = row_of(tag, i);
    ASSERT_TRUE(row) << "no row " << i << ": " << list_names();
    xdotool_at(row->rect.center(), "click 1");
    ASSERT_TRUE(within(10s,
                       [&] {
                           auto now = row_of(tag, i);
                           return now && now->selected;
                       }))
        << "the click did not select row " << i;
}

// The ribbon button `id` clicked once it is shown and enabled; says which of the two it is not.
void press_button(const char* id) {
    QWidget* w = nullptr;
    const bool ready = within(20s, [&] { return (w = shown(id)) != nullptr && w->isEnabled(); });
    ASSERT_TRUE(ready) << id << (w == nullptr ? " is not shown" : " is disabled");
    click(w);
}

// Opens the ribbon menu `id` and clicks the first enabled entry `pick` chooses; its text. None
// (the menu closed again) when no entry is chosen; `texts` gets the entries seen.
template <class Pick>
std::optional<std::string> try_menu(const char* id, Pick pick, std::string& texts) {
    press_button(id);
    QMenu* menu = nullptr;
    EXPECT_TRUE(within(10s, [&] { return (menu = open_menu()) != nullptr; }))
        << "the menu of " << id << " did not open";
    if (menu == nullptr)
        return std::nullopt;
    texts.clear();
    for (QAction* action : menu->actions()) {
        const std::string text = action->text().toStdString();
        texts += " [" + text + "]";
        if (!action->isSeparator() && action->isEnabled() && pick(text)) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            EXPECT_TRUE(within(5s, [] { return open_menu() == nullptr; }));
            return text;
        }
    }
    menu->close();
    EXPECT_TRUE(within(5s, [] { return open_menu() == nullptr; }));
    return std::nullopt;
}

template <class Pick> std::string choose_in_menu(const char* id, Pick pick) {
    std::string texts;
    auto chosen = try_menu(id, pick, texts);
    if (!chosen)
        ADD_FAILURE() << "no entry to choose in " << id << ":" << texts;
    return chosen.value_or("");
}

class MailCommandsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!env("OSTREL_SKIP_PEER_TESTS").empty())
            GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
        require_window_peers({"OSTREL_TEST_DISCOVERY", "OSTREL_TEST_OIDC_ISSUER",
                              "OSTREL_CYRUS_URL", "OSTREL_CYRUS_IMAP", "OSTREL_TEST_DBUS"});
    }
};

// The steps, signed in: every command through the window, then the server's view of them.
void commands_in_window(const client::Client& jmap, const std::string& tag, const Seeded& seeded) {
    QWidget* window = main_window();
    window->showNormal();
    window->resize(2500, 900); // wide enough for the whole ribbon
    window->move(0, 0);
    const std::string inbox_name = ostrel_i18n::tr("mail-folder-inbox");
    ASSERT_TRUE(within(60s, [&] { return folder_item(inbox_name) != nullptr; }))
        << "folders: " << folder_names();
    xdotool_at(folder_item(inbox_name)->rect().center(), "click 1");
    ASSERT_TRUE(within(60s,
                       [&] {
                           for (int i = 0; i < 5; ++i)
                               if (!row_of(tag, i))
                                   return false;
                           return true;
                       }))
        << "the inbox does not list the seeded messages: " << list_names();
    shot("commands-1-inbox");

    // A new folder below the inbox, through the ribbon's dialog.
    press_button("rb-new-folder");
    QWidget* input = nullptr;
    ASSERT_TRUE(within(10s, [&] { return (input = shown("folder-name-input")) != nullptr; }))
        << "the new-folder dialog did not open";
    ASSERT_TRUE(within(5s, [&] { return input->hasFocus(); })) << "the name input has no focus";
    QTest::keyClicks(input, QString::fromStdString(kProjects));
    press("dialog-ok");
    ASSERT_TRUE(within(30s, [] { return folder_item(kProjects) != nullptr; }))
        << "no folder " << kProjects << ": " << folder_names();
    EXPECT_TRUE(within(5s, [] { return shown("folder-name-input") == nullptr; }));

    // Messages 0 and 1 selected, dragged onto it with the pointer.
    select_only(tag, 0);
    auto second = row_of(tag, 1);
    ASSERT_TRUE(second);
    xdotool_at(second->rect.center(), "keydown ctrl click 1 keyup ctrl");
    ASSERT_TRUE(within(10s, [&] {
        auto a = row_of(tag, 0), b = row_of(tag, 1);
        return a && b && a->selected && b->selected;
    })) << "ctrl-click did not add row 1 to the selection";
    const QPoint from = row_of(tag, 0)->rect.center();
    xdotool_at(from, "mousedown 1");
    for (int step = 1; step <= 4; ++step)
        xdotool_at(from + QPoint(6 * step, 3 * step), "");
    const QPoint onto = folder_item(kProjects)->rect().center();
    xdotool_at((from + onto) / 2, "");
    xdotool_at(onto + QPoint(0, 1), "");
    xdotool_at(onto, "");
    shot("commands-2-dragging");
    xdotool_at(onto, "mouseup 1");
    EXPECT_TRUE(within(30s, [&] { return !row_of(tag, 0) && !row_of(tag, 1); }))
        << "the dragged messages are still in the inbox: " << list_names();

    // Message 2 flagged.
    select_only(tag, 2);
    press_button("rb-flag");
    // Message 3 deleted.
    select_only(tag, 3);
    press_button("rb-delete");
    EXPECT_TRUE(within(30s, [&] { return !row_of(tag, 3); }))
        << "the deleted message is still listed: " << list_names();
    // The delete selected message 4 and so marked it read: marked unread again.
    EXPECT_TRUE(within(10s, [&] {
        auto row = row_of(tag, 4);
        return row && row->selected;
    })) << "the row after the deleted one is not selected";
    press_button("rb-read");
    // Message 2 gets the organisation's first category, once the portal's list has arrived.
    select_only(tag, 2);
    EXPECT_TRUE(within(10s, [] { return shown("reading-header") != nullptr; }))
        << "the reading pane does not show the selected message";
    const auto project = [](const std::string& text) {
        return text == "Projekt" || text == "Project";
    };
    std::string seen;
    EXPECT_TRUE(within(30s, [&] { return try_menu("rb-category", project, seen).has_value(); }))
        << "the categories menu offers no project category:" << seen;
    // Only unread mail: message 4 stays, the read message 2 goes.
    const std::string unread = ostrel_i18n::tr("mail-ribbon-filter-unread");
    EXPECT_EQ(choose_in_menu("rb-filter", [&](const std::string& text) { return text == unread; }),
              unread);
    EXPECT_TRUE(within(20s, [&] { return row_of(tag, 4) && !row_of(tag, 2); }))
        << "filter Unread lists: " << list_names();
    shot("commands-3-unread");

    // What the program synced, as the server has it.
    const auto boxes = mailboxes(jmap, seeded.account);
    ASSERT_TRUE(boxes.contains(kProjects) && boxes.contains("trash"))
        << "no " << kProjects << " or Trash on the server";
    std::map<std::string, OnServer> now;
    const auto synced = [&] {
        now = on_server(jmap, seeded);
        if (now.size() != 5)
            return false;
        const OnServer& m2 = now[seeded.ids[2]];
        return now[seeded.ids[0]].boxes == std::set{boxes.at(kProjects)} &&
               now[seeded.ids[1]].boxes == std::set{boxes.at(kProjects)} &&
               m2.keywords.contains("$flagged") &&
               now[seeded.ids[3]].boxes == std::set{boxes.at("trash")} &&
               m2.keywords.contains(kProjectKeyword) &&
               // Opened, so marked read.
               now[seeded.ids[0]].keywords.contains("$seen");
    };
    EXPECT_TRUE(within(60s, synced)) << "the server did not get the commands: " << describe(now);
    EXPECT_FALSE(now[seeded.ids[4]].keywords.contains("$flagged")) << describe(now);
    EXPECT_FALSE(now[seeded.ids[4]].keywords.contains("$seen")) << describe(now);
}

TEST_F(MailCommandsWindow, A_FolderDragFlagDeleteCategoryAndFilterReachTheServer) {
    auto signed_in = cyrus::sign_in();
    ASSERT_TRUE(signed_in);
    const std::string tag = std::to_string(::getpid());
    remove_projects(signed_in->client, signed_in->account);
    remove_leftovers(signed_in->client, signed_in->account);
    Seeded seeded;
    seed(signed_in->client, signed_in->account, tag, seeded);
    if (!HasFatalFailure()) {
        ASSERT_TRUE(post_to_provider("/test/discovery", {}));
        forget_saved_sign_in();
        const int status = run_program([&] {
            sign_in_through_panel(Panel::Empty, "commands-0");
            if (!HasFatalFailure())
                commands_in_window(signed_in->client, tag, seeded);
        });
        EXPECT_EQ(status, 0);
    }
    remove_seed(seeded);
    forget_saved_sign_in();
}

} // namespace
