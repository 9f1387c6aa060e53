// The categories menu: its entries for a selection, and what choosing them does through the
// menu data's handle on the in-memory store.

#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/category_menu.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ui_kit/app.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace cat = ostrel_mail_ui::categories;
namespace w = ui_kit::widgets;
using testing::ElementsAre;

// Menu items measure their labels, which needs the GUI application.
class GuiEnvironment : public testing::Environment {
public:
    // The platform is set before the application is constructed, because Qt reads it then; the
    // last argument 0 keeps a value that is already in the environment.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication refers to argc and argv for as long as it lives, so they are static and
        // outlast this call.
        static int argc = 1;
        static char name[] = "category_menu_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// GoogleTest owns the environment from here on. The initialiser runs before main, which registers
// the environment in time for the first test.
[[maybe_unused]] testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The ids are lower case, while m1 in the fixture carries "PROJEKT": its check mark below shows
// that case is ignored when categories are matched.
const std::vector<cat::Category> kCategories = {{"projekt", "Projekt", 5}, {"urlaub", "Urlaub", 3}};

cs::Message message(std::string id, std::vector<std::string> categories) {
    cs::Message m;
    m.id = cs::MessageId(std::move(id));
    m.folder = cs::FolderId("a/inbox");
    m.categories = std::move(categories);
    return m;
}

// What a test reads of one entry: its label, check state and whether it is enabled; separators
// are "-".
struct Row {
    // The defaults describe an enabled entry without a check mark, so Row{"-"} equals what rows()
    // makes of a separator.
    Row(std::string label, std::optional<bool> checked = std::nullopt, bool disabled = false)
        : label(std::move(label)), checked(checked), disabled(disabled) {}
    std::string label;
    // No value means that the entry has no check state at all, which differs from false, an
    // unchecked one.
    std::optional<bool> checked;
    bool disabled = false;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.label << (r.checked ? (*r.checked ? " [x]" : " [ ]") : "")
              << (r.disabled ? " disabled" : "");
}

std::vector<Row> rows(const w::Menu& menu) {
    std::vector<Row> out;
    for (const w::MenuEntry& entry : menu.entries()) {
        if (const auto* item = std::get_if<w::MenuItem>(&entry))
            out.push_back({item->label, item->checked, item->disabled});
        else
            out.emplace_back("-");
    }
    return out;
}

// The index counts separators too: with Projekt, Urlaub and Privat at 0 to 2, the separator is 3
// and the clear entry 4. Both at() and std::get throw on a wrong index, so it fails the test. The
// reference points into the menu, which must outlive it.
const w::MenuItem& item(const w::Menu& menu, std::size_t index) {
    return std::get<w::MenuItem>(menu.entries().at(index));
}

class CategoryMenu : public testing::Test {
protected:
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    std::shared_ptr<cs::Store> store = [] {
        auto s = std::make_shared<cs::Store>();
        s->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
        cs::Folder inbox;
        inbox.id = cs::FolderId("a/inbox");
        inbox.account = cs::AccountId("a");
        inbox.name = "Inbox";
        inbox.role = cs::FolderRole::Inbox;
        s->insert_folder(inbox);
        // "Privat" is not among the defined categories, and m2 has none, so selecting both
        // messages gives a mixed selection.
        s->insert_message(message("m1", {"PROJEKT", "Privat"}), {});
        s->insert_message(message("m2", {}), {});
        return s;
    }();
    std::vector<cs::MessageId> selected = {cs::MessageId("m1"), cs::MessageId("m2")};
    int reloads = 0;
    bool module_gone = false;

    // The function inside runs at each use of the handle and reads module_gone and selected at
    // that time, so a test can change them after its menu is built.
    cat::CategoryMenuHandle handle() {
        return {[this]() -> std::optional<cat::CategoryMenuHandle::Target> {
            if (module_gone)
                return std::nullopt;
            return cat::CategoryMenuHandle::Target{store, selected, [this] { ++reloads; }};
        }};
    }

    // The check states come from the messages as they are now, while a later choice goes through
    // the handle. Each selected id must be in the store, since the lookup is dereferenced
    // unchecked.
    w::Menu menu_for(std::span<const cat::Category> categories) {
        std::vector<cs::Message> messages;
        for (const cs::MessageId& id : selected)
            messages.push_back(*store->message(id));
        w::Menu menu;
        cat::category_menu(cat::category_menu_data(categories, messages, handle()), menu);
        return menu;
    }

