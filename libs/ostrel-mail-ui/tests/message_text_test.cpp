// The message text builders: what the body view gets (HTML up to 2 MiB, else the text), mailbox
// and mailbox-list lines, the recipients of a reply to all, and folder chooser labels.

#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/plain_text.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
using ostrel_core::Address;
using namespace ostrel_mail_ui;

class MessageText : public testing::Test {
protected:
    // The text resources are registered before the language is chosen. Setting "en" for each test
    // also undoes the switch to German that one of the tests makes.
    void SetUp() override {
        texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    }
};

// The default text lets the HTML cases recognise the fallback. Passing std::nullopt means there is
// no HTML part, which is a different input from an empty string.
cs::MessageBody body_with(std::optional<std::string> html, std::string text = "Nur Text") {
    cs::MessageBody b;
    b.html = std::move(html);
    b.text = std::move(text);
    return b;
}

TEST_F(MessageText, DisplayHtmlKeepsHtmlUpToTwoMebibytesElseShowsTheText) {
    const std::string frame_start = "<html><body";
    // Pads a small piece of markup with "a" to exactly the size asked for. The eight bytes of
    // "<p>x</p>" stay at the front as long as the size is at least 8.
    const auto html_of = [](std::size_t size) {
        std::string h = "<p>x</p>";
        h.resize(size, 'a');
        return h;
    };
    const std::string as_text = reading::plain_text_to_html("Nur Text");
    struct Case {
        const char* what;
        std::optional<std::string> html;
        bool shown_as_html;
        bool too_large;
    };
    // The limit is inclusive: 2 * 1024 * 1024 = 2,097,152 bytes are still shown as HTML, and one
    // byte more falls back to the text. A missing or blank part falls back too, but doesn't count
    // as too large, so the two results have to be checked separately.
    const std::vector<Case> cases = {
        {"exactly 2,097,152 bytes", html_of(2'097'152), true, false},
        {"2,097,153 bytes", html_of(2'097'153), false, true},
        {"no HTML part", std::nullopt, false, false},
        {"an empty HTML part", std::string(), false, false},
        {"blanks only (Unicode white space too)", std::string(" \r\n\t\u00a0 "), false, false},
        {"a small part", std::string("<b>fett</b>"), true, false},
    };
    for (const Case& c : cases) {
        const cs::MessageBody b = body_with(c.html);
        const std::string shown = reading::display_html(b);
        if (c.shown_as_html)
            EXPECT_EQ(shown, *c.html) << c.what;
        else
            EXPECT_EQ(shown, as_text) << c.what;
        EXPECT_EQ(reading::html_too_large(b), c.too_large) << c.what;
    }
}

TEST_F(MessageText, FormatMailboxTrimsAndLeavesOutANameThatIsTheAddress) {
    struct Case {
        const char* name;
        const char* address;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"  Anna Berg \t", " anna@example.org ", "Anna Berg <anna@example.org>"},
        {"", "anna@example.org", "anna@example.org"},
        {" \u2003 ", "anna@example.org", "anna@example.org"},
        {"ANNA@Example.ORG", "anna@example.org", "anna@example.org"},
        {" anna@example.org ", "anna@example.org", "anna@example.org"},
        // Only A–Z are folded: "Ä" and "ä" differ.
        {"Ä@example.org", "ä@example.org", "Ä@example.org <ä@example.org>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reading::format_mailbox(c.name, c.address), c.want) << c.name;
}

TEST_F(MessageText, JoinMailboxesUsesEachDisplayFormInOrder) {
    // The second entry has no name and so appears as a bare address. The separator stands only
    // between entries, never after the last.
    const std::vector<Address> list = {{"anna@example.org", "Anna"}, {"bert@example.org", {}}};
    EXPECT_EQ(reading::join_mailboxes(list), "Anna <anna@example.org>; bert@example.org");
    EXPECT_EQ(reading::join_mailboxes({}), "");
}

TEST_F(MessageText, ReplyAllTakesEachAddressOnceInVisitingOrder) {
    const Address sender{"carla@example.org", "Carla"};
    const std::vector<Address> to = {{"CARLA@EXAMPLE.ORG", "Carla again"},
                                     {" dora@example.org ", "Dora"}};
    const std::vector<Address> cc = {
        {"  ", "Niemand"}, {"Dora@Example.org", "Dora anders"}, {"emil@example.org", {}}};
    // The first occurrence decides both the spelling and the name, so neither "Carla again" nor
    // "Dora anders" appears.
    const std::vector<Address> want = {
        {"carla@example.org", "Carla"}, {"dora@example.org", "Dora"}, {"emil@example.org", {}}};
    EXPECT_EQ(session::reply_all_recipients(sender, to, cc), want);
    // Without the sender side the first To address leads.
    EXPECT_EQ(session::reply_all_recipients(std::nullopt, to, cc),
              (std::vector<Address>{{"CARLA@EXAMPLE.ORG", "Carla again"},
                                    {"dora@example.org", "Dora"},
                                    {"emil@example.org", {}}}));
}

TEST_F(MessageText, IndentedFolderLabelIndentsByDepthWithEmSpaces) {
    // A folder with a known role shows the translated role name in place of its own, here "Inbox"
    // for "INBOX". Depth 2 puts two U+2003 characters in front.
    EXPECT_EQ(module::indented_folder_label(cs::FolderRole::Inbox, "INBOX", 2),
              "\u2003\u2003Inbox");
    // Role Other has no translated name, so the folder's own name stays; depth 0 adds no indent.
    EXPECT_EQ(module::indented_folder_label(cs::FolderRole::Other, "Projekte", 0), "Projekte");
    // The language is global state, so the same call gives German labels from here on, until the
    // next SetUp() sets English again.
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    EXPECT_EQ(module::indented_folder_label(cs::FolderRole::Sent, "Sent", 1),
              "\u2003Gesendete Elemente");
}

TEST_F(MessageText, AddressMatchesOnLowerCasedAddressOrName) {
    struct Case {
        const char* query;
        const char* address;
        std::optional<std::string> name;
        bool want;
    };
    // A match in either the address or the name is enough, at any position: "berg" is found only
    // in "Anna BERG". The queries here are already in lower case; what is folded is the address
    // and the name. An empty query matches even without a name.
    const std::vector<Case> cases = {
        {"anna", "Anna.Berg@Example.org", std::nullopt, true},
        {"berg", "a.b@example.org", "Anna BERG", true},
        {"äger", "x@example.org", "Hans JÄGER", true}, // full Unicode lower case
        {"jäger", "JÄGER@example.org", std::nullopt, true},
        {"carla", "anna@example.org", "Anna", false},
        {"", "anna@example.org", std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module::address_matches(c.query, c.address, c.name), c.want) << c.query;
}

} // namespace
