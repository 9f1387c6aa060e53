// The mail source's state as text, line and account cards; the storage label; the display
// settings' defaults.

#include <chrono>
#include <date/date.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/source_status.hpp>
#include <ostrel_mail_ui/storage_label.hpp>
#include <ostrel_ui/icons/app_icon.hpp>

using namespace date::literals;

namespace {

namespace cs = ostrel_core::store;
namespace ls = ostrel_core::store::link_state;
namespace card = ostrel_ui::account_card;
using module_fixture::Mail;
using module_fixture::use_language;
using ostrel_mail_ui::list::DisplaySettings;

// Counts the seconds from the epoch to this wall-clock time with no zone applied; the second field
// of the Instant stays 0.
cs::Instant utc(date::year_month_day day, int hour, int minute) {
    const auto at = date::sys_days(day) + std::chrono::hours(hour) + std::chrono::minutes(minute);
    return cs::Instant{
        std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count(), 0};
}

// Sets the locale and nothing else. The expected texts show the hour and minute given to utc()
// unchanged, so they rest on the time zone a default DisplaySettings has.
DisplaySettings in_utc(const char* locale) {
    DisplaySettings display;
    display.locale = locale;
    return display;
}

constexpr std::uint64_t MB = 1 << 20; // the size format counts in 1,024s

TEST(SourceState, TextsLineAndRetryPerVariant) {
    struct Case {
        cs::LinkState state;
        const char* en;
        const char* de;
        bool line;
        bool retry;
    };
    // The day is passed in rather than read from the clock, so the two Offline rows stay "today"
    // and "last month" whenever the test runs.
    const auto today = 2026_y / 12 / 28;
    // Connecting and Syncing show a line but offer no retry, since an attempt is already under
    // way. The states from Offline on have both, and Ready has neither. The space before AM is the
    // narrow no-break one, U+202F; an ordinary space would not compare equal.
    const std::vector<Case> cases = {
        {ls::Ready{}, "Connected", "Verbunden", false, false},
        {ls::Connecting{}, "Connecting …", "Verbinden …", true, false},
        {ls::Syncing{}, "Synchronizing …", "Abgleich läuft …", true, false},
        // today: the time alone
        {ls::Offline{utc(today, 9, 5)}, "Offline since 9:05\u202FAM", "Offline seit 09:05", true,
         true},
        // last month: the date alone
        {ls::Offline{utc(2026_y / 11 / 20, 9, 5)}, "Offline since 11/20/2026",
         "Offline seit 20.11.2026", true, true},
        {ls::SignedOut{}, "Sign-in required", "Anmeldung erforderlich", true, true},
        {ls::NotConfigured{}, "Not connected: server details are missing",
         "Nicht verbunden: Angaben zum Server fehlen", true, true},
        {ls::Failing{}, "The server reports errors", "Der Server meldet Fehler", true, true},
    };
    for (const char* language : {"en", "de"}) {
        use_language(language);
        for (const Case& c : cases) {
            // The std::string is needed: == between two const char* would compare addresses, not
            // text.
            const char* want = std::string(language) == "en" ? c.en : c.de;
            EXPECT_EQ(ostrel_mail_ui::source::state_text(c.state, in_utc(language), today), want);
            EXPECT_EQ(ostrel_mail_ui::source::shows_state_line(c.state), c.line) << want;
            EXPECT_EQ(ostrel_mail_ui::source::offers_retry(c.state), c.retry) << want;
            // source_line puts the three functions above into one result. It must have a value
            // exactly when shows_state_line says so, and then carry the same text and the same
            // retry.
            const auto line = ostrel_mail_ui::module::source_line(c.state, in_utc(language), today);
            EXPECT_EQ(line.has_value(), c.line) << want;
            if (line) {
                EXPECT_EQ(line->text, want);
                EXPECT_EQ(line->retry, c.retry);
            }
        }
    }
    // The loop ends in German, and the next expectation is English.
    use_language("en");
    // The full form takes no "today" and so cannot shorten: the moment that gave the time alone in
    // the table gives weekday, date and time here.
    EXPECT_EQ(ostrel_mail_ui::source::state_text_full(ls::Offline{utc(today, 9, 5)}, in_utc("en")),
              "Offline since Mon 12/28/2026 9:05\u202FAM");
}

class AccountCards : public testing::Test {
protected:
    // Other tests in this program leave German set, so the language is chosen before each card
    // test.
    void SetUp() override { use_language("en"); }

