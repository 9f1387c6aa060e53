// The signature page's state over an in-memory settings store: which account and signature it
// shows, renaming through the name field, and the deletion prompt's confirm handler.
#include <gtest/gtest.h>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel/shell/options/signature_page.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>

namespace ostrel::shell::options::signatures {
namespace {

using Page = ui_kit::Handle<SignaturePage>;

// The second account has no display name, and the fixture stores no signatures for it, so it
// serves as the empty case.
AccountList two_accounts() {
    return {{"anna", "Anna <anna@example.org>", "Anna", "anna@example.org"},
            {"team", "team@example.org", "", "team@example.org"}};
}

class SignaturePageTest : public ::testing::Test {
protected:
    // Fills the store with the ids "buero", "privat" and "kurz" for "anna". Adding "Büro" first
    // makes it the default for new messages, and "privat" is set as the reply default. The page
    // has no accounts yet, so each test decides when the list arrives.
    SignaturePageTest() {
        store.update([](SettingsStore& s, SettingsStore::Context& ctx) {
            AccountSignatures set;
            set.add("Büro", "<p>1</p>");
            set.add("Privat", "<p>2</p>");
            set.add("Kurz", "");
            set.default_reply = "privat";
            s.replace_account_signatures(ctx, "anna", set);
        });
        notes = ui_kit::observe(page, [this] { ++page_notifies; });
    }

    // Takes callables with auto parameters as well, which receive the page and its context, and
    // runs them inside one update.
    template <class F> void with(F f) {
        page.update([&](SignaturePage& p, SignaturePage::Ctx& ctx) { f(p, ctx); });
    }
    const SignaturePage& read() const { return page.read(); }
    // Uses at(), which throws when the account has no entry, so a test that calls it also relies
    // on the entry still being there.
    const AccountSignatures& anna() const { return store.read().settings.signatures.at("anna"); }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const Signature& s : anna().items)
            out.push_back(s.id);
        return out;
    }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ui_kit::Handle<SettingsStore> store = app->make<SettingsStore>(
        SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings::from_locale_tag("de")));
    Page page = SignaturePage::create(*app, store);
    int page_notifies = 0;
    // The observer's callback captures this and counts in page_notifies. Declared last, the
    // subscription is destroyed first, before the counter and the page.
    ui_kit::Subscription notes;
};