    std::vector<std::string> categories_of(const char* id) const {
        return store->message(cs::MessageId(id))->categories;
    }
};

} // namespace

TEST_F(CategoryMenu, ListsDefinedThenOtherCategoriesThenClear) {
    ostrel_mail_ui::register_texts_and_keys(*app);
    ASSERT_TRUE(ostrel_i18n::set_language("de-AT").has_value());
    const std::string clear = "Alle Kategorien löschen";
    // Only m1 has Projekt and Privat, and a category that part of the selection lacks shows
    // unchecked.
    EXPECT_THAT(rows(menu_for(kCategories)),
                ElementsAre(Row{"Projekt", false}, Row{"Urlaub", false}, Row{"Privat", false},
                            Row{"-"}, Row{clear}));

    selected = {cs::MessageId("m1")};
    EXPECT_THAT(rows(menu_for(kCategories)),
                ElementsAre(Row{"Projekt", true}, Row{"Urlaub", false}, Row{"Privat", true},
                            Row{"-"}, Row{clear}));

    // Nothing to list and nothing to clear: no separator, the clear entry disabled.
    selected = {cs::MessageId("m2")};
    EXPECT_THAT(rows(menu_for({})), ElementsAre(Row{clear, std::nullopt, true}));
    selected = {};
    // With no message selected the defined categories are still listed, but there is nothing to
    // clear.
    EXPECT_THAT(rows(menu_for(kCategories)),
                ElementsAre(Row{"Projekt", false}, Row{"Urlaub", false}, Row{"-"},
                            Row{clear, std::nullopt, true}));
}

TEST_F(CategoryMenu, ChoosingActsOnTheSelectionOfThatMomentAndReloads) {
    w::Menu menu = menu_for(kCategories);
    item(menu, 0).on_choose(); // Projekt: m2 lacks it, so both get it
    // The id replaces the old spelling instead of joining it: "PROJEKT", "Privat" becomes
    // "Privat", "projekt".
    EXPECT_THAT(categories_of("m1"), ElementsAre("Privat", "projekt"));
    EXPECT_THAT(categories_of("m2"), ElementsAre("projekt"));
    EXPECT_EQ(reloads, 1);

    selected = {cs::MessageId("m2")};
    item(menu, 0).on_choose(); // m2 alone has it now: removed
    EXPECT_THAT(categories_of("m1"), ElementsAre("Privat", "projekt"));
    EXPECT_THAT(categories_of("m2"), ElementsAre());

    selected = {cs::MessageId("m1"), cs::MessageId("m2")};
    // Privat is not a defined category: choosing it takes it from m1 although m2 lacks it, whereas
    // Projekt in the same situation was given to both.
    item(menu, 2).on_choose(); // Privat
    EXPECT_THAT(categories_of("m1"), ElementsAre("projekt"));
    item(menu, 4).on_choose(); // clear
    EXPECT_THAT(categories_of("m1"), ElementsAre());
    // One reload for each choice: Projekt twice, Privat and clear.
    EXPECT_EQ(reloads, 4);
}

TEST_F(CategoryMenu, ChoosingAfterTheModuleIsGoneDoesNothing) {
    w::Menu menu = menu_for(kCategories);
    module_gone = true;
    // One entry of each kind: a defined category, another category and clear.
    for (std::size_t i : {0u, 2u, 4u})
        item(menu, i).on_choose();
    EXPECT_THAT(categories_of("m1"), ElementsAre("PROJEKT", "Privat"));
    EXPECT_EQ(reloads, 0);
}

TEST_F(CategoryMenu, SwatchColoursFollowThePalette) {
    // fromHslF takes the hue as a fraction of the circle, so 212 degrees become about 0.589.
    EXPECT_EQ(cat::swatch_color(5), QColor::fromHslF(212 / 360.0f, 0.78f, 0.50f));
    EXPECT_EQ(cat::swatch_color(std::nullopt), QColor::fromHslF(0, 0, 0.52f));
    // Index 7 gives the same grey as no colour, grey because its saturation is 0.
    EXPECT_EQ(cat::swatch_color(std::nullopt), cat::swatch_color(7));
}
