// Signatures made on the signature page: their names and ids, the defaults and their marks, and
// how the settings carry the default for new messages to the mail module's display settings.
#include <gtest/gtest.h>
#include <ostrel/main/texts.hpp>
#include <ostrel/settings_follow/prefs.hpp>
#include <ostrel/shell/options/signature_page.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/app.hpp>

namespace ostrel::shell::options::signatures {
namespace {

// The member initialisers build the app, the store and the page in this order, and they are
// destroyed in reverse, so the app outlives what was made from it. The names and marks expected
// below are the German texts.
class SignatureCreate : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::main::register_texts();
        ASSERT_TRUE(ostrel_i18n::set_language("de"));
        page.update([](SignaturePage& p, SignaturePage::Ctx& ctx) {
            p.set_accounts({{"anna", "Anna Berg <anna@example.org>", "Anna Berg", "anna@example.org"}},
                           ctx);
        });
    }
    // The language is shared by the whole process, so it is set to a fixed one for tests that run
    // later.
    void TearDown() override { (void)ostrel_i18n::set_language("en"); }
    // The id is carried out of the callback by reference and returned right after, which relies on
    // update running the callback before it returns.
    std::optional<std::string> create(bool from_template) {
        std::optional<std::string> id;
        page.update([&](SignaturePage& p, SignaturePage::Ctx& ctx) {
            id = p.create_signature(from_template, ctx);
        });
        return id;
    }
    // Returns a copy, so a set taken once does not change with later edits on the page.
    AccountSignatures set() const { return page.read().account_signatures(); }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ui_kit::Handle<SettingsStore> store = app->make<SettingsStore>(
        SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings::from_locale_tag("de")));
    ui_kit::Handle<SignaturePage> page = SignaturePage::create(*app, store);
};

TEST_F(SignatureCreate, NewSignaturesTakeTheFirstFreeNameAndTheFirstIsTheDefault) {
    EXPECT_EQ(create(false), "signatur");
    EXPECT_EQ(page.read().selected(), "signatur");
    EXPECT_EQ(page.read().name(), "Signatur");
    // "Signatur" is taken, so the name counts on to "Signatur 2" and the id follows from it. The
    // default stays with the first one, as the marks below show.
    EXPECT_EQ(create(false), "signatur-2");
    EXPECT_EQ(page.read().name(), "Signatur 2");
    const AccountSignatures s = set();
    ASSERT_EQ(s.items.size(), 2U);
    EXPECT_EQ(s.items[1].name, "Signatur 2");
    EXPECT_EQ(s.items[1].html, "");
    EXPECT_EQ(signature_marks(s, "signatur"), "Neu");
    EXPECT_EQ(signature_marks(s, "signatur-2"), "");
}

// A template may be used twice under the same name; only the ids are kept apart.
TEST_F(SignatureCreate, TheTemplateKeepsItsNameAndHoldsTheGreetingAndTheDisplayName) {
    EXPECT_EQ(create(true), "standard");
    EXPECT_EQ(create(true), "standard-2");
    const AccountSignatures s = set();
    ASSERT_EQ(s.items.size(), 2U);
    EXPECT_EQ(s.items[0].name, "Standard");
    EXPECT_EQ(s.items[1].name, "Standard");
    EXPECT_NE(s.items[0].html.find("Viele Grüße"), std::string::npos);
    EXPECT_NE(s.items[0].html.find("Anna Berg"), std::string::npos);
}

TEST_F(SignatureCreate, DefaultsAndTheirMarksReachTheMailModule) {
    create(false);
    const std::string second = *create(false);
    page.update([&](SignaturePage& p, SignaturePage::Ctx& ctx) {
        p.set_default(DefaultSignature::New, second, ctx);
        p.set_default(DefaultSignature::Reply, second, ctx);
    });
    // One signature can hold both defaults, and its marks are then joined with the one for new
    // messages first. The first signature loses its mark, because a default names a single id.
    EXPECT_EQ(signature_marks(set(), second), "Neu · Antwort");
    EXPECT_EQ(signature_marks(set(), "signatur"), "");
    // The display settings are built from the store and not from the page, so this also shows that
    // the page wrote its change through.
    const auto display = settings_follow::mail_prefs({}, store.read().settings);
    ASSERT_TRUE(display.signatures->contains("anna"));
    EXPECT_EQ(display.signatures->at("anna").default_new, second);

    page.update([](SignaturePage& p, SignaturePage::Ctx& ctx) {
        // Passing no id clears the default, and no other signature moves up in its place.
        p.set_default(DefaultSignature::New, std::nullopt, ctx);
    });
    EXPECT_EQ(set().default_new, std::nullopt);
}

TEST(UniqueSignatureName, CountsOnFromTwoAndComparesExactly) {
    AccountSignatures s;
    EXPECT_EQ(unique_signature_name(s, "Signatur"), "Signatur");
    s.add("Signatur", "");
    s.add("Signatur 2", "");
    // Differs from "Signatur 3" in case alone, so it does not block that name and the search from
    // 2 ends at 3.
    s.add("signatur 3", "");
    EXPECT_EQ(unique_signature_name(s, "Signatur"), "Signatur 3");
    EXPECT_EQ(unique_signature_name(s, "SIGNATUR"), "SIGNATUR");
}

TEST_F(SignatureCreate, NothingWithoutAnAccount) {
    page.update([](SignaturePage& p, SignaturePage::Ctx& ctx) { p.set_accounts({}, ctx); });
    EXPECT_EQ(create(false), std::nullopt);
    // The store must not even gain an empty set for an account.
    EXPECT_TRUE(store.read().settings.signatures.empty());
}

} // namespace
} // namespace ostrel::shell::options::signatures
