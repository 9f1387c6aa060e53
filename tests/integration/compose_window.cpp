// Mail written in the real main window and sent through the engine to the real Cyrus and its
// SMTP sink: a new message with a bold word and a file pasted as a URI list (xclip), a reply and
// a forward of bob's message with its PDF, a program refused by the attachment policy, the
// question before sending without a subject, a send at a chosen time that Cyrus holds, a draft
// saved, reopened and sent, and the warning when answering a look-alike sender; at a usual
// window size, a message written with the keyboard alone, and a forwarded message opened in its
// own window, answered there with Ctrl+R and closed with Escape, and a message popped out and
// sent from its window with F6, Tab and Space alone. Keys and pointer go through the X server
// (xdotool). Runs under the Xvfb with openbox that signed-in-window-test prepares.
#include "mail_seed.hpp"
#include "window_steps.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostrel/shell/options/settings.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/file_window.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <regex>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <set>
#include <span>
#include <string>
#include <ui_kit/executor.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {
// Registered below as a Qt startup function, so it runs from the application object's constructor,
// before the event loop starts.
void start_steps() {
    ostrel_test::window::schedule_steps();
}
} // namespace
// Stands outside the unnamed namespace because the macro defines helpers of its own at file level;
// start_steps is still visible here, since its namespace belongs to this file.
Q_COREAPP_STARTUP_FUNCTION(start_steps)