    // Three accounts; the first has a quota of `used` of 1,000 MB.
    std::vector<card::AccountCard> cards(cs::LinkState state, std::optional<std::uint64_t> used) {
        Mail mail;
        // The name is left empty on purpose: this is the account whose card has to fall back to
        // the address. It is pushed last and therefore gets the third card.
        mail.accounts.push_back({"", "team@example.org", cs::AccountId("c")});
        auto store = mail.store();
        // nullopt stores no quota at all, which is not the same as a quota with 0 used: without
        // one the card has no storage line.
        if (used)
            store->insert_quota(cs::AccountId("a"), {*used, 1000 * MB});
        // The state is set on the relay, so one store can be shown in any link state. The cards
        // are returned by value, as the relay is gone when the method returns.
        auto relay = std::make_shared<module_fixture::Relay>(store);
        relay->state = state;
        return ostrel_mail_ui::module::account_cards(*relay, relay->accounts(), in_utc("en"));
    }
};

TEST_F(AccountCards, ThreeAccountsOfflineShowCloudOffOnAllAndSharedFromTheSecond) {
    // this-> is needed because the new variable has the method's name and hides it from its own
    // initializer on.
    const auto cards = this->cards(ls::Offline{utc(2026_y / 12 / 28, 9, 5)}, std::nullopt);
    ASSERT_EQ(cards.size(), 3u);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // The element id is built from the position in the list, not from the account's id.
        EXPECT_EQ(cards[i].id, ui_kit::ElementId("bs-account", i));
        ASSERT_TRUE(cards[i].status);
        EXPECT_EQ(ostrel_ui::icons::asset_str(cards[i].status->icon),
                  "icons/tabler/outline/cloud-off.svg");
        EXPECT_EQ(cards[i].status->tone, card::AccountStatusTone::Warning);
        EXPECT_EQ(cards[i].status->text, "Offline since Mon 12/28/2026 9:05\u202FAM");
        // The first account counts as the user's own and has no badge; from the second on the card
        // says Shared.
        EXPECT_EQ(cards[i].badge, i == 0 ? std::nullopt : std::optional<std::string>("Shared"));
        EXPECT_FALSE(cards[i].storage) << "no quota, no storage line";
    }
    EXPECT_EQ(cards[0].name, "Anna");
    EXPECT_EQ(cards[2].name, "team@example.org") << "a nameless account shows its address";
}

TEST_F(AccountCards, IconAndToneFollowTheState) {
    struct Case {
        cs::LinkState state;
        const char* icon;
        card::AccountStatusTone tone;
    };
    // Success belongs to Ready alone. The two states still in progress are Muted, and what needs
    // attention is Warning. NotConfigured and Failing share an icon, so their texts are what tells
    // them apart. Offline is covered by the test above.
    const std::vector<Case> cases = {
        {ls::Ready{}, "icons/tabler/outline/circle-check.svg", card::AccountStatusTone::Success},
        {ls::Connecting{}, "icons/tabler/outline/refresh.svg", card::AccountStatusTone::Muted},
        {ls::Syncing{}, "icons/tabler/outline/refresh.svg", card::AccountStatusTone::Muted},
        {ls::SignedOut{}, "icons/tabler/outline/lock.svg", card::AccountStatusTone::Warning},
        {ls::NotConfigured{}, "icons/tabler/outline/alert-triangle.svg",
         card::AccountStatusTone::Warning},
        {ls::Failing{}, "icons/tabler/outline/alert-triangle.svg",
         card::AccountStatusTone::Warning},
    };
    for (const Case& c : cases) {
        const card::AccountStatus status =
            ostrel_mail_ui::module::connection_status(c.state, in_utc("en"));
        EXPECT_EQ(ostrel_ui::icons::asset_str(status.icon), c.icon) << status.text;
        EXPECT_EQ(status.tone, c.tone) << status.text;
    }
}

TEST_F(AccountCards, TheQuotaGivesTheStorageLineNearlyFullFromNinetyPercent) {
    struct Case {
        std::uint64_t used;
        const char* text;
        float fill;
        bool warn;
    };
    // 900 of 1,000 is exactly 0.9 and already counts as nearly full; 899 gives 0.899 and does not.
    // At 1,500 the bar stops at 1.0 while the text keeps the real amount: 1500 / 1024 is 1.46,
    // shown as 1.5 GB. The limit stays in MB because 1,000 is below 1,024.
    const std::vector<Case> cases = {
        {900 * MB, "Almost full: 900.0\u00A0MB of 1000.0\u00A0MB used", 0.9f, true},
        {899 * MB, "899.0\u00A0MB of 1000.0\u00A0MB used", 0.899f, false},
        {1500 * MB, "Almost full: 1.5\u00A0GB of 1000.0\u00A0MB used", 1.0f, true},
    };
    for (const Case& c : cases) {
        const auto cards = this->cards(ls::Ready{}, c.used);
        ASSERT_TRUE(cards[0].storage) << c.text;
        EXPECT_EQ(cards[0].storage->text, c.text);
        EXPECT_FLOAT_EQ(cards[0].storage->fraction, c.fill);
        EXPECT_EQ(cards[0].storage->warn, c.warn);
        EXPECT_FALSE(cards[1].storage) << "the second account has no quota";
    }
}