TEST_F(SignaturePageTest, SelectionFollowsAccountsAndStoredSignatures) {
    using Opt = std::optional<std::string>;
    // One row of a sequence: the action, then the account, signature and name that the page must
    // show after it. Every row starts from the state the row before it left, so the rows cannot be
    // reordered.
    struct Step {
        const char* what;
        std::function<void(SignaturePage&, SignaturePage::Ctx&)> act;
        Opt account, selected;
        std::string name;
    };
    // An unknown signature and an unknown account are treated differently. "Privat" is a name and
    // not the id "privat", so the selection falls back to the first signature, "buero". The
    // account "Anna" is not in the list either, but there the page simply stays on "team".
    const std::vector<Step> steps{
        {"nothing yet", [](auto&, auto&) {}, {}, {}, ""},
        {"the list arrives: first account, first signature",
         [](auto& p, auto& ctx) { p.set_accounts(two_accounts(), ctx); }, "anna", "buero", "Büro"},
        {"a listed signature", [](auto& p, auto& ctx) { p.select("kurz", ctx); }, "anna", "kurz",
         "Kurz"},
        {"ids compare byte for byte", [](auto& p, auto& ctx) { p.select("Privat", ctx); }, "anna",
         "buero", "Büro"},
        {"none asked: the first", [](auto& p, auto& ctx) { p.select(std::nullopt, ctx); }, "anna",
         "buero", "Büro"},
        {"an account without signatures",
         [](auto& p, auto& ctx) { p.set_account("team", ctx); },
         "team",
         {},
         ""},
        {"an account not listed changes nothing",
         [](auto& p, auto& ctx) { p.set_account("Anna", ctx); },
         "team",
         {},
         ""},
        {"the account shown stays in a new list",
         [](auto& p, auto& ctx) {
             auto list = two_accounts();
             std::swap(list[0], list[1]);
             p.set_accounts(list, ctx);
         },
         "team",
         {},
         ""},
        {"a list without it: its first account",
         [](auto& p, auto& ctx) { p.set_accounts({two_accounts()[0]}, ctx); }, "anna", "buero",
         "Büro"},
        {"no accounts left", [](auto& p, auto& ctx) { p.set_accounts({}, ctx); }, {}, {}, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        with(step.act);
        EXPECT_EQ(read().account(), step.account);
        EXPECT_EQ(read().selected(), step.selected);
        EXPECT_EQ(read().name(), step.name);
    }
}

TEST_F(SignaturePageTest, RenameTrimsWhatItStoresAndKeepsTheFieldAsTyped) {
    // What the name field does when the user types: its text, then the page's handler.
    auto type = [&](std::string text) {
        read().name_input().update(
            [&](ui_kit::widgets::TextInputState& s, auto& ctx) { s.set_text(text, ctx); });
        with([](auto& p, auto& ctx) { p.rename_from_input(ctx); });
    };
    // Starts as true, so that the false checked below can only come from the call.
    bool renamed = true;
    // Nothing to rename before an account is shown.
    with([&](auto& p, auto& ctx) { renamed = p.rename("Neu", ctx); });
    EXPECT_FALSE(renamed);

    with([&](auto& p, auto& ctx) {
        p.set_accounts(two_accounts(), ctx);
        p.select("privat", ctx);
    });
    EXPECT_EQ(read().name(), "Privat");
    type(" Büro ");
    // Two signatures are now named "Büro". That is allowed, because the id "privat" stays and is
    // what tells them apart.
    EXPECT_EQ(anna().items.at(1), (Signature{"privat", "Büro", "<p>2</p>"}));
    // The field keeps the typing; the store's notice does not strip it under the cursor.
    EXPECT_EQ(read().name(), " Büro ");
    // Selecting the signature that is already shown must not load its stored name again, or the
    // typed spaces would be lost.
    with([](auto& p, auto& ctx) { p.select(p.selected(), ctx); });
    EXPECT_EQ(read().name(), " Büro ");

    const Settings before = store.read().settings;
    // Each blank is tried both directly and through the field. The field may stay blank, while the
    // store keeps the last valid name, "Büro", and the selection does not move.
    for (std::string_view blank : {"", "   ", "\t\xC2\xA0\n"}) {
        with([&](auto& p, auto& ctx) { renamed = p.rename(blank, ctx); });
        EXPECT_FALSE(renamed);
        type(std::string(blank));
        EXPECT_EQ(read().name(), blank);
        EXPECT_EQ(store.read().settings, before);
    }
    EXPECT_EQ(read().selected(), "privat");

    // Removed elsewhere meanwhile: the store's notice moves the page to the first remaining one.
    store.update([](SettingsStore& s, SettingsStore::Context& ctx) {
        s.remove_signature(ctx, "anna", "privat");
    });
    EXPECT_EQ(read().selected(), "buero");
    EXPECT_EQ(read().name(), "Büro");
}

TEST_F(SignaturePageTest, ConfirmDeleteRemovesTheSignatureAndSelectsAgain) {
    with([](auto& p, auto& ctx) {
        p.set_accounts(two_accounts(), ctx);
        p.select("privat", ctx);
    });
    // The handler gets a weak handle to the page. It also returns true in the next test, where
    // nothing is deleted, so the result does not tell whether a signature was removed.
    EXPECT_TRUE(confirm_delete("privat", page.downgrade()));
    EXPECT_EQ(ids(), (std::vector<std::string>{"buero", "kurz"}));
    // It was the reply default: that default is cleared, no other takes its place.
    EXPECT_EQ(anna().default_reply, std::nullopt);
    // This default comes from the first add in the fixture and names another signature, so the
    // deletion leaves it alone.
    EXPECT_EQ(anna().default_new, "buero");
    EXPECT_EQ(read().selected(), "buero");
    EXPECT_EQ(read().name(), "Büro");

    // Another signature than the shown one: the selection stays.
    with([](auto& p, auto& ctx) { p.select("kurz", ctx); });
    EXPECT_TRUE(confirm_delete("buero", page.downgrade()));
    EXPECT_EQ(ids(), std::vector<std::string>{"kurz"});
    EXPECT_EQ(read().selected(), "kurz");
    // "buero" was the default for new messages; the remaining "kurz" does not inherit that role.
    EXPECT_EQ(anna().default_new, std::nullopt);

    EXPECT_TRUE(confirm_delete("kurz", page.downgrade()));
    // The account's entry stays in the store with an empty list; if it were removed, at() in
    // anna() would throw here.
    EXPECT_TRUE(anna().items.empty());
    EXPECT_EQ(read().selected(), std::nullopt);
    EXPECT_EQ(read().name(), "");
}

TEST_F(SignaturePageTest, DeletingWithoutAnAccountOrPageChangesNothing) {
    const Settings before = store.read().settings;
    // No account shown yet.
    EXPECT_TRUE(confirm_delete("buero", page.downgrade()));
    EXPECT_EQ(store.read().settings, before);

    ui_kit::Weak<SignaturePage> gone;
    {
        // A second page over the same store lives just for this block. When its handle goes, the
        // weak one has no page left to act on, although the signature exists.
        Page other = SignaturePage::create(*app, store);
        other.update(
            [](SignaturePage& p, SignaturePage::Ctx& ctx) { p.set_accounts(two_accounts(), ctx); });
        gone = other.downgrade();
    }
    EXPECT_TRUE(confirm_delete("buero", gone));
    EXPECT_EQ(store.read().settings, before);
}

TEST_F(SignaturePageTest, OnlyADifferentAccountListReachesThePage) {
    OptionsState state;
    state.signature_page = page;
    set_account(state, two_accounts());
    // Queued work has to run before the notifications are counted.
    app->manual().run_until_idle();
    EXPECT_EQ(read().accounts(), two_accounts());
    EXPECT_EQ(read().account(), "anna");
    // How many notifications the first list causes is left open; the checks below compare with
    // this number instead of a fixed one.
    const int after_first = page_notifies;
    EXPECT_GT(after_first, 0);

    // This is a new list with equal contents, so the comparison goes by value and the page must
    // not be notified again.
    set_account(state, two_accounts());
    app->manual().run_until_idle();
    EXPECT_EQ(page_notifies, after_first);

    auto relabelled = two_accounts();
    // The ids stay the same and one label changes, which is enough to make the list a different
    // one.
    relabelled[1].label = "Team <team@example.org>";
    set_account(state, relabelled);
    app->manual().run_until_idle();
    EXPECT_EQ(state.accounts, relabelled);
    EXPECT_EQ(read().accounts(), relabelled);
    EXPECT_GT(page_notifies, after_first);

    // Without a page only the list is kept.
    OptionsState bare;
    set_account(bare, two_accounts());
    EXPECT_EQ(bare.accounts, two_accounts());
}

} // namespace
} // namespace ostrel::shell::options::signatures
