// The mail module's record conversions: account labels and records, search value explanations,
// the next recipient candidate and the folder tree's items.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/texts.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace cv = ostrel_mail_ui::conversions;
namespace q = ostrel_mail_ui::quoting;
using testing::ElementsAre;

// Resources are registered before the language is chosen. A failed ASSERT returns from this helper
// only, so the calling test still runs its remaining checks.
void use_language(const char* language) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

} // namespace

TEST(Conversions, AccountLabelsAndRecords) {
    struct Case {
        cs::Account account;
        std::string label;
    };
    const std::vector<Case> cases = {
        {{"Anna Berg", "anna@example.org", cs::AccountId("a")}, "Anna Berg <anna@example.org>"},
        {{"ANNA@Example.ORG", "anna@example.org", cs::AccountId("a")}, "anna@example.org"},
        {{"", "bert@example.org", cs::AccountId("b")}, "bert@example.org"},
        {{"Ärger", "ärger@example.org", cs::AccountId("c")}, "Ärger <ärger@example.org>"},
    };
    std::vector<cs::Account> accounts;
    for (const Case& c : cases) {
        EXPECT_EQ(cv::account_label(c.account), c.label);
        accounts.push_back(c.account);
    }
    EXPECT_EQ(cv::account_labels(accounts).size(), cases.size());
    // A record keeps the name as stored: Bert's stays empty although his label falls back to the
    // address.
    EXPECT_THAT(cv::account_records({cases[0].account, cases[2].account}),
                ElementsAre(cv::AccountRecord{"a", "Anna Berg <anna@example.org>", "Anna Berg",
                                              "anna@example.org"},
                            cv::AccountRecord{"b", "bert@example.org", "", "bert@example.org"}));
}

TEST(Conversions, MissingExplanationsBecomePerson) {
    for (const char* language : {"en", "de"}) {
        use_language(language);
        EXPECT_THAT(cv::explained({{"anna@example.org", std::nullopt}, {"Rechnung", "Betreff"}}),
                    ElementsAre(cv::ValueCandidate{"anna@example.org", "Person"},
                                cv::ValueCandidate{"Rechnung", "Betreff"}));
    }
}

// The span is the caller's position in the list and the filter remembers what was offered, so both
// must be kept between calls.
TEST(Conversions, NextRecipientCandidateGoesOnWhereItStopped) {
    const std::vector<q::Candidate> all = {{"noreply@example.org", std::nullopt},
                                           {"Anna@example.org", "Anna"},
                                           {"anna@EXAMPLE.org", "Anna B."},
                                           {"bert@example.org", std::nullopt}};
    std::span<const q::Candidate> remaining(all);
    q::RecipientFilter filter;
    // The first call skips the noreply address and returns all[1], leaving two entries. The second
    // passes over all[2], the same address in other case, and returns all[3].
    EXPECT_EQ(cv::next_recipient_candidate(remaining, filter), all[1]);
    EXPECT_EQ(remaining.size(), 2u);
    EXPECT_EQ(cv::next_recipient_candidate(remaining, filter), all[3]);
    EXPECT_EQ(cv::next_recipient_candidate(remaining, filter), std::nullopt);
    EXPECT_TRUE(remaining.empty());
}

TEST(Conversions, FolderTreeItems) {
    use_language("de");
    // The role decides the text: the Inbox role turns "INBOX" into the translated "Posteingang",
    // while Other keeps the folder's own name.
    cs::Folder inbox{"INBOX", cs::FolderId("a/inbox"), cs::AccountId("a"), {}, 0,
                     0,       cs::FolderRole::Inbox};
    cs::Folder own{"Projekte", cs::FolderId("a/p"),  cs::AccountId("a"), {}, 0,
                   0,          cs::FolderRole::Other};
    const std::vector<cs::Folder> folders = {inbox, own};
    EXPECT_THAT(cv::favourite_items(folders),
                ElementsAre(cv::TreeItem{"favorit:a/inbox", "Posteingang", {}, false},
                            cv::TreeItem{"favorit:a/p", "Projekte", {}, false}));
    const cv::TreeItem child{"ordner:a/p", "Projekte", {}, false};
    // Account items have true in their last field even without children, as Bert shows, while
    // folder items have false. The children are taken over unchanged.
    EXPECT_THAT(cv::account_items(
                    {{"Anna", cs::AccountId("a"), {child}}, {"Bert", cs::AccountId("b"), {}}}),
                ElementsAre(cv::TreeItem{"konto:a", "Anna", {child}, true},
                            cv::TreeItem{"konto:b", "Bert", {}, true}));
}