TEST(StorageLabel, BothLanguagesAndTheEdgesOfTheLimit) {
    struct Case {
        std::uint64_t used;
        std::uint64_t limit;
        const char* en;
        const char* de;
        float fill;
        bool nearly_full;
    };
    // The last row has a limit of 0: the share must come out as 0 and not as a division by zero,
    // and the mailbox is not called nearly full. Over the limit the fill is held at 1.0, and 2000
    // / 1024 = 1.95 is written as 2.0 GB.
    const std::vector<Case> cases = {
        {900 * MB, 1000 * MB, "Almost full: 900.0\u00A0MB of 1000.0\u00A0MB used",
         "Fast voll: 900,0\u00A0MB von 1000,0\u00A0MB belegt", 0.9f, true},
        {899 * MB, 1000 * MB, "899.0\u00A0MB of 1000.0\u00A0MB used",
         "899,0\u00A0MB von 1000,0\u00A0MB belegt", 0.899f, false},
        {2000 * MB, 1000 * MB, "Almost full: 2.0\u00A0GB of 1000.0\u00A0MB used",
         "Fast voll: 2,0\u00A0GB von 1000,0\u00A0MB belegt", 1.0f, true},
        {0, 0, "0\u00A0B of 0\u00A0B used", "0\u00A0B von 0\u00A0B belegt", 0.0f, false},
    };
    for (const char* language : {"en", "de"}) {
        // Both settings are needed: the words follow the language, while the decimal point or
        // comma follows the locale passed in with in_utc.
        use_language(language);
        for (const Case& c : cases) {
            const auto label =
                ostrel_mail_ui::module::storage_label(c.used, c.limit, in_utc(language));
            EXPECT_EQ(label.text, std::string(language) == "en" ? c.en : c.de);
            EXPECT_FLOAT_EQ(label.fill, c.fill) << label.text;
            EXPECT_EQ(label.nearly_full, c.nearly_full) << label.text;
        }
    }
}

TEST(DisplaySettings, TheConstructorCopiesTheFormatsAndSetsTheDefaults) {
    // The fields below are set after the locale has been applied, so they must be copied from this
    // object; building anew from the tag "de-AT" would not be enough.
    ostrel_i18n::FormatSettings formats = ostrel_i18n::FormatSettings::from_locale_tag("de-AT");
    formats.work_days = {1, 2, 3, 4};
    formats.time_zone = *ostrel_i18n::TimeZone::named("Europe/Vienna");
    formats.hour24 = true;
    formats.first_weekday = 7;
    const DisplaySettings d = DisplaySettings::from_format_settings(formats);
    EXPECT_EQ(d.work_days, formats.work_days);
    EXPECT_EQ(d.locale, "de-AT");
    EXPECT_EQ(d.time_zone, formats.time_zone);
    EXPECT_EQ(d.hour24, true);
    EXPECT_EQ(d.first_weekday, 7);
    EXPECT_EQ(d.work_start, 480);
    EXPECT_EQ(d.work_end, 1080);
    // The lists are held through shared pointers. The first half of each condition demands an
    // object even for an empty list, and it keeps the second half from following a null pointer.
    EXPECT_TRUE(d.signatures && d.signatures->empty());
    EXPECT_TRUE(d.categories && d.categories->empty());
    EXPECT_TRUE(d.internal_domains && d.internal_domains->empty());
    EXPECT_TRUE(d.mark_read_on_open);
    EXPECT_TRUE(d.mark_external);
    EXPECT_EQ(d.read_receipts, ostrel_mail_ui::list::ReadReceipts::Ask);
    // Its formats are the ones it was built from.
    const ostrel_i18n::FormatSettings back = d.format_settings();
    EXPECT_EQ(back.work_days, formats.work_days);
    EXPECT_EQ(back.first_weekday, 7);
    EXPECT_TRUE(back.hour24);

    // Lists compare by content, not by their shared object.
    DisplaySettings other = d;
    // A second, separately allocated empty list: comparing the pointers would call the two
    // settings different.
    other.categories = std::make_shared<const std::vector<ostrel_mail_ui::categories::Category>>();
    EXPECT_EQ(other, d);
    // One account with no signatures is already other content than an empty map, so the settings
    // must now differ.
    other.signatures = std::make_shared<const ostrel_mail_ui::list::SignatureMap>(
        ostrel_mail_ui::list::SignatureMap{{"a", {}}});
    EXPECT_NE(other, d);
}

} // namespace