namespace {

namespace client = ostrel_jmap::client;
namespace kit = ui_kit::widgets;
namespace cyrus = ostrel_test::cyrus;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace ostrel_test::window;
using cyrus::env;
using Value = client::json::Value;

// The JMAP capability for submissions. `call` adds it only when asked: a server refuses a method
// whose capability the request does not name, so the EmailSubmission methods need it and the
// Mailbox and Email methods go without.
constexpr const char* kSubmission = "urn:ietf:params:jmap:submission";

// ---- what the test brings ------------------------------------------------------------------

// A small PDF with bytes above 127, so that a transfer encoding that loses any shows.
std::string pdf_bytes(const std::string& tag) {
    // The tag goes into a trailing PDF comment, so two calls with different tags give files that
    // differ, and a mix-up of bob's PDF with alice's own fails the byte comparison.
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << /Type /Catalog >> endobj\n";
    // Since 37 is odd, the sequence modulo 256 visits each byte value once per 256 steps: i = 0
    // gives 11, i = 1 gives 48, i = 7 gives 14. Six hundred steps therefore cover the whole range
    // at least twice, including NUL, CR and LF.
    for (int i = 0; i < 600; ++i)
        out.push_back(char((i * 37 + 11) & 0xff));
    return out + "\n% " + tag + "\n%%EOF\n";
}

std::string base64(std::string_view in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Takes three bytes to four characters. The test is written as i + 2 < size because size - 2
    // would wrap around for inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        // The casts to unsigned char keep bytes above 127 from being sign-extended, which would
        // set the higher bits of the 24-bit group.
        const unsigned v =
            (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(abc[(v >> s) & 63]);
        // A line is 76 characters plus CRLF, so the output repeats every 78. After 19 groups the
        // size is 76 and the break makes it 78; the next line is full at 154, and 154 % 78 is 76
        // again.
        if (out.size() % 78 == 76)
            out += "\r\n";
    }
    // One or two bytes are left over. "M" becomes "TQ==" and "Ma" becomes "TWE=": the third
    // character carries data only when there is a second byte, and the fourth is padding in both
    // cases.
    if (i < in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        if (i + 1 < in.size())
            v |= (unsigned char)in[i + 1] << 8;
        out.push_back(abc[(v >> 18) & 63]);
        out.push_back(abc[(v >> 12) & 63]);
        out.push_back(i + 1 < in.size() ? abc[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Builds the subjects and names of one run from its tag. The subjects start with "cw-", which is
// the text remove_ours searches for when it cleans up; a subject without that prefix would stay on
// the server after the run.
struct Names {
    std::string tag;
    std::string report() const { return "cw-" + tag + "-bericht"; } // bob's, with the PDF
    std::string lookalike() const { return "cw-" + tag + "-rechnung"; }
    std::string fresh() const { return "cw-" + tag + "-neu"; }
    std::string later() const { return "cw-" + tag + "-spaeter"; }
    std::string draft() const { return "cw-" + tag + "-entwurf"; }
    std::string keys() const { return "cw-" + tag + "-tastatur"; }
    std::string popped() const { return "cw-" + tag + "-fenster"; }
    std::string forwarding() const { return "cw-" + tag + "-weitergeleitet"; }
    std::string forwarded() const { return "cw-" + tag + "-original"; }
    // Starts differently from alice's own file, "anhang-...", so that a check for the one name
    // cannot be met by the other.
    std::string pdf_name() const { return "bericht-" + tag + ".pdf"; }
};

std::string report_message(const Names& n, const std::string& pdf, std::time_t at) {
    using ostrel_test::mail_seed::rfc2822;
    // The Message-ID is the subject plus the domain, which lets the reply step compare In-Reply-To
    // with an exact value. The PDF is sent as base64 because its raw bytes include NUL and lone
    // line ends.
    return "From: Bob <bob@example.com>\r\nTo: Alice <alice@example.com>\r\nSubject: " +
           n.report() + "\r\nMessage-ID: <" + n.report() + "@example.com>\r\nDate: " + rfc2822(at) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nDer Bericht anbei.\r\n--b1\r\n"
           "Content-Type: application/pdf; name=\"" +
           n.pdf_name() + "\"\r\nContent-Disposition: attachment; filename=\"" + n.pdf_name() +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64(pdf) + "\r\n--b1--\r\n";
}

// From a domain that differs from alice's by one character.
std::string lookalike_message(const Names& n, std::time_t at) {
    using ostrel_test::mail_seed::rfc2822;
    return "From: Chef <chef@examp1e.com>\r\nTo: Alice <alice@example.com>\r\nSubject: " +
           n.lookalike() + "\r\nMessage-ID: <" + n.lookalike() +
           "@examp1e.com>\r\nDate: " + rfc2822(at) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Bitte heute noch bezahlen.\r\n";
}

// Bob forwards a message whole, as mail programs do: a part of type message/rfc822 without a
// file name of its own.
std::string forwarding_message(const Names& n, std::time_t at) {
    using ostrel_test::mail_seed::rfc2822;
    // The blank line after Content-Disposition ends the part's headers, and what follows is a
    // complete message with headers of its own. It has its own subject, sender and Message-ID and
    // is dated a day earlier, so that a check can tell it from the message around it.
    return "From: Bob <bob@example.com>\r\nTo: Alice <alice@example.com>\r\nSubject: " +
           n.forwarding() + "\r\nMessage-ID: <" + n.forwarding() +
           "@example.com>\r\nDate: " + rfc2822(at) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"fw\"\r\n\r\n"
           "--fw\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSiehe unten.\r\n"
           "--fw\r\nContent-Type: message/rfc822\r\nContent-Disposition: inline\r\n\r\n"
           "From: Carla Kunde <carla@kunde.example>\r\nTo: Bob <bob@example.com>\r\n"
           "Subject: " +
           n.forwarded() + "\r\nMessage-ID: <" + n.forwarded() +
           "@kunde.example>\r\nDate: " + rfc2822(at - 86400) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Die Lieferung kommt am Freitag.\r\n"
           "--fw--\r\n";
}

// ---- alice's mail over JMAP ----------------------------------------------------------------

Value call(const client::Client& jmap, const char* capability, const std::string& method,
           Value args) {
    // Core and mail are named in each request; pass nullptr as `capability` when these two
    // suffice.
    std::vector<std::string_view> capabilities = {"urn:ietf:params:jmap:core",
                                                  "urn:ietf:params:jmap:mail"};
    if (capability != nullptr)
        capabilities.push_back(capability);
    client::Request r(std::move(capabilities));
    const auto id = r.add_call(method, std::move(args));
    auto answer = jmap.execute(r);
    // A failed request and a missing answer both become an empty object. Callers read fields with
    // a default, so to them a failure looks like an empty list; those that poll simply ask again,
    // and the importers fail on the count of created messages.
    if (!answer)
        return Value::object();
    auto arguments = client::take_arguments(*answer, id);
    return arguments ? std::move(*arguments) : Value::object();
}

// Maps a mailbox's role, or its name when it has none, to its id. Roles such as "inbox", "sent"
// and "drafts" do not depend on the language of the folder names, so the steps look mailboxes up
// by role.
std::map<std::string, std::string> mailboxes(const client::Client& jmap,
                                             const std::string& account) {
    std::map<std::string, std::string> out;
    const Value got = call(
        jmap, nullptr, "Mailbox/get",
        Value{{"accountId", account}, {"ids", nullptr}, {"properties", {"id", "name", "role"}}});
    for (const Value& box : got.value("list", Value::array())) {
        // Read as a raw value first because JMAP gives null for a folder without a role, and null
        // is not a string.
        const Value role = box.value("role", Value());
        out[role.is_string() ? role.get<std::string>() : box.value("name", "")] =
            box.value("id", "");
    }
    return out;
}

// Ids of the messages whose subject holds `text`, in the mailbox when one is named.
std::vector<std::string> emails_with(const client::Client& jmap, const std::string& account,
                                     const std::string& text,
                                     const std::optional<std::string>& mailbox = std::nullopt) {
    // The server does the matching, and on part of the subject: "cw-" finds all of a run's
    // messages, and a full subject also finds an answer that puts a prefix before it.
    Value filter = Value{{"subject", text}};
    if (mailbox)
        filter["inMailbox"] = *mailbox;
    const Value got =
        call(jmap, nullptr, "Email/query", Value{{"accountId", account}, {"filter", filter}});
    std::vector<std::string> out;
    for (const Value& id : got.value("ids", Value::array()))
        out.push_back(id.get<std::string>());
    return out;
}

// Everything of an earlier run of this test goes: its messages and their pending submissions.
void remove_ours(const client::Client& jmap, const std::string& account) {
    // Submissions are cancelled before the messages are destroyed, so that mail held for a later
    // time does not still go out. The query filters on the status alone, so this cancels each
    // pending submission it returns for the account, whatever its subject.
    const Value pending =
        call(jmap, kSubmission, "EmailSubmission/query",
             Value{{"accountId", account}, {"filter", {{"undoStatus", "pending"}}}});
    Value cancel = Value::object();
    for (const Value& id : pending.value("ids", Value::array()))
        cancel[id.get<std::string>()] = Value{{"undoStatus", "canceled"}};
    // Nothing is sent to the server when there is nothing to cancel; the same holds for the
    // destroy call below.
    if (!cancel.empty())
        (void)call(jmap, kSubmission, "EmailSubmission/set",
                   Value{{"accountId", account}, {"update", cancel}});
    Value destroy = Value::array();
    for (const std::string& id : emails_with(jmap, account, "cw-"))
        destroy.push_back(id);
    if (!destroy.empty())
        (void)call(jmap, nullptr, "Email/set", Value{{"accountId", account}, {"destroy", destroy}});
}

void import_into_inbox(const client::Client& jmap, const std::string& account,
                       const std::vector<std::string>& raws) {
    const auto boxes = mailboxes(jmap, account);
    // A failed ASSERT returns from this helper only. The test that calls it has to look at
    // HasFatalFailure before it goes on, as both tests do before they start the program.
    ASSERT_TRUE(boxes.contains("inbox"));
    const std::time_t now = std::time(nullptr);
    Value emails = Value::object();
    for (std::size_t i = 0; i < raws.size(); ++i) {
        // JMAP imports in two stages: the raw message is uploaded as a blob, then Email/import
        // files the blob in a mailbox. The uploads go one by one, the import is a single call for
        // all of them.
        auto blob = jmap.upload(account, "message/rfc822", raws[i]);
        ASSERT_TRUE(blob) << client::to_string(blob.error());
        // A week ahead, so that they head the inbox above other tests' mail.
        emails["m" + std::to_string(i)] =
            Value{{"blobId", blob->blob_id},
                  {"mailboxIds", {{boxes.at("inbox"), true}}},
                  {"keywords", Value::object()},
                  {"receivedAt", ostrel_test::mail_seed::utc_date(now + 7 * 86400 - 60 * i)}};
    }
    const Value got =
        call(jmap, nullptr, "Email/import", Value{{"accountId", account}, {"emails", emails}});
    // A message the server refuses is missing from "created", so comparing the counts catches a
    // partial import; the dumped answer holds the reason.
    ASSERT_EQ(got.value("created", Value::object()).size(), raws.size()) << got.dump();
}

// A message the user sent earlier, so that its recipient is a known correspondent.
void import_into_sent(const client::Client& jmap, const std::string& account,
                      const std::string& raw) {
    const auto boxes = mailboxes(jmap, account);
    ASSERT_TRUE(boxes.contains("sent"));
    auto blob = jmap.upload(account, "message/rfc822", raw);
    ASSERT_TRUE(blob) << client::to_string(blob.error());
    // Filed in Sent, marked as seen and received an hour ago, as a message that was sent in the
    // past would be.
    Value emails = Value{
        {"s0", Value{{"blobId", blob->blob_id},
                     {"mailboxIds", {{boxes.at("sent"), true}}},
                     {"keywords", {{"$seen", true}}},
                     {"receivedAt", ostrel_test::mail_seed::utc_date(std::time(nullptr) - 3600)}}}};
    const Value got =
        call(jmap, nullptr, "Email/import", Value{{"accountId", account}, {"emails", emails}});
    ASSERT_EQ(got.value("created", Value::object()).size(), 1U) << got.dump();
}

// ---- the sink ----------------------------------------------------------------------------------

struct Sunk {
    // The envelope recipient from the sink's own X-RcptTo line, kept apart from the To header
    // inside `raw`. The steps check the envelope because it is what decides delivery.
    std::string rcpt_to;
    std::string raw; // the message text, LF line ends
};

// Reads the whole log again on each call, which makes it fit for polling. A log that does not
// exist yet gives an empty list.
std::vector<Sunk> sink_messages() {
    std::ifstream in(env("OSTREL_PEERS_DIR") + "/smtp.log");
    std::vector<Sunk> out;
    std::string line;
    // Holds a message only between the two marker lines. If the log ends before the end marker,
    // because the sink is still writing, the unfinished message is dropped here and found complete
    // by a later call.
    std::optional<Sunk> current;
    while (std::getline(in, line)) {
        if (line == "---------- MESSAGE FOLLOWS ----------") {
            current = Sunk{};
        } else if (line == "------------ END MESSAGE ------------") {
            if (current)
                out.push_back(std::move(*current));
            current.reset();
        } else if (current) {
            // The sink puts its X- lines ahead of the message. X-RcptTo counts only while nothing
            // has been collected yet, so the same words further down stay part of the text; the
            // prefix "X-RcptTo: " is ten characters long. Lines starting with "X-Mail" are left
            // out of `raw`.
            if (line.starts_with("X-RcptTo: ") && current->raw.empty() && current->rcpt_to.empty())
                current->rcpt_to = line.substr(10);
            else if (!line.starts_with("X-Mail"))
                current->raw += line + "\n";
        }
    }
    return out;
}

// The sunk messages whose Subject header is exactly `subject`.
std::vector<Sunk> sunk_with_subject(const std::string& subject) {
    std::vector<Sunk> out;
    // The newline at the end makes the match exact, so "cw-1-neu" does not match "cw-1-neuer". The
    // second test is for a Subject that is the first header and has no newline before it.
    for (Sunk& m : sink_messages())
        if (m.raw.find("\nSubject: " + subject + "\n") != std::string::npos ||
            m.raw.starts_with("Subject: " + subject + "\n"))
            out.push_back(std::move(m));
    return out;
}

// Waits up to a minute for the message. Nothing arriving gives nullopt, which the caller has to
// check; several arriving is recorded as a failure, but the first is still returned so that the
// remaining checks can run.
std::optional<Sunk> one_sunk(const std::string& subject) {
    std::vector<Sunk> got;
    // The predicate stores its last result in `got`, so the messages that ended the wait are the
    // ones examined below.
    if (!within(60s, [&] { return !(got = sunk_with_subject(subject)).empty(); }))
        return std::nullopt;
    EXPECT_EQ(got.size(), 1u) << "sent more than once: " << subject;
    return got.front();
}

// Finds the first line that starts with the name, in any case of letters, and returns what follows
// the colon and space. A missing header gives an empty string. The name is put into the expression
// as it is, so it must not contain characters special to a regex.
std::string header(const std::string& raw, const std::string& name) {
    const std::regex line("(^|\n)" + name + ": ([^\n]*)", std::regex::icase);
    std::smatch m;
    return std::regex_search(raw, m, line) ? std::string(m[2]) : std::string();
}

// The message's own record: text, HTML and attachment bytes decoded.
std::optional<ostrel_mailfile::FileRecord> parsed(const std::string& raw) {
    // Uses the program's own mail file reader, so that transfer encodings and character sets are
    // undone before the steps compare. An unreadable message gives nullopt.
    auto file = ostrel_mailfile::read_message_file(std::as_bytes(std::span(raw.data(), raw.size())),
                                                   ostrel_mailfile::ReadLimits{});
    if (!file || file->records.empty())
        return std::nullopt;
    return file->records.front();
}

std::string attachment_bytes(const ostrel_mailfile::FileRecord& record, const std::string& name) {
    // body.attachments and attachment_data are read as parallel lists: entry i of one describes
    // entry i of the other. The index is checked against both because the data list may be
    // shorter.
    for (std::size_t i = 0; i < record.body.attachments.size(); ++i)
        if (record.body.attachments[i].name == name && i < record.attachment_data.size()) {
            const auto& bytes = record.attachment_data[i].second;
            // An attachment without bytes gives an empty string, just as an unknown name does.
            // Neither equals the expected PDF data, so both show up as a changed attachment.
            if (!bytes)
                return {};
            return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        }
    return {};
}

// ---- the program's windows -------------------------------------------------------------------

// The shown widget with this id in any of the program's windows.
QWidget* anywhere(const char* id) {
    // Hidden windows are skipped and the first visible match is returned. The inline compose and a
    // compose window use the same ids, such as "compose-to", so a step that has both in play must
    // search inside its window instead.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QWidget* w = ui_kit::widgets::testing::find(top, ui_kit::ElementId(id));
        if (w != nullptr && w->isVisible())
            return w;
    }
    return nullptr;
}

// Walks the accessibility tree and adds one line for each name, value and text it meets. The depth
// limit of 64 ends the walk even if the tree is unexpectedly deep or loops back on itself.
void texts_of(QAccessibleInterface* a, std::string& out, int depth = 0) {
    if (a == nullptr || depth > 64)
        return;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value})
        if (const QString s = a->text(t); !s.isEmpty())
            out += s.toStdString() + "\n";
    // Editors give their content through the text interface, which is how the typed body and the
    // subject become searchable.
    if (QAccessibleTextInterface* text = a->textInterface())
        out += text->text(0, text->characterCount()).toStdString() + "\n";
    for (int i = 0; i < a->childCount(); ++i)
        texts_of(a->child(i), out, depth + 1);
}

// What a reader of the widget hears and sees: names, values, texts and labels below it.
std::string texts_below(QWidget* w) {
    // A null widget gives an empty string, so callers can pass the result of `anywhere` straight
    // in and poll until the widget appears.
    std::string out;
    if (w == nullptr)
        return out;
    texts_of(QAccessible::queryAccessibleInterface(w), out);
    // Visible labels are added on top of the accessibility texts. A text may thus appear twice,
    // which does no harm because callers only search the result for a part.
    for (QLabel* label : w->findChildren<QLabel*>())
        if (label->isVisible())
            out += label->text().toStdString() + "\n";
    return out;
}

// Blocks until the command ends, and the program's event loop stands still meanwhile. Input made
// by xdotool is therefore handled only when events are processed afterwards.
void run_command(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A real click on the widget's middle; true once it has the focus, when `focus` asks for it.
void xclick(QWidget* w, bool focus = false) {
    ASSERT_NE(w, nullptr);
    xdotool_at(w->mapToGlobal(w->rect().center()), "click 1");
    // The focus may land on a child, as in the recipients field with its inner input, so a focused
    // descendant counts as well. Typing before the focus has arrived would send the text to
    // another widget.
    if (focus) {
        EXPECT_TRUE(
            within(5s, [&] { return w->hasFocus() || w->isAncestorOf(qApp->focusWidget()); }))
            << "no focus after a click on " << w->objectName().toStdString();
    }
}

// Keys through the X server to the window with the input focus; the program sees them before
// the next step.
void xkey(const std::string& keys) {
    // Several key names separated by spaces are pressed one after the other, so "Down Return" is
    // two strokes while "ctrl+n" is one chord.
    run_command("xdotool key --clearmodifiers --delay 20 " + keys);
    // The keys come back through the X connection and have to be picked up by this process. Twenty
    // rounds of up to five milliseconds let them arrive and let the events they cause run before
    // the caller looks at the result.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void xtype(const std::string& text) {
    // The text stands in single quotes for the shell, so it must not contain a single quote
    // itself. The "--" ends xdotool's options, which lets a text begin with a dash.
    run_command("xdotool type --clearmodifiers --delay 15 -- '" + text + "'");
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The file offered on the clipboard as a URI list, as a file manager's copy offers it; xclip
// serves it until another owner takes the clipboard.
void copy_file(const fs::path& path) {
    // The path is put into the URI and the shell quotes unchanged, so it must hold neither
    // characters that need percent-encoding nor a single quote. The doubled backslashes leave \r\n
    // for printf to expand; a URI list ends its lines with CRLF.
    run_command("printf 'file://%s\\r\\n' '" + path.string() +
                "' | xclip -selection clipboard -t text/uri-list -i");
}

QWidget* wait_for(const char* id, std::chrono::milliseconds limit = 20s) {
    QWidget* w = nullptr;
    // Running out of time is recorded but does not end the step, and the result is then null.
    // Callers must check it before they use the widget.
    EXPECT_TRUE(within(limit, [&] { return (w = anywhere(id)) != nullptr; })) << "no " << id;
    return w;
}

void press_anywhere(const char* id) {
    QWidget* w = nullptr;
    // Waits for the button to be enabled as well as shown, because it can appear before its
    // command may be used.
    ASSERT_TRUE(within(20s, [&] { return (w = anywhere(id)) != nullptr && w->isEnabled(); }))
        << "no button " << id;
    click(w);
}

struct Row {
    // In screen coordinates, as accessibility reports them, so the centre can go straight to
    // xdotool.
    QRect rect;
    bool selected = false;
};

std::optional<Row> row_with(const std::string& subject) {
    QWidget* list = shown("mail-list");
    if (list == nullptr)
        return std::nullopt;
    // The list's visible area in screen coordinates. A row counts only if its centre lies inside,
    // since a click on a row scrolled out of sight would hit something else.
    const QRect view(list->mapToGlobal(QPoint(0, 0)), list->size());
    for (QAccessibleInterface* a : items(list, QAccessible::ListItem)) {
        const std::string name = a->text(QAccessible::Name).toStdString();
        if (name.find(subject) != std::string::npos && a->rect().isValid() &&
            view.contains(a->rect().center()))
            return Row{a->rect(), bool(a->state().selected)};
    }
    return std::nullopt;
}

void open_folder(const std::string& key) {
    // The folder is found by the name the user sees, translated from the key, so the step works in
    // whichever language the program runs.
    const std::string name = ostrel_i18n::tr(key);
    ASSERT_TRUE(within(60s, [&] { return folder_item(name) != nullptr; })) << "no folder " << name;
    xdotool_at(folder_item(name)->rect().center(), "click 1");
}

void select_message(const std::string& subject) {
    // Each of the waits here covers one stage: the row is listed, the click has selected it, and
    // the reading pane shows a message. A reply key pressed before the last stage could act on the
    // message selected earlier.
    ASSERT_TRUE(within(60s, [&] { return row_with(subject).has_value(); }))
        << "no row " << subject << ": " << list_names();
    // The row is looked up again rather than kept from the wait, because the list may have moved
    // when mail arrived.
    xdotool_at(row_with(subject)->rect.center(), "click 1");
    ASSERT_TRUE(within(10s,
                       [&] {
                           auto row = row_with(subject);
                           return row && row->selected;
                       }))
        << "the click did not select " << subject;
    EXPECT_TRUE(within(20s, [] { return shown("reading-header") != nullptr; }))
        << "the reading pane does not show " << subject;
}

// The focus back in the main window, on the message list, as after a click there.
void focus_list() {
    QWidget* window = main_window();
    // xdotool sends keys to the window that has the input focus, so the wait matters: a shortcut
    // pressed before the activation has gone through would reach another window or none.
    window->activateWindow();
    EXPECT_TRUE(within(5s, [&] { return QApplication::activeWindow() == window; }));
}

// A compose view's recipients field holds a chip for `address`.
bool has_recipient(const char* field, const std::string& address) {
    return texts_below(anywhere(field)).find(address) != std::string::npos;
}

void add_recipient(const std::string& address) {
    QWidget* to = wait_for("compose-to");
    ASSERT_NE(to, nullptr);
    // The click is needed only when the focus is not in the field yet. A new message starts there,
    // so the usual path goes straight to typing.
    if (!to->isAncestorOf(qApp->focusWidget()))
        xclick(to, true);
    xtype(address);
    // Return ends the entry and turns the typed address into a chip.
    xkey("Return");
    EXPECT_TRUE(within(5s, [&] { return has_recipient("compose-to", address); }))
        << "no chip for " << address << ": " << texts_below(anywhere("compose-to"));
}

void type_subject(const std::string& subject) {
    xclick(wait_for("compose-subject"), true);
    xtype(subject);
}

// The caret at the body's start, above the signature (the editor binds no Ctrl+Home).
void body_start() {
    xclick(wait_for("compose-editor"), true);
    std::string ups;
    // Ends in the first line as long as the caret starts no more than 24 lines below it; further
    // Ups at the top have no effect. A reply with a longer signature and quote would need a higher
    // count.
    for (int i = 0; i < 24; ++i)
        ups += "Up ";
    xkey(ups + "Home");
}

std::string attachments_shown() {
    return texts_below(anywhere("compose-attachments"));
}

// A pasted file list is offered first; the user agrees to attach it and goes back to the body.
void paste_file(const fs::path& path) {
    // The file must be on the clipboard before Ctrl+V, and the focus must already be in the
    // editor. The click at the end puts the caret wherever the editor's middle is, so the steps
    // type their text first and paste afterwards.
    copy_file(path);
    xkey("ctrl+v");
    press_anywhere("compose-offer-accept");
    xclick(wait_for("compose-editor"), true);
}

// ---- the steps ---------------------------------------------------------------------------------

struct Steps {
    // Borrowed from the sign-in object in the test body, which outlives the run of the program.
    const client::Client* jmap = nullptr;
    std::string account;
    Names names;
    fs::path attachment; // a PDF of the test's own
    fs::path program;    // a ".exe"
    // The exact bytes of alice's file and of bob's PDF, kept to compare with what reaches the
    // sink. The second test leaves these and the two paths empty because its steps attach nothing.
    std::string attachment_data, report_pdf;
};

void new_message_is_sent(const Steps& r) {
    focus_list();
    xkey("ctrl+n");
    ASSERT_NE(wait_for("compose-to"), nullptr) << "Ctrl+N opened no message";
    add_recipient("bob@example.com");
    type_subject(r.names.fresh());
    body_start();
    xtype("Hallo ");
    // Ctrl+B switches bold on before the word and off after it, so just "fett" may end up inside
    // the bold tag that the HTML check looks for.
    xkey("ctrl+b");
    xtype("fett");
    xkey("ctrl+b");
    xtype(" Welt");
    paste_file(r.attachment);
    const std::string file = r.attachment.filename().string();
    // Attaching takes time, and sending at once could leave without the file. The wait for its
    // name has to come before Ctrl+Return.
    EXPECT_TRUE(within(20s, [&] { return attachments_shown().find(file) != std::string::npos; }))
        << "the pasted file is not attached: " << attachments_shown();
    shot("compose-1-new");
    xkey("ctrl+Return");
    auto sent = one_sunk(r.names.fresh());
    ASSERT_TRUE(sent) << "the sink got no " << r.names.fresh();
    EXPECT_NE(sent->rcpt_to.find("bob@example.com"), std::string::npos) << sent->rcpt_to;
    EXPECT_NE(header(sent->raw, "To").find("bob@example.com"), std::string::npos);
    auto record = parsed(sent->raw);
    ASSERT_TRUE(record) << sent->raw;
    const std::string html = record->body.html.value_or("");
    EXPECT_TRUE(std::regex_search(html, std::regex("<(b|strong)[^>]*>fett</(b|strong)>"))) << html;
    // A text that is not found gives npos, the largest position, so missing typed text fails this
    // comparison. A missing signature would pass it, which is why the next check looks for the
    // signature on its own.
    EXPECT_LT(record->body.text.find("Hallo fett Welt"), record->body.text.find("Gruß A"))
        << "the typed text does not stand above the signature: " << record->body.text;
    EXPECT_NE(html.find("Gruß A"), std::string::npos) << html;
    EXPECT_EQ(attachment_bytes(*record, file), r.attachment_data) << "the attachment changed";
    EXPECT_TRUE(within(5s, [] { return anywhere("compose-to") == nullptr; }))
        << "the sent message is still open";

    const auto boxes = mailboxes(*r.jmap, r.account);
    // The server files the sent copy after the sink has the message, or before; polling makes the
    // order irrelevant. Exactly one is asked for, so a second copy fails as well.
    EXPECT_TRUE(within(60s, [&] {
        return emails_with(*r.jmap, r.account, r.names.fresh(), boxes.at("sent")).size() == 1;
    })) << "Sent does not hold the message once";
    EXPECT_TRUE(emails_with(*r.jmap, r.account, r.names.fresh(), boxes.at("drafts")).empty())
        << "a draft of the sent message is left";
}

void reply_and_forward_are_sent(const Steps& r) {
    select_message(r.names.report());
    focus_list();
    xkey("ctrl+r");
    ASSERT_NE(wait_for("compose-subject"), nullptr) << "Ctrl+R opened no reply";
    // The chip shows the sender's name, so the search is for "Bob" here; the address itself is
    // checked on the envelope below.
    EXPECT_TRUE(within(10s, [] { return has_recipient("compose-to", "Bob"); }))
        << texts_below(anywhere("compose-to"));
    body_start();
    xtype("Danke");
    shot("compose-2-reply");
    xkey("ctrl+Return");
    std::optional<Sunk> reply;
    // one_sunk does not fit, because the subject's prefix depends on the language. The reply is
    // recognised by the end of its subject together with In-Reply-To, which a forward with the
    // same ending does not match.
    ASSERT_TRUE(within(60s, [&] {
        for (Sunk& m : sink_messages())
            if (header(m.raw, "Subject").ends_with(r.names.report()) &&
                header(m.raw, "In-Reply-To").find(r.names.report()) != std::string::npos)
                reply = std::move(m);
        return reply.has_value();
    })) << "the sink got no reply";
    EXPECT_NE(reply->rcpt_to.find("bob@example.com"), std::string::npos);
    EXPECT_TRUE(
        std::regex_match(header(reply->raw, "Subject"), std::regex("(AW|Re): " + r.names.report())))
        << header(reply->raw, "Subject");
    EXPECT_EQ(header(reply->raw, "In-Reply-To"), "<" + r.names.report() + "@example.com>");
    auto record = parsed(reply->raw);
    ASSERT_TRUE(record);
    // This and the next comparison form a chain: the typed text, then the reply signature, then
    // the quote. A missing first or second part gives npos and fails one of them; only a missing
    // quote would pass, and it is checked separately.
    EXPECT_LT(record->body.text.find("Danke"), record->body.text.find("Gruß R"))
        << record->body.text;
    EXPECT_LT(record->body.text.find("Gruß R"), record->body.text.find("Der Bericht anbei."))
        << "the signature does not stand above the quote: " << record->body.text;
    // "Gruß A" is the signature for new messages. Finding it here would mean that the reply took
    // the wrong one of the two.
    EXPECT_EQ(record->body.text.find("Gruß A"), std::string::npos) << record->body.text;
    EXPECT_NE(record->body.text.find("Bob"), std::string::npos) << "no quote header";
    EXPECT_NE(record->body.text.find("Der Bericht anbei."), std::string::npos) << "no quote";

    select_message(r.names.report());
    focus_list();
    xkey("ctrl+f");
    ASSERT_NE(wait_for("compose-subject"), nullptr) << "Ctrl+F opened no forward";
    // The original's PDF has to be attached to the forward before it is sent, and the bytes that
    // arrive are compared with bob's at the end.
    EXPECT_TRUE(within(
        20s, [&] { return attachments_shown().find(r.names.pdf_name()) != std::string::npos; }))
        << "the forward does not carry the PDF: " << attachments_shown();
    add_recipient("carol@example.com");
    xkey("ctrl+Return");
    std::optional<Sunk> forward;
    ASSERT_TRUE(within(60s, [&] {
        // The reply and the forward end in the same subject. Carol gets only the forward, so the
        // envelope recipient tells them apart.
        for (Sunk& m : sink_messages())
            if (m.rcpt_to.find("carol@example.com") != std::string::npos &&
                header(m.raw, "Subject").ends_with(r.names.report()))
                forward = std::move(m);
        return forward.has_value();
    })) << "the sink got no forward";
    EXPECT_TRUE(std::regex_match(header(forward->raw, "Subject"),
                                 std::regex("(WG|Fwd): " + r.names.report())))
        << header(forward->raw, "Subject");
    auto fwd = parsed(forward->raw);
    ASSERT_TRUE(fwd);
    EXPECT_EQ(attachment_bytes(*fwd, r.names.pdf_name()), r.report_pdf)
        << "the forwarded PDF changed";
}

// A program is refused with the policy's words; without a subject the send asks first; then a
// send at a chosen time, which Cyrus holds.
void refused_file_no_subject_and_send_later(const Steps& r) {
    focus_list();
    xkey("ctrl+n");
    ASSERT_NE(wait_for("compose-to"), nullptr);
    add_recipient("bob@example.com");
    body_start();
    xtype("Bis morgen");
    paste_file(r.program);
    const std::string refused = ostrel_i18n::tr("mail-attachment-policy-reason-not-allowed");
    // The refusal may be shown anywhere around the editor, so the text of its whole window is
    // searched.
    QWidget* window = anywhere("compose-editor")->window();
    EXPECT_TRUE(within(20s, [&] { return texts_below(window).find(refused) != std::string::npos; }))
        << "no policy text for the program";
    // Checked after the refusal has appeared. Before that, the file's absence would prove nothing,
    // as it could still be on its way into the list.
    EXPECT_EQ(attachments_shown().find(r.program.filename().string()), std::string::npos)
        << "the program was attached";
    shot("compose-3-refused");

    // The subject was left empty on purpose: this send has to stop at the question.
    xkey("ctrl+Return");
    ASSERT_NE(wait_for("no-subject-message"), nullptr)
        << "no question before sending without a subject";
    shot("compose-4-no-subject");
    press_anywhere("dialog-cancel");
    // Cancelling must close the question and keep the message, since the same message gets its
    // subject and a send time below.
    EXPECT_TRUE(within(5s, [] { return anywhere("no-subject-message") == nullptr; }));
    ASSERT_NE(anywhere("compose-to"), nullptr) << "cancelling closed the message";
    EXPECT_TRUE(sunk_with_subject("").empty());
    type_subject(r.names.later());

    // A few minutes ahead, in the dialog.
    press_anywhere("inline-send-later");
    QMenu* menu = nullptr;
    ASSERT_TRUE(within(10s, [&] { return (menu = open_menu()) != nullptr; }))
        << "no send-later menu";
    const QString custom =
        QString::fromStdString(ostrel_i18n::tr("mail-compose-send-later-custom"));
    QAction* choose = nullptr;
    std::string entries;
    // The entry is found by its translated text. All entries are collected on the way, so that a
    // failure shows what the menu offered instead.
    for (QAction* a : menu->actions()) {
        entries += " [" + a->text().toStdString() + "]";
        if (a->text() == custom)
            choose = a;
    }
    ASSERT_NE(choose, nullptr) << entries;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(choose).center());
    QWidget* time_field = wait_for("send-later-time");
    ASSERT_NE(time_field, nullptr);
    // The dialog takes hours and minutes only, so the target is cut to a full minute and six are
    // added. At 12:00:40 this gives 12:06:00. The time is more than five minutes and at most six
    // ahead, and its seconds are zero, so it can be compared exactly with the server's sendAt.
    const std::time_t target = (std::time(nullptr) / 60 + 6) * 60;
    std::tm local{};
    // The user types local time while JMAP answers in UTC. Both are derived from the same
    // `target`, here and in the comparison with sendAt.
    localtime_r(&target, &local);
    // Room for "31.12.2025" and "23:59", ten and five characters, each with its ending zero.
    char date_text[16], time_text[8];
    std::strftime(date_text, sizeof date_text, "%d.%m.%Y", &local);
    std::strftime(time_text, sizeof time_text, "%H:%M", &local);
    QWidget* date_field = anywhere("send-later-date");
    for (auto [field, text] :
         {std::pair{date_field, date_text}, std::pair{time_field, time_text}}) {
        xclick(field, true);
        // Selects what the field holds, so that the typed text replaces the suggested date or time
        // instead of being added to it.
        xkey("ctrl+a");
        xtype(text);
    }
    shot("compose-5-send-later");
    press_anywhere("dialog-ok");
    EXPECT_TRUE(within(5s, [] { return anywhere("send-later-time") == nullptr; }))
        << "the dialog stays: " << texts_below(anywhere("send-later-form"));
    EXPECT_TRUE(within(30s,
                       [&] {
                           // The notice has to name the chosen time in the form "um 12:06", which
                           // shows that the program took over what was typed.
                           return texts_below(main_window()).find(std::string("um ") + time_text) !=
                                  std::string::npos;
                       }))
        << "no notice naming " << time_text;
    shot("compose-6-scheduled");

    std::string seen;
    // Asks for all submissions and looks for a pending one whose email carries this step's
    // subject. If its sendAt differs, the wait goes on and `seen` keeps the last value for the
    // failure message.
    const bool held = within(60s, [&] {
        const Value got = call(*r.jmap, kSubmission, "EmailSubmission/get",
                               Value{{"accountId", r.account}, {"ids", nullptr}});
        for (const Value& s : got.value("list", Value::array())) {
            if (s.value("undoStatus", "") != "pending")
                continue;
            const auto ids = emails_with(*r.jmap, r.account, r.names.later());
            if (std::find(ids.begin(), ids.end(), s.value("emailId", "")) == ids.end())
                continue;
            seen = s.value("sendAt", "");
            return seen == ostrel_test::mail_seed::utc_date(target);
        }
        return false;
    });
    EXPECT_TRUE(held) << "Cyrus holds no submission at " << ostrel_test::mail_seed::utc_date(target)
                      << " (seen " << seen << ")";
    // Held mail must not have reached the sink. The submission stays pending after this step and
    // is cancelled by remove_ours at the end of the test.
    EXPECT_TRUE(sunk_with_subject(r.names.later()).empty()) << "sent at once";
}

// "Draft saved" is mail's: it waits while Calendar is shown and is there again with Mail.
void saved_notice_belongs_to_mail(kit::Notifications& notices) {
    const std::string text = ostrel_i18n::tr("mail-notice-draft-saved");
    // Looks the notice up by its text on each call and gives null when it is gone. The widget is
    // not kept between waits, because a change of module may alter which entries exist.
    const auto entry = [&]() -> kit::NotificationEntry* {
        for (const kit::NotificationId id : notices.ids())
            if (const kit::Notification* n = notices.find(id); n && n->text == text)
                return notices.entry(id);
        return nullptr;
    };
    ASSERT_TRUE(within(10s, [&] { return entry() && entry()->isVisible(); }))
        << "no notice of the saved draft";
    press_anywhere("rail-calendar");
    ASSERT_TRUE(within(20s, [] { return shown("calendar-module") != nullptr; }));
    // The entry must still exist and only be hidden. A notice that had been removed would also be
    // out of sight, but could not come back with Mail.
    EXPECT_TRUE(within(5s, [&] { return entry() && !entry()->isVisible(); }))
        << "the notice of the saved draft followed into Calendar";
    shot("compose-7-calendar-without-the-notice");
    press_anywhere("rail-mail");
    ASSERT_TRUE(within(20s, [] { return shown("mail-module") != nullptr; }));
    EXPECT_TRUE(within(5s, [&] { return entry() && entry()->isVisible(); }))
        << "the notice of the saved draft did not come back with Mail";
}

void draft_is_saved_reopened_and_sent(const Steps& r) {
    focus_list();
    xkey("ctrl+n");
    ASSERT_NE(wait_for("compose-to"), nullptr);
    add_recipient("bob@example.com");
    type_subject(r.names.draft());
    body_start();
    xtype("Entwurf mit Anhang");
    paste_file(r.attachment);
    const std::string file = r.attachment.filename().string();
    EXPECT_TRUE(within(20s, [&] { return attachments_shown().find(file) != std::string::npos; }));
    // The message has been changed, so this button leads to a question, where the step chooses to
    // save.
    press_anywhere("discard");
    ASSERT_NE(wait_for("discard-save"), nullptr) << "closing a changed message asked nothing";
    shot("compose-7-close");
    // The notice's time is counted on a clock of the test's, so that a slow machine cannot end
    // it before it has been looked for.
    kit::Notifications* notices = kit::Notifications::of(main_window());
    ASSERT_NE(notices, nullptr);
    // This clock stands still unless it is moved by hand, and nothing here moves it.
    auto clock = std::make_shared<ui_kit::ManualExecutor>();
    // Must come before the save is pressed, because the notice appears as a result of it and has
    // to be timed by this clock from the start.
    notices->set_executor(clock);
    press_anywhere("discard-save");
    EXPECT_TRUE(within(10s, [] { return anywhere("compose-to") == nullptr; }));
    saved_notice_belongs_to_mail(*notices);
    // Reached even if a check inside saved_notice_belongs_to_mail ended that function early, since
    // an ASSERT returns only from the function it stands in.
    notices->set_executor(nullptr);
    const auto boxes = mailboxes(*r.jmap, r.account);
    // Waits for exactly one draft on the server, so that what is opened next has been stored there
    // and is not just the state of the closed message.
    ASSERT_TRUE(within(60s, [&] {
        return emails_with(*r.jmap, r.account, r.names.draft(), boxes.at("drafts")).size() == 1;
    })) << "Drafts on the server does not hold the draft";

    open_folder("mail-folder-drafts");
    ASSERT_TRUE(within(60s, [&] { return row_with(r.names.draft()).has_value(); }))
        << "Drafts lists: " << list_names();
    // A plain click opens a draft for writing. select_message is not used because it waits for the
    // reading pane, which is not what should appear here.
    xdotool_at(row_with(r.names.draft())->rect.center(), "click 1");
    ASSERT_NE(wait_for("compose-subject"), nullptr) << "the draft did not reopen";
    // The recipient, subject, body and attachment are awaited together, as they may be filled in
    // one after the other; sending earlier could lose the part still loading.
    EXPECT_TRUE(
        within(20s,
               [&] {
                   return has_recipient("compose-to", "bob@example.com") &&
                          texts_below(anywhere("compose-subject")).find(r.names.draft()) !=
                              std::string::npos &&
                          texts_below(anywhere("compose-editor")).find("Entwurf mit Anhang") !=
                              std::string::npos &&
                          attachments_shown().find(file) != std::string::npos;
               }))
        << "reopened: " << texts_below(anywhere("compose-subject"))
        << texts_below(anywhere("compose-to")) << attachments_shown();
    shot("compose-8-reopened");
    xclick(anywhere("compose-editor"), true);
    xkey("ctrl+Return");
    auto sent = one_sunk(r.names.draft());
    ASSERT_TRUE(sent) << "the reopened draft was not sent";
    auto record = parsed(sent->raw);
    ASSERT_TRUE(record);
    EXPECT_EQ(attachment_bytes(*record, file), r.attachment_data);
    // Sending must also remove the stored draft, or it would stay behind as an unsent copy of a
    // message already delivered.
    EXPECT_TRUE(within(60s, [&] {
        return emails_with(*r.jmap, r.account, r.names.draft(), boxes.at("drafts")).empty();
    })) << "Drafts still holds the sent draft";
    // Back to the inbox, where the next step looks for its message.
    open_folder("mail-folder-inbox");
}

void lookalike_reply_warns(const Steps& r) {
    select_message(r.names.lookalike());
    focus_list();
    xkey("ctrl+r");
    EXPECT_NE(wait_for("compose-reply-external"), nullptr)
        << "answering a look-alike sender shows no warning";
    shot("compose-9-lookalike");
    press_anywhere("discard");
    // An unchanged reply goes without a question; a changed one asks first.
    QWidget* confirm = nullptr;
    // The question may or may not come, so the wait is short and its running out is no failure.
    // Either way the message has to be closed afterwards, because the steps share one running
    // program.
    if (within(3s, [&] { return (confirm = anywhere("discard-confirm")) != nullptr; }))
        click(confirm);
    EXPECT_TRUE(within(10s, [] { return anywhere("compose-subject") == nullptr; }));
}

// Keyboard only, as people write: Ctrl+N, a recipient picked from the suggestions with Down and
// Enter, Tab to the subject and on to the body, sixty lines typed with the line being written in
// sight all the time, Ctrl+Enter.
void written_by_keyboard_alone(const Steps& r) {
    focus_list();
    xkey("ctrl+n");
    QWidget* to = wait_for("compose-to");
    ASSERT_NE(to, nullptr) << "Ctrl+N opened no message";
    EXPECT_TRUE(within(5s, [&] { return to->isAncestorOf(qApp->focusWidget()); }))
        << "Ctrl+N left the focus elsewhere";
    // The start of "Bernd Krause", the recipient of the message that the test placed in Sent
    // before the program started.
    xtype("bern");
    EXPECT_TRUE(within(10s, [] { return anywhere("recipient-suggestions") != nullptr; }))
        << "typing bern offers nothing";
    EXPECT_NE(texts_below(anywhere("recipient-suggestions")).find("bernd@example.com"),
              std::string::npos)
        << texts_below(anywhere("recipient-suggestions"));
    shot("keys-1-suggestions");
    xkey("Down Return");
    // Reads the recipients from the message's model, because the shown text could hold the address
    // without its having been taken. Anything but exactly one recipient gives an empty string.
    const auto picked = [] {
        auto* compose = qobject_cast<ostrel_mail_ui::session::ComposeView*>(
            anywhere("compose-inline-block"));
        if (compose == nullptr)
            return std::string();
        const auto to = compose->entity().read().snapshot().to;
        return to.size() == 1 ? to[0].address : std::string();
    };
    EXPECT_TRUE(within(5s, [&] { return picked() == "bernd@example.com"; }))
        << "the suggestion was not taken: " << texts_below(anywhere("compose-to"));

    xkey("Tab");
    EXPECT_TRUE(within(5s,
                       [] {
                           return qApp->focusWidget() &&
                                  qApp->focusWidget()->objectName() == "compose-subject";
                       }))
        << "Tab from To went to "
        << (qApp->focusWidget() ? qApp->focusWidget()->objectName().toStdString() : "nothing");
    xtype(r.names.keys());
    xkey("Tab");
    auto* editor = qobject_cast<rich_text::editor::RichTextEditorView*>(wait_for("compose-editor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(within(5s, [&] { return editor->hasFocus(); }))
        << "Tab from the subject did not reach the body";

    auto* scroll = qobject_cast<QScrollArea*>(wait_for("compose-editor-scroll"));
    ASSERT_NE(scroll, nullptr);
    // The caret's line inside the shown part of the body and inside the window.
    const auto caret_shown = [&] {
        const auto& e = editor->entity().read();
        // The layout can be missing while the editor works on a change. That counts as not shown,
        // and the wait around this check asks again.
        if (!e.layout)
            return false;
        const auto caret = rich_text::layout::caret_rect(*e.layout, e.state.selection().head);
        // Only the height matters here: the rectangle starts at the editor's left edge and is two
        // pixels wide, so the check is whether the caret's line is scrolled into view and not how
        // far along the line it is.
        const QRect line(editor->mapTo(scroll->viewport(), QPoint(0, int(caret.y))),
                         QSize(2, int(caret.height)));
        // Compared in screen coordinates with the main window, since the scroll area itself could
        // reach beyond the window's edge and still contain the line.
        const QRect window(main_window()->mapToGlobal(QPoint(0, 0)), main_window()->size());
        const QRect global(scroll->viewport()->mapToGlobal(line.topLeft()), line.size());
        return scroll->viewport()->rect().contains(line) && window.contains(global);
    };
    QImage before;
    for (int i = 1; i <= 60; ++i) {
        // Taken when the 59th line has been ended and the last one is still empty, so that the two
        // pictures differ in that line by the typed text.
        if (i == 60) {
            before = grab_window();
        }
        xtype("Zeile " + std::to_string(i) + " von " + r.names.keys());
        // No Return after the last line, so the caret stays on it for the comparison below.
        if (i < 60)
            xkey("Return");
        ASSERT_TRUE(within(5s, caret_shown)) << "line " << i << " is out of sight";
    }
    // What the window shows changed where the last line was typed: it is drawn, not hidden.
    const QImage after = grab_window();
    const auto& e = editor->entity().read();
    const auto caret = rich_text::layout::caret_rect(*e.layout, e.state.selection().head);
    // Image pixels per widget pixel, which is not 1 on a scaled display. The max keeps a window of
    // no width from causing a division by zero.
    const double ratio = after.width() / double(std::max(1, main_window()->width()));
    const QPoint line = editor->mapTo(main_window(), QPoint(0, int(caret.y)));
    // The strip from the line's start to the caret, converted to image pixels: at a ratio of 2, a
    // line at y = 300 is looked for at 600. It is cut to both images because reading a pixel
    // outside an image is an error in Qt.
    const QRect band = QRect(int(line.x() * ratio), int(line.y() * ratio),
                             int(std::max(1.0F, caret.x) * ratio), int(caret.height * ratio)) &
                       after.rect() & before.rect();
    bool differs = false;
    for (int y = band.top(); y < band.bottom() && !differs; ++y)
        for (int x = band.left(); x < band.right() && !differs; ++x)
            differs = before.pixel(x, y) != after.pixel(x, y);
    EXPECT_TRUE(differs) << "the last typed line does not show where the caret is";
    shot("keys-2-sixty-lines");

    xkey("ctrl+Return");
    auto sent = one_sunk(r.names.keys());
    ASSERT_TRUE(sent) << "the sink got no " << r.names.keys();
    EXPECT_NE(sent->rcpt_to.find("bernd@example.com"), std::string::npos) << sent->rcpt_to;
    auto record = parsed(sent->raw);
    ASSERT_TRUE(record) << sent->raw;
    // Looks for each line by its number, so that one lost while the view was scrolling is reported
    // by itself.
    for (int i = 1; i <= 60; ++i)
        EXPECT_NE(record->body.text.find("Zeile " + std::to_string(i) + " von " + r.names.keys()),
                  std::string::npos)
            << "line " << i << " is missing: " << record->body.text;
}

std::string focused_name() {
    QWidget* w = qApp->focusWidget();
    return w ? w->objectName().toStdString() : std::string("nothing");
}

// Whether the X server shows the focus ring around `button`: the ring colour on its start edge.
bool ring_on_screen(QWidget* button) {
    QWidget* top = button->window();
    QApplication::processEvents();
    // Takes the picture from the X server and not from Qt's own drawing, so it shows what is
    // really on the screen, including anything that covers the button.
    const QImage pixels = top->screen()->grabWindow(top->winId()).toImage();
    const double ratio = pixels.width() / double(std::max(1, top->width()));
    // One pixel in from the left edge at half height, where the ring runs and the button's text
    // does not reach.
    const QPoint at = button->mapTo(top, QPoint(1, button->height() / 2));
    const QPoint device(int(at.x() * ratio), int(at.y() * ratio));
    if (!pixels.rect().contains(device))
        return false;
    const QColor seen = pixels.pixelColor(device);
    const QColor ring = ui_kit::widgets::theme_color("ring");
    // Each colour channel may be off by up to 39, as the ring's edge can be blended with what lies
    // behind it.
    return std::abs(seen.red() - ring.red()) < 40 && std::abs(seen.green() - ring.green()) < 40 &&
           std::abs(seen.blue() - ring.blue()) < 40;
}

// The keys land on the command `id`, which shows its focus ring.
void on_command_with_ring(const char* keys, const char* id) {
    xkey(keys);
    // The focus is checked first and the ring only if it has arrived. A key that goes astray is
    // thus reported once, by the name of the widget it reached.
    EXPECT_TRUE(within(5s, [&] { return focused_name() == id; }))
        << keys << " went to " << focused_name() << ", not " << id;
    if (QWidget* w = qApp->focusWidget(); w && focused_name() == id) {
        EXPECT_TRUE(within(5s, [&] { return ring_on_screen(w); })) << id << " shows no focus ring";
    }
}

// A message popped out of the inline compose and sent from its window, the commands reached with
// F6 and Tab, pressed with Space.
void popped_out_by_keyboard_alone(const Steps& r) {
    focus_list();
    xkey("ctrl+n");
    QWidget* to = wait_for("compose-to");
    ASSERT_NE(to, nullptr) << "Ctrl+N opened no message";
    ASSERT_TRUE(within(5s, [&] { return to->isAncestorOf(qApp->focusWidget()); }));
    xtype("bern");
    ASSERT_TRUE(within(10s, [] { return anywhere("recipient-suggestions") != nullptr; }))
        << "typing bern offers nothing";
    xkey("Down Return");
    EXPECT_TRUE(within(5s,
                       [] {
                           auto* compose = qobject_cast<ostrel_mail_ui::session::ComposeView*>(
                               anywhere("compose-inline-block"));
                           // The empty value after the colon stands for no recipients, for the
                           // moments when the compose view cannot be found; the size check then
                           // fails and the wait goes on.
                           const auto to = compose
                                               ? compose->entity().read().snapshot().to
                                               : decltype(compose->entity().read().snapshot().to){};
                           return to.size() == 1 && to[0].address == "bernd@example.com";
                       }))
        << "the suggestion was not taken: " << texts_below(anywhere("compose-to"));
    xkey("Tab");
    ASSERT_TRUE(within(5s, [] { return focused_name() == "compose-subject"; })) << focused_name();
    xtype(r.names.popped());

    // The inline commands: Send first, then Discard and Pop out by Tab.
    on_command_with_ring("F6", "send");
    shot("keys-3-inline-send-focused");
    on_command_with_ring("Tab", "discard");
    on_command_with_ring("Tab", "pop-out");
    xkey("space");
    QWidget* window = nullptr;
    // The window must be active as well as open, because the next keys go to whichever window has
    // the input focus.
    ASSERT_TRUE(within(20s, [&] {
        QWidget* root = anywhere("compose-window-root");
        window = root ? root->window() : nullptr;
        return window != nullptr && QApplication::activeWindow() == window;
    })) << "Space on Pop out opened no active compose window";
    ASSERT_TRUE(within(5s,
                       [&] {
                           // Searched inside the new window, as the inline compose uses the same
                           // id and could otherwise be the one found.
                           QWidget* to_field = ui_kit::widgets::testing::find(
                               window, ui_kit::ElementId("compose-to"));
                           return to_field && to_field->isAncestorOf(qApp->focusWidget());
                       }))
        << "the window's first focus is on " << focused_name();

    // In the window the ribbon's Send comes first; F6 goes on to the body and back round.
    on_command_with_ring("F6", "window-send");
    on_command_with_ring("Tab", "window-discard");
    on_command_with_ring("shift+Tab", "window-send");
    // The next F6 leaves the commands for the body. The ring check is for commands, so here the
    // editor's own focus is awaited instead.
    xkey("F6");
    auto* editor = qobject_cast<rich_text::editor::RichTextEditorView*>(
        ui_kit::widgets::testing::find(window, ui_kit::ElementId("compose-editor")));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(within(5s, [&] { return editor->hasFocus(); })) << focused_name();
    // A space in the body is text, never a command.
    xtype("Aus dem Fenster gesendet");
    // Pressed as a single key, the same way as on the commands, right after text has been typed;
    // the window must still be there afterwards.
    xkey("space");
    EXPECT_NE(anywhere("compose-window-root"), nullptr) << "a space in the body closed the window";
    on_command_with_ring("shift+F6", "window-send");
    xkey("space");
    auto sent = one_sunk(r.names.popped());
    ASSERT_TRUE(sent) << "the sink got no " << r.names.popped();
    EXPECT_NE(sent->rcpt_to.find("bernd@example.com"), std::string::npos) << sent->rcpt_to;
    auto record = parsed(sent->raw);
    ASSERT_TRUE(record) << sent->raw;
    EXPECT_NE(record->body.text.find("Aus dem Fenster gesendet"), std::string::npos)
        << record->body.text;
    EXPECT_TRUE(within(20s, [] { return anywhere("compose-window-root") == nullptr; }))
        << "the window stayed open after sending";
}

// The shown top-level window with this title.
QWidget* window_titled(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// The text the message file window's body has laid out.
std::string file_window_text(QWidget* window) {
    auto* view = dynamic_cast<ostrel_mail_ui::file_window::FileWindow*>(
        window ? ui_kit::widgets::testing::find(window, ui_kit::ElementId("file-window"))
               : nullptr);
    // A file window whose text has not been loaded gives an empty string, as a null window does,
    // so the caller can poll this function from the moment the window appears.
    if (view == nullptr || !view->entity().read().html_view())
        return {};
    std::string out;
    for (const auto& block : view->entity().read().html_view()->read().layout().blocks)
        out += block.text + "\n";
    return out;
}

// Bob's message holding a forwarded one: its chip names a message file, "Open" shows it in a
// window of its own with its text; there Ctrl+R answers it in the main window and Escape closes
// the window.
void forwarded_message_opens_in_its_window(const Steps& r) {
    select_message(r.names.forwarding());
    // select_message returns early when it fails, but only from itself. Without this check the
    // step would go on with no message chosen.
    if (testing::Test::HasFatalFailure())
        return;
    // Nameless, the part is named by the forwarded message's subject.
    const std::string file = r.names.forwarded() + ".eml";
    QAbstractButton* chip = nullptr;
    std::string id;
    ASSERT_TRUE(within(30s,
                       [&] {
                           // The chips are numbered from 0, and the first eight are tried. The
                           // search repeats until one is shown whose text holds the file name,
                           // since the chips come after the message has loaded.
                           for (std::size_t i = 0; i < 8 && chip == nullptr; ++i) {
                               const ui_kit::ElementId at("attachment", i);
                               auto* c = qobject_cast<QAbstractButton*>(anywhere(at.str().c_str()));
                               if (c && c->text().toStdString().find(file) != std::string::npos) {
                                   chip = c;
                                   // Kept because the chip's menu is named after it: for "x" the
                                   // menu's object name is "dropdown-menu:x", and this is how the
                                   // right menu is recognised below.
                                   id = at.str();
                               }
                           }
                           return chip != nullptr;
                       }))
        << "no chip named " << file << ": " << texts_below(anywhere("reading-attachments"));
    shot("forward-1-message");
    click(chip);
    // A QPointer turns null by itself when the menu is deleted, which a closing menu may be.
    QPointer<QMenu> menu;
    ASSERT_TRUE(within(10s, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w);
                m && m->isVisible() && m->objectName().toStdString() == "dropdown-menu:" + id)
                menu = m;
        return menu != nullptr;
    })) << "the chip's menu did not open";
    QAction* open = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().toStdString() == ostrel_i18n::tr("mail-reading-attachment-open"))
            open = action;
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled()) << "the forwarded message may not be opened";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());

