// The contact editor's row rules: the kind a new row gets, the two labels of every kind in both
// languages, and the entries of the kind and name-order menus.
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/editor_rows.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

namespace {

namespace rows = ostrel_people_ui::editor_rows;
namespace kit = ui_kit::widgets;
using rows::AddressKind;
using rows::EmailKind;
using rows::NameOrder;
using rows::PhoneKind;

// English is set before each test because the menu test compares English labels, and the label
// test leaves German behind.
struct EditorRows : ::testing::Test {
    void SetUp() override {
        ostrel_people_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    }
};

// The result is the first kind in table order that is missing from the used ones, or the last kind
// when none is missing. With Work, Other, Other in use the search passes Work and stops at
// Private. The number of rows and their order do not matter.
TEST_F(EditorRows, ANewRowTakesTheFirstFreeKindElseTheLast) {
    using E = EmailKind;
    struct Case {
        std::vector<E> used;
        E next;
    };
    const std::vector<Case> cases = {
        {{}, E::Work},
        {{E::Work}, E::Private},
        {{E::Work, E::Private}, E::Other},
        {{E::Work, E::Private, E::Other}, E::Other},
        {{E::Work, E::Other, E::Other}, E::Private}, // the private row was removed
        {{E::Other}, E::Work},                       // the only row re-kinded
        {{E::Work, E::Work}, E::Private},            // kinds may repeat
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows::next_kind<E>(rows::kEmailKinds, c.used), c.next) << c.used.size();
    // Each result is fed back as a used kind, as if the user kept adding rows. Five rounds use up
    // the five phone kinds in table order, and the sixth has none left and repeats Other.
    std::vector<PhoneKind> phones;
    for (int i = 0; i < 6; ++i)
        phones.push_back(rows::next_kind<PhoneKind>(rows::kPhoneKinds, phones));
    EXPECT_EQ(phones, (std::vector{PhoneKind::Mobile, PhoneKind::Work, PhoneKind::Home,
                                   PhoneKind::Fax, PhoneKind::Other, PhoneKind::Other}));
    // The same with three kinds and four rounds, so the fourth repeats Other.
    std::vector<AddressKind> addresses;
    for (int i = 0; i < 4; ++i)
        addresses.push_back(rows::next_kind<AddressKind>(rows::kAddressKinds, addresses));
    EXPECT_EQ(addresses, (std::vector{AddressKind::Work, AddressKind::Home, AddressKind::Other,
                                      AddressKind::Other}));
}

TEST_F(EditorRows, EveryKindHasItsLongAndShortLabelInBothLanguages) {
    struct Case {
        const char* language;
        std::string long_label;
        std::string short_label;
        std::string want_long;
        std::string want_short;
    };
    // The labels are fetched while their language is set and kept as strings. The comparison
    // further down runs after the loop, when German is current, and would fail for English if it
    // fetched them there.
    std::vector<Case> cases;
    for (const char* language : {"en", "de"}) {
        ASSERT_TRUE(ostrel_i18n::set_language(language).has_value());
        const bool en = std::string(language) == "en";
        cases.push_back({language, rows::long_label(EmailKind::Private),
                         rows::kind_label(EmailKind::Private),
                         en ? "Personal email" : "E-Mail privat", en ? "Home" : "Privat"});
        cases.push_back({language, rows::long_label(PhoneKind::Home),
                         rows::phone_kind_label(PhoneKind::Home),
                         en ? "Home phone" : "Telefon privat", en ? "Home" : "Privat"});
        cases.push_back({language, rows::long_label(PhoneKind::Fax),
                         rows::phone_kind_label(PhoneKind::Fax), "Fax", "Fax"});
        cases.push_back(
            {language, rows::long_label(AddressKind::Work), rows::kind_label(AddressKind::Work),
             en ? "Work address" : "Adresse geschäftlich", en ? "Work" : "Geschäftlich"});
        // The remove text is built around a finished long label, and its place differs by
        // language: after "Remove" in English, before "entfernen" in German. There is no short
        // form, so that column is empty on both sides.
        cases.push_back({language, rows::remove_row_text(rows::long_label(PhoneKind::Mobile)), "",
                         en ? "Remove Mobile phone" : "Mobiltelefon entfernen", ""});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(c.long_label, c.want_long) << c.language;
        EXPECT_EQ(c.short_label, c.want_short) << c.language;
    }
}

// Reduces a menu to label and check mark. Entries that are not a MenuItem are skipped, and an item
// without a check state counts as unchecked, so a position in this list can differ from the one in
// menu.entries().
std::vector<std::pair<std::string, bool>> entries(const kit::Menu& menu) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& entry : menu.entries())
        if (const auto* item = std::get_if<kit::MenuItem>(&entry))
            out.emplace_back(item->label, item->checked.value_or(false));
    return out;
}

TEST_F(EditorRows, MenusListTheKindsInOrderWithTheCurrentOneCheckedAndChoosingSetsIt) {
    kit::Menu email;
    std::optional<EmailKind> chosen;
    rows::kind_menu<EmailKind>(
        email, rows::kEmailKinds, EmailKind::Private,
        [](EmailKind k) { return rows::kind_label(k); }, [&](EmailKind k) { chosen = k; });
    EXPECT_EQ(entries(email), (std::vector<std::pair<std::string, bool>>{
                                  {"Work", false}, {"Home", true}, {"Other", false}}));
    // Index 2 is "Other", as the comparison above shows. std::get throws if the entry is not a
    // MenuItem, so a separator put in this place would fail the test.
    std::get<kit::MenuItem>(email.entries()[2]).on_choose();
    EXPECT_EQ(chosen, EmailKind::Other);

    kit::Menu order;
    // Two layers are needed because "As in settings" is itself an empty choice. An empty outer
    // optional means that nothing was picked, and a filled one holding an empty inner value means
    // that the settings were picked.
    std::optional<std::optional<NameOrder>> picked;
    rows::name_order_menu(order, std::nullopt, [&](std::optional<NameOrder> o) { picked = o; });
    EXPECT_EQ(entries(order),
              (std::vector<std::pair<std::string, bool>>{{"As in settings", true},
                                                         {"Given name first", false},
                                                         {"Family name first", false}}));
    std::get<kit::MenuItem>(order.entries()[2]).on_choose();
    EXPECT_EQ(picked, std::optional<NameOrder>(NameOrder::FamilyGiven));
    kit::Menu family;
    rows::name_order_menu(family, NameOrder::FamilyGiven, [](auto) {});
    // With a fixed order as the current value the check mark sits on that entry, whereas
    // std::nullopt above put it on the first.
    EXPECT_TRUE(std::get<kit::MenuItem>(family.entries()[2]).checked.value_or(false));
    EXPECT_EQ(rows::name_order_label(NameOrder::GivenFamily), "Given name first");
}

} // namespace