    const QString title = QString::fromStdString(
        ostrel_i18n::tr_args("mail-file-window-title", {{"subject", r.names.forwarded()}}));
    QPointer<QWidget> window;
    ASSERT_TRUE(within(30s, [&] { return (window = window_titled(title)) != nullptr; }))
        << "no window titled " << title.toStdString();
    EXPECT_TRUE(within(30s, [&] {
        return file_window_text(window).find("Die Lieferung kommt am Freitag.") !=
               std::string::npos;
    })) << "the forwarded text is not shown: " << file_window_text(window);
    // The window has to be active before Ctrl+R, or the key would reach the main window and answer
    // the message selected there.
    window->activateWindow();
    ASSERT_TRUE(within(10s, [&] { return QApplication::activeWindow() == window; }));
    shot("forward-2-window");

    xkey("ctrl+r");
    QLineEdit* subject = nullptr;
    EXPECT_TRUE(within(20s, [&] {
        // The reply must carry the inner message's subject. An answer to bob's surrounding message
        // would have his subject instead and not match.
        subject = qobject_cast<QLineEdit*>(anywhere("compose-subject"));
        return subject != nullptr &&
               subject->text().toStdString().find(r.names.forwarded()) != std::string::npos;
    })) << "Ctrl+R in the message's window started no reply to it";
    ASSERT_TRUE(window) << "answering closed the message's window";
    // The reply opened in the main window and may have taken the focus with it, so the message's
    // window is brought forward again before Escape.
    window->activateWindow();
    ASSERT_TRUE(within(10s, [&] { return QApplication::activeWindow() == window; }));
    xkey("Escape");
    // Closing may delete the window or only hide it; both count, and the QPointer makes the first
    // case readable without touching a deleted object.
    EXPECT_TRUE(within(10s, [&] { return window.isNull() || !window->isVisible(); }))
        << "Escape left the message's window open";
    shot("forward-3-reply");
}

class ComposeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Any value other than an empty one skips these tests, "0" included.
        if (!env("OSTREL_SKIP_PEER_TESTS").empty())
            GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
        require_window_peers({"OSTREL_TEST_DISCOVERY", "OSTREL_TEST_OIDC_ISSUER",
                              "OSTREL_CYRUS_URL", "OSTREL_TEST_DBUS", "OSTREL_PEERS_DIR"});
        // require_window_peers reports a missing peer as a failure of its own; the return keeps
        // the next check from adding a second one.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(std::system("command -v xdotool xclip >/dev/null"), 0)
            << "xdotool and xclip are needed";
    }
};

// Signatures of their own for new mail and for replies, as the options page stores them.
void write_signatures(const std::string& account) {
    namespace opt = ostrel::shell::options;
    opt::Settings settings;
    opt::AccountSignatures& set = settings.signatures[account];
    // `add` returns the key under which a signature is stored, and the two defaults refer to those
    // keys. The texts differ in one letter, A for new mail and R for replies, so that the steps
    // can tell which was used.
    const std::string a = set.add("Neu", "<p>Gruß A</p>");
    const std::string reply = set.add("Antwort", "<p>Gruß R</p>");
    set.default_new = a;
    set.default_reply = reply;
    ASSERT_TRUE(opt::write_settings(env("OSTREL_SETTINGS"), settings).has_value());
}

TEST_F(ComposeWindow, A_NewReplyForwardRefusedLaterDraftAndLookAlike) {
    auto signed_in = cyrus::sign_in();
    ASSERT_TRUE(signed_in);
    Steps r;
    r.jmap = &signed_in->client;
    r.account = signed_in->account;
    // The process id keeps the subjects and file names of this run apart from those of an earlier
    // one whose messages may still be in the sink's log.
    r.names.tag = std::to_string(::getpid());
    r.report_pdf = pdf_bytes("bob");
    r.attachment_data = pdf_bytes("alice " + r.names.tag);
    r.attachment = fs::path(env("E2E_WORK")) / ("anhang-" + r.names.tag + ".pdf");
    r.program = fs::path(env("E2E_WORK")) / "setup.exe";
    std::ofstream(r.attachment, std::ios::binary) << r.attachment_data;
    std::ofstream(r.program, std::ios::binary) << "MZ\x90\x00 not really a program";
    // Clears the account before anything is imported; the other way round it would delete this
    // run's messages, which share the prefix.
    remove_ours(signed_in->client, r.account);
    const std::time_t now = std::time(nullptr);
    // The order counts: the first message gets the latest time and heads the inbox, the second
    // stands a minute below it.
    import_into_inbox(
        signed_in->client, r.account,
        {report_message(r.names, r.report_pdf, now), lookalike_message(r.names, now)});
    // The signatures must be on disk before the program starts, so that it finds them when it
    // reads its settings.
    write_signatures(r.account);
    // If the preparation failed, the program is not started, but the clean-up at the end of the
    // test still runs.
    if (!HasFatalFailure()) {
        ASSERT_TRUE(post_to_provider("/test/discovery", {}));
        forget_saved_sign_in();
        const int status = run_program([&] {
            sign_in_through_panel(Panel::Empty, "compose-0");
            // An ASSERT inside a called function does not leave this lambda, so it has to look for
            // the failure itself.
            if (HasFatalFailure())
                return;
            QWidget* window = main_window();
            window->showNormal();
            window->resize(2200, 1000);
            window->move(0, 0);
            open_folder("mail-folder-inbox");
            ASSERT_TRUE(within(60s, [&] { return row_with(r.names.report()).has_value(); }))
                << "the inbox does not list bob's message: " << list_names();
            // The steps run in one program and rely on what the one before leaves behind: the
            // inbox shown and no message open. After a fatal failure this no longer holds, so the
            // rest are skipped.
            for (auto step : {new_message_is_sent, reply_and_forward_are_sent,
                              refused_file_no_subject_and_send_later,
                              draft_is_saved_reopened_and_sent, lookalike_reply_warns}) {
                step(r);
                if (HasFatalFailure())
                    return;
            }
        });
        EXPECT_EQ(status, 0);
    }
    // Also cancels the submission that the send-later step left pending, which would otherwise go
    // out some minutes after the test.
    remove_ours(signed_in->client, r.account);
    forget_saved_sign_in();
}

// The whole message written with the keyboard alone at a usual window size.
TEST_F(ComposeWindow, B_WrittenByKeyboardAloneAtAUsualSize) {
    auto signed_in = cyrus::sign_in();
    ASSERT_TRUE(signed_in);
    Steps r;
    r.jmap = &signed_in->client;
    r.account = signed_in->account;
    r.names.tag = std::to_string(::getpid());
    remove_ours(signed_in->client, r.account);
    using ostrel_test::mail_seed::rfc2822;
    // This has to be in place before the sign-in, as both keyboard steps expect the program to
    // offer Bernd when "bern" is typed.
    import_into_sent(signed_in->client, r.account,
                     "From: Alice <alice@example.com>\r\nTo: Bernd Krause <bernd@example.com>\r\n"
                     "Subject: cw-" +
                         r.names.tag + "-angebot\r\nMessage-ID: <cw-" + r.names.tag +
                         "-angebot@example.com>\r\nDate: " + rfc2822(std::time(nullptr) - 3600) +
                         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                         "\r\nDas Angebot.\r\n");
    import_into_inbox(signed_in->client, r.account,
                      {forwarding_message(r.names, std::time(nullptr))});
    if (!HasFatalFailure()) {
        ASSERT_TRUE(post_to_provider("/test/discovery", {}));
        forget_saved_sign_in();
        const int status = run_program([&] {
            sign_in_through_panel(Panel::Empty, "keys-0");
            if (HasFatalFailure())
                return;
            QWidget* window = main_window();
            window->showNormal();
            window->resize(1280, 800);
            window->move(0, 0);
            // The window manager applies a new size in its own time. The caret checks depend on
            // the real size, so the steps begin only once the width has been taken over.
            ASSERT_TRUE(within(10s, [&] { return window->width() == 1280; }));
            open_folder("mail-folder-inbox");
            written_by_keyboard_alone(r);
            // The later steps are skipped after a fatal failure, because a message left open or a
            // focus in the wrong place would make them fail for reasons of their own.
            if (!HasFatalFailure())
                popped_out_by_keyboard_alone(r);
            if (!HasFatalFailure())
                forwarded_message_opens_in_its_window(r);
        });
        EXPECT_EQ(status, 0);
    }
    remove_ours(signed_in->client, r.account);
    forget_saved_sign_in();
}

} // namespace
