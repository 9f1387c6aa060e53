// The mail host's sign-in on the virtual clock, with its real worker threads against an
// in-process discovery service and identity provider: the browser is a recording opener, and
// the test plays the browser's redirect with an HTTP GET to the loopback listener.
#include "../log_env.hpp"
#include "event_loop.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <arpa/inet.h>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <ostrel/browser_source/mail_host.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel_core/mailto.hpp>
#include <ostrel_jmap/client/oidc.hpp>
#include <ostrel_jmap/client/sign_in_records.hpp>
#include <ostrel_jmap/client/vault.hpp>
#include <span>
#include <sys/socket.h>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <unistd.h>

namespace ostrel::browser_source {
namespace {

namespace http = ostrel_jmap::http;
namespace client = ostrel_jmap::client;
namespace kit = ui_kit::widgets;
namespace si = ostrel::sign_in;
using Kind = client::AuthError::Kind;

// The discovery answers, the ID token's claims and the panel's texts repeat these values, so a
// change here must be made there too. The code and the tokens share the piece "5ecret", which
// expect_no_secret_logged searches for.
const std::string kAddress = "anna@full.example";
const std::string kIssuer = "https://idp.example";
const std::string kCode = "code-5ecret-from-the-provider";
const std::string kConfirm = "Sign in as anna@full.example at https://idp.example";
const std::string kFailed = "The sign-in failed. Please try again.";
const std::string kTimeout = "The sign-in was not completed in time.";
const std::string kAgain = "Please sign in again.";

std::string base64url(std::string_view text) {
    return client::base64url(std::as_bytes(std::span(text.data(), text.size())));
}

// The discovery service and the identity provider behind one transport. A request to a held
// path waits until the test lets it through.
class Cloud final : public http::Transport {
public:
    using Result = std::expected<http::HttpAnswer, http::TransportErrorKind>;

    // Runs on the sign-in's worker threads while the test thread changes the settings, so the
    // whole answer is built under the lock. The URL is matched from the exact addresses to the
    // general ones: the 404 for any other discovery domain must come after the two domains with an
    // answer of their own.
    Result send(const http::HttpRequest& r) override {
        std::unique_lock lock(mutex_);
        urls_.push_back(r.url);
        if (held_ && r.url.ends_with(*held_)) {
            // The counter is never lowered, so waiting() tells how many requests have been held so
            // far, not how many are held now. Waiting gives up the lock, which lets release() in;
            // after 20 seconds the request goes on by itself, so a failed test does not block its
            // worker for good.
            ++waiting_;
            changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !held_; });
        }
        const std::string disco = "https://disco.example/v1/domain/";
        if (r.url == disco + "full.example")
            return answer(R"({"issuer":"https://idp.example","client_id":"velk",
                "jmap":"https://jmap.example","portal_sicherheit":"https://portal.example/sicherheit",
                "testmode":{"aktiv":true,"hinweis":"Probebetrieb"}})");
        // A transport error and not an HTTP status: the host words this case differently from an
        // unknown domain, which gets a 404.
        if (r.url == disco + "down.example")
            return std::unexpected(http::TransportErrorKind::unreachable());
        if (r.url.starts_with(disco))
            return http::HttpAnswer{"", {}, 404};
        if (r.url == kIssuer + "/.well-known/openid-configuration")
            return answer(R"({"issuer":"https://idp.example",
                "authorization_endpoint":"https://idp.example/auth",
                "token_endpoint":"https://idp.example/token",
                "revocation_endpoint":"https://idp.example/revoke"})");
        if (r.url == kIssuer + "/token") {
            // Counted so that a test can prove that no code exchange took place. The answer does
            // not depend on the request's body.
            ++token_posts_;
            return answer(token_answer());
        }
        if (r.url == kIssuer + "/revoke") {
            // The body is kept whole, since the sign-out test compares the complete form text,
            // including the token that was revoked.
            revoked_.push_back(r.body);
            return http::HttpAnswer{"", {}, 200};
        }
        return http::HttpAnswer{"", {}, 404};
    }
    bool supports_streaming() const override { return false; }
    std::expected<http::StreamAnswer, http::TransportErrorKind>
    open_stream(std::string_view, std::optional<std::string_view>,
                std::chrono::milliseconds) override {
        return std::unexpected(http::TransportErrorKind::other("no streams here"));
    }

    // The nonce the ID token of the next code exchange carries.
    void set_nonce(std::string nonce) {
        std::lock_guard lock(mutex_);
        nonce_ = std::move(nonce);
    }
    void give_refresh_token(bool give) {
        std::lock_guard lock(mutex_);
        refresh_ = give;
    }
    void hold(std::string path) {
        std::lock_guard lock(mutex_);
        held_ = std::move(path);
    }
    void release() {
        // The path is cleared under the lock before the notification, so a woken request finds its
        // condition met and goes on.
        std::lock_guard lock(mutex_);
        held_.reset();
        changed_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    int token_posts() {
        std::lock_guard lock(mutex_);
        return token_posts_;
    }
    std::vector<std::string> revoked() {
        std::lock_guard lock(mutex_);
        return revoked_;
    }

private:
    static Result answer(std::string body) { return http::HttpAnswer{std::move(body), {}, 200}; }
    // Called by send() with the mutex already held, so it must not lock it again. The nonce and
    // the refresh token follow the latest set_nonce() and give_refresh_token(), which therefore
    // have to be called before the browser's redirect starts the exchange.
    std::string token_answer() const {
        // The issuer, the audience "velk" and the nonce match the sign-in under way, and the
        // expiry lies far in the future, so the tests do not depend on the day they run.
        const nlohmann::json claims = {{"iss", kIssuer},    {"aud", "velk"},
                                       {"nonce", nonce_},   {"exp", 4'000'000'000},
                                       {"email", kAddress}, {"name", "Anna Beispiel"}};
        nlohmann::json body = {{"access_token", "access-5ecret-1"},
                               {"token_type", "Bearer"},
                               {"expires_in", 300},
                               {"id_token", base64url(R"({"alg":"none"})") + "." +
                                                base64url(claims.dump()) + ".c2ln"}};
        if (refresh_)
            body["refresh_token"] = "refresh-5ecret-1";
        return body.dump();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> held_;
    int waiting_ = 0;
    int token_posts_ = 0;
    std::string nonce_;
    bool refresh_ = true;
    std::vector<std::string> urls_;
    std::vector<std::string> revoked_;
};

// A vault in memory with a single slot: the name passed in is ignored, so whatever is set last is
// what any get returns. The mutex is needed because worker threads, such as the one that signs
// out, use it while the test reads it.
class LockedVault final : public client::Vault {
public:
    std::expected<std::optional<std::string>, client::AuthError> get(std::string_view) override {
        std::lock_guard lock(mutex_);
        return text_;
    }
    std::expected<void, client::AuthError> set(std::string_view, std::string_view text) override {
        std::lock_guard lock(mutex_);
        text_ = std::string(text);
        return {};
    }
    std::expected<void, client::AuthError> remove(std::string_view) override {
        std::lock_guard lock(mutex_);
        text_.reset();
        return {};
    }
    // Takes no lock itself because get() does. An empty slot and a text that does not parse as a
    // record both come back as nullopt.
    std::optional<client::SavedSignIn> saved() {
        auto text = get("konto");
        if (!*text)
            return std::nullopt;
        auto record = client::json::from_text<client::SavedSignIn>(**text);
        return record ? std::optional(*record) : std::nullopt;
    }

private:
    std::mutex mutex_;
    std::optional<std::string> text_;
};

// The values of the authorization link's query.
std::map<std::string, std::string> query_of(const std::string& url) {
    std::map<std::string, std::string> out;
    std::string_view rest = std::string_view(url).substr(url.find('?') + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        out[std::string(pair.substr(0, eq))] =
            ostrel_core::mailto::percent_decode(pair.substr(eq + 1));
        // Without a further '&' the pair was the last one, and the empty rest ends the loop.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return out;
}

// What the browser does after the provider: one GET of the redirect URI; the page it got.
std::string browser_redirect(const std::string& redirect_uri, const std::string& query) {
    const std::string prefix = "http://127.0.0.1:";
    EXPECT_TRUE(redirect_uri.starts_with(prefix)) << redirect_uri;
    const int port = std::stoi(redirect_uri.substr(prefix.size()));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A listener that accepts but never answers makes recv fail after ten seconds, which ends the
    // read loop instead of hanging the test.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string page;
    // When nothing listens on the port any more, connect fails and the page stays empty. The
    // sign-out test relies on this result.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        // "Connection: close" asks the listener to close after its answer, and that close is what
        // ends the read loop. MSG_NOSIGNAL turns writing to a closed connection into an error;
        // otherwise SIGPIPE could end the whole test program.
        const std::string request = "GET /callback?" + query +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            page.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return page;
}

// The limit is long enough that a browser sign-in does not run out during a normal test; the
// timeout case sets a short one.
struct Options {
    bool saved_sign_in = false;
    std::chrono::milliseconds limit = std::chrono::seconds(60);
};

// Holds the host together with everything it talks to: cloud, vault, engine, opener and window. A
// test calls start(), drives the panel through press() and the reach_ helpers, and uses wait_for()
// wherever a worker thread has to answer first.
class MailHostTest : public ostrel_test::LogDirTest {
protected:
    // May be called again after stop(), which the table of failed sign-ins does. The environment
    // is emptied of the other settings first, so that the machine's own values cannot bypass the
    // discovery service.
    void start(Options options = {}) {
        for (const char* name : {"OSTREL_OIDC_ISSUER", "OSTREL_OIDC_CLIENT", "OSTREL_JMAP_SESSION",
                                 "OSTREL_API", "OSTREL_MEETINGS", "OSTREL_OIDC_SCOPES"})
            env.set(name, std::nullopt);
        env.set("OSTREL_DISCOVERY", "https://disco.example");
        // Must be in the vault before the host is created, because the tests expect signed_in() to
        // be true right after start().
        if (options.saved_sign_in)
            (void)vault->set("konto", client::SavedSignIn{kIssuer, "velk", "https://jmap.example",
                                                          kAddress, "refresh-5ecret-saved"}
                                          .to_json_text());
        shared = ostrel_jmap::sign_in::SignInShared::create(cloud, vault, "konto");
        host.emplace(
            MailHost::create({.shared = shared,
                              .engine = engine,
                              .opener = opener,
                              .focus_mail = [this](const kit::WindowHandle&) { ++focused; },
                              .sign_in_limit = options.limit},
                             window, ui_kit::App::current()));
        // Recorded in the order they arrive; the tests compare this list as a whole, so order and
        // repeats count.
        events_subscription = ui_kit::subscribe<si::SignInEvent>(
            *host, [this](const si::SignInEvent& e) { events.push_back(e); });
    }
    // The host goes; a browser sign-in still waiting ends now instead of at its limit.
    void stop() {
        // The order matters. A held request is let go first, so that no worker stays blocked.
        // Cancel is pressed only with a link pending, since it has no effect before that. The
        // subscription ends before the host, so nothing is recorded while the host goes. The
        // vault, the focus counter and the cloud's counters are not reset.
        cloud->release();
        if (host && host->read().pending_link())
            press(si::PanelCancel{});
        events_subscription.reset();
        host.reset();
        fixtures::settle();
        events.clear();
        opener->urls.clear();
    }
    void TearDown() override {
        // Also runs when the test has called stop() itself; with the host gone, the second call
        // finds nothing to cancel.
        stop();
        if (window.is_open())
            window.window()->close();
        fixtures::settle();
    }

    // Each try runs the event loop first, because what a worker thread sends back reaches the host
    // only when the main thread takes in its events. A plain wait on the condition would never see
    // it.
    bool wait_for(const std::function<bool()>& done) {
        return test_support::eventually([&] {
            fixtures::settle();
            return done();
        });
    }
    const si::SignInPanel& panel() { return host->read().panel().read(); }
    const si::SignInStep& step() { return panel().step(); }
    // Does not settle, unlike press() and type_and_continue(), so a test can look at the panel's
    // state before the events are processed.
    void on_panel(const std::function<void(si::SignInPanel&, si::SignInPanel::Ctx&)>& fn) {
        host->read().panel().update(fn);
    }
    void press(si::SignInPanelEvent event) {
        on_panel([&](si::SignInPanel& p, si::SignInPanel::Ctx& ctx) { p.press(event, ctx); });
        fixtures::settle();
    }
    void on_host(const std::function<void(MailHost&, MailHost::Ctx&)>& fn) {
        host->update(fn);
        fixtures::settle();
    }
    void type_and_continue(const std::string& address) {
        on_panel([&](si::SignInPanel& p, si::SignInPanel::Ctx& ctx) {
            p.fill_address(address, ctx);
            p.press_continue(ctx);
        });
        fixtures::settle();
    }
    // A failed ASSERT leaves only this function, not the test that called it, so the caller
    // carries on with its own checks.
    void reach_confirm() {
        type_and_continue(kAddress);
        ASSERT_TRUE(wait_for([&] {
            return step() == si::SignInStep(si::ConfirmStep{kConfirm, {}});
        }));
    }
    // Confirm, the browser button, and the link opened in the browser.
    std::string reach_browser() {
        // The opener collects links over the whole test, so a second sign-in is recognised by the
        // list growing, for example from one link to two, and not by it being non-empty.
        const std::size_t opened = opener->urls.size();
        reach_confirm();
        press(si::PanelOpenBrowser{});
        EXPECT_EQ(step(), si::SignInStep(si::WaitingStep{}));
        EXPECT_TRUE(wait_for([&] { return opener->urls.size() > opened; }));
        // The expectation above does not stop the function, so an empty list still has to be
        // handled.
        const std::string url = opener->urls.empty() ? std::string() : opener->urls.back();
        // Has to happen before the redirect: the ID token must carry the nonce from this very
        // link, and the exchange starts as soon as the redirect arrives.
        cloud->set_nonce(query_of(url)["nonce"]);
        return url;
    }
    // The state from the link goes back with the outcome, as a provider would send it. For a
    // denial the query is "error=access_denied&state=" followed by that state.
    std::string redirect(const std::string& url, const std::string& outcome) {
        auto query = query_of(url);
        return browser_redirect(query["redirect_uri"], outcome + "&state=" + query["state"]);
    }
    // The note is part of the step compared, so nullopt demands that no note is shown.
    bool confirm_with(std::optional<std::string> note) {
        return wait_for([&] { return step() == si::SignInStep(si::ConfirmStep{kConfirm, note}); });
    }
    // Reads the whole log, so failures from earlier sign-ins of the same test are included;
    // compare with a count taken beforehand.
    std::vector<std::string> failures() {
        std::vector<std::string> out;
        for (const auto& line : lines())
            if (line.find("Anmeldung gescheitert") != std::string::npos)
                out.push_back(line);
        return out;
    }
    // Nothing of the sign-in's secrets, and not the address, in any line of the log.
    void expect_no_secret_logged(const std::string& url) {
        // The link must carry both a state and a nonce. A missing one would become an empty
        // string, which is found in any line and makes the check fail.
        auto query = query_of(url);
        for (const auto& line : lines()) {
            for (const std::string& secret :
                 {std::string("5ecret"), kAddress, query["state"], query["nonce"]})
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        auto& list = window.window()->root().notifications();
        for (auto id : list.ids())
            out.push_back(list.find(id)->text);
        return out;
    }

    kit::WindowHandle window = kit::open_window({"velkMail", 800, 600});
    std::shared_ptr<Cloud> cloud = std::make_shared<Cloud>();
    std::shared_ptr<LockedVault> vault = std::make_shared<LockedVault>();
    std::shared_ptr<client::Handle> engine = std::make_shared<client::Handle>();
    std::shared_ptr<shell::RecordingOpener> opener = std::make_shared<shell::RecordingOpener>();
    std::shared_ptr<ostrel_jmap::sign_in::SignInShared> shared;
    std::optional<ui_kit::Handle<MailHost>> host;
    // Its callback writes to events, which is declared later and so destroyed earlier. TearDown
    // therefore ends the subscription before the members go.
    ui_kit::Subscription events_subscription;
    std::vector<si::SignInEvent> events;
    int focused = 0;
};

TEST_F(MailHostTest, AnAddressThatResolvesToNothingReturnsToTheFieldWithItsProblem) {
    start();
    struct Case {
        std::string address;
        std::string problem;
    };
    // Three ways to fail: text that is no address, a domain answered with 404, and a service that
    // cannot be reached.
    const Case cases[] = {
        {"", "This is not a complete e-mail address."},
        {"anna@nowhere.example", "No mailbox is known for this address."},
        {"anna@down.example",
         "The sign-in service cannot be reached. Please check your internet connection and try "
         "again. If the problem persists, contact your administrator."},
    };
    for (const Case& c : cases) {
        // Looked at before the events are taken in, among them the lookup's answer.
        on_panel([&](si::SignInPanel& p, si::SignInPanel::Ctx& ctx) {
            p.fill_address(c.address, ctx);
            p.press_continue(ctx);
        });
        // Even the empty address shows the looking step first; its problem arrives later as an
        // event, like the others.
        EXPECT_EQ(step(), si::SignInStep(si::LookingStep{})) << c.address;
        EXPECT_TRUE(wait_for([&] { return step() == si::SignInStep(si::AddressStep{c.problem}); }))
            << c.address;
        EXPECT_EQ(host->read().endpoints(), std::nullopt);
    }
    // After the errors the right address still finds its account.
    reach_confirm();
    EXPECT_EQ(host->read().endpoints()->session_url, "https://jmap.example");
    // A failed lookup is the panel's business alone: no failure line in the log, no event and no
    // browser.
    EXPECT_TRUE(failures().empty());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(opener->urls.empty());
}

TEST_F(MailHostTest, BackForgetsTheAccountFoundAndOpenBrowserThenDoesNothing) {
    start();
    reach_confirm();
    press(si::PanelBack{});
    EXPECT_EQ(step(), si::SignInStep(si::AddressStep{}));
    EXPECT_EQ(host->read().endpoints(), std::nullopt);
    // Had the account been kept, this press would start a sign-in for it and open a link.
    press(si::PanelOpenBrowser{});
    EXPECT_EQ(step(), si::SignInStep(si::AddressStep{}));
    EXPECT_TRUE(opener->urls.empty());
}

TEST_F(MailHostTest, CancelAndCopyLinkDoNothingBeforeTheLinkArrivesAndThenAct) {
    start();
    reach_confirm();
    // A known text, so that an early Copy link that did write something would be noticed.
    QGuiApplication::clipboard()->setText("before");
    // The provider's configuration is fetched between the button and the link, so holding it keeps
    // the sign-in in the state where it waits without a link.
    cloud->hold("/.well-known/openid-configuration");
    press(si::PanelOpenBrowser{});
    // Makes sure the worker has reached the held request; without this the two presses might come
    // before the sign-in has really begun.
    ASSERT_TRUE(wait_for([&] { return cloud->waiting() == 1; }));
    press(si::PanelCancel{});
    press(si::PanelCopyLink{});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(step(), si::SignInStep(si::WaitingStep{}));

    // The early Cancel was not remembered: the sign-in waits for the browser as usual.
    cloud->release();
    ASSERT_TRUE(wait_for([&] { return opener->urls.size() == 1; }));
    const std::string url = opener->urls[0];
    // The address comes from the configuration's authorization_endpoint, which shows that the
    // released answer was used.
    EXPECT_TRUE(url.starts_with("https://idp.example/auth?"));
    EXPECT_EQ(host->read().pending_link(), url);
    press(si::PanelCopyLink{});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), url);
    EXPECT_EQ(notices(), std::vector<std::string>{"Link copied"});

    // A Cancel now ends the wait: back to the account found, without a note or a log line.
    press(si::PanelCancel{});
    EXPECT_TRUE(confirm_with(std::nullopt));
    EXPECT_EQ(host->read().pending_link(), std::nullopt);
    EXPECT_TRUE(failures().empty());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(host->read().signed_in());
}

TEST_F(MailHostTest, AFailedBrowserSignInShowsItsNoteLogsItsKindAndSavesNothing) {
    struct Case {
        const char* name;
        std::chrono::milliseconds limit;
        std::optional<std::string> redirect; // none: the browser never comes back
        bool refresh_token;
        std::string note;
        std::string logged;
        std::string page; // a text of the page the browser shows
    };
    // The last case separates the page from the result: the browser is told "Signed in", yet the
    // host reports a failure because the token answer has no refresh token. The timeout case plays
    // no redirect, so its page text is not looked at.
    const Case cases[] = {
        {"timeout", std::chrono::milliseconds(300), std::nullopt, true, kTimeout,
         "Anmeldung gescheitert: TimedOut", ""},
        {"denied", std::chrono::seconds(60), "error=access_denied", true, kFailed,
         "Anmeldung gescheitert: Rejected { code: \"access_denied\" }", "Sign-in cancelled"},
        {"no refresh token", std::chrono::seconds(60), "code=" + kCode, false, kFailed,
         "Anmeldung gescheitert: Malformed", "Signed in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log goes on from case to case, so each case checks that exactly one line was added
        // and looks at the last one.
        const std::size_t logged_before = failures().size();
        start({.limit = c.limit});
        cloud->give_refresh_token(c.refresh_token);
        const std::string url = reach_browser();
        if (c.redirect) {
            const std::string page = redirect(url, *c.redirect);
            EXPECT_NE(page.find(c.page), std::string::npos) << page;
        }
        EXPECT_TRUE(confirm_with(c.note));
        const auto logged = failures();
        ASSERT_EQ(logged.size(), logged_before + 1);
        EXPECT_TRUE(logged.back().ends_with(c.logged)) << logged.back();
        EXPECT_TRUE(logged.back().starts_with("ERROR")) << logged.back();
        expect_no_secret_logged(url);
        // A failed sign-in must leave no trace besides its note and log line: nothing saved, no
        // event, no focus change and no sync asked of the engine.
        EXPECT_EQ(vault->saved(), std::nullopt);
        EXPECT_FALSE(host->read().signed_in());
        EXPECT_EQ(host->read().pending_link(), std::nullopt);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(focused, 0);
        EXPECT_FALSE(engine->take_sync_requested());
        // Ends this case's host so that the next start() can create one with its own limit.
        stop();
    }
}

TEST_F(MailHostTest, TwoLinksInARowKeepTheSecond) {
    start();
    reach_confirm();
    // The panel waits for a browser sign-in whose thread the test plays.
    on_panel(
        [](si::SignInPanel& p, si::SignInPanel::Ctx& ctx) { p.set_step(si::WaitingStep{}, ctx); });
    // Each link comes with its own cancel flag. No thread stands behind these two, so the flags
    // themselves show which sign-in a Cancel reaches.
    auto first = std::make_shared<std::atomic<bool>>(false);
    auto second = std::make_shared<std::atomic<bool>>(false);
    on_host([&](MailHost& m, MailHost::Ctx& ctx) {
        m.apply_sign_in_message(si::AuthorizationUrl{"https://idp.example/auth?one", first}, window,
                                ctx);
        m.apply_sign_in_message(si::AuthorizationUrl{"https://idp.example/auth?two", second},
                                window, ctx);
    });
    // Both links are opened in the browser, but the second replaces the first as the pending one,
    // and Cancel must set the second flag only.
    EXPECT_EQ(opener->urls, (std::vector<std::string>{"https://idp.example/auth?one",
                                                      "https://idp.example/auth?two"}));
    EXPECT_EQ(host->read().pending_link(), "https://idp.example/auth?two");
    press(si::PanelCancel{});
    EXPECT_FALSE(first->load());
    EXPECT_TRUE(second->load());
}

TEST_F(MailHostTest, ASignInEmitsItsEventsInOrderAndASecondOfTheSameUserKeepsTheTokens) {
    start();
    const std::string url = reach_browser();
    const std::string page = redirect(url, "code=" + kCode);
    EXPECT_NE(page.find("Signed in"), std::string::npos);
    // Five events come from the sign-in and two from the portal refresh after it; fewer would mean
    // comparing the list too early.
    ASSERT_TRUE(wait_for([&] { return events.size() >= 7; }));

    const ostrel_jmap::portal::TestMode test_mode{true, "Probebetrieb", std::nullopt};
    const std::string portal = "https://portal.example/sicherheit";
    // Test mode and portal appear twice with equal values, because the refresh reports them again
    // even when nothing has changed. The first flag of SignedIn is false here and true when the
    // same user signs in again.
    const std::vector<si::SignInEvent> signed_in = {
        si::UserDetails{std::nullopt, kAddress},
        si::Account{kAddress},
        si::TestModeChanged{test_mode},
        si::PortalChanged{portal},
        si::SignedIn{false, true},
        // The portal refresh that follows a sign-in.
        si::TestModeChanged{test_mode},
        si::PortalChanged{portal},
    };
    EXPECT_EQ(events, signed_in);
    EXPECT_TRUE(host->read().signed_in());
    EXPECT_FALSE(host->read().awaiting_sign_in());
    EXPECT_EQ(host->read().pending_link(), std::nullopt);
    EXPECT_EQ(panel().problem(), std::nullopt);
    // Success does not move the panel on; it keeps the step it was waiting in.
    EXPECT_EQ(step(), si::SignInStep(si::WaitingStep{}));
    EXPECT_TRUE(engine->take_sync_requested());
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(vault->saved(), (client::SavedSignIn{kIssuer, "velk", "https://jmap.example",
                                                   kAddress, "refresh-5ecret-1"}));
    EXPECT_TRUE(failures().empty());
    expect_no_secret_logged(url);

    // The session expires; the same user signs in again and the engine keeps its token source.
    on_host([&](MailHost& m, MailHost::Ctx& ctx) {
        m.on_link_state(ostrel_jmap::sync::link_state::SignInRequired{}, window, ctx);
    });
    EXPECT_EQ(panel().problem(), kAgain);
    // The host looks up the known address by itself, so the account to confirm appears without
    // anything being typed.
    ASSERT_TRUE(confirm_with(std::nullopt));
    // Drops the first sign-in's events and the request to sign in again, so that the new SignedIn
    // is the fifth event, at index 4. The portal refresh may already have added more behind it,
    // hence the wait for at least five.
    events.clear();
    const std::string again = reach_browser();
    (void)redirect(again, "code=" + kCode);
    ASSERT_TRUE(wait_for([&] { return events.size() >= 5; }));
    EXPECT_EQ(events[4], si::SignInEvent(si::SignedIn{true, true}));
    EXPECT_EQ(panel().problem(), std::nullopt);
    EXPECT_TRUE(host->read().signed_in());
    EXPECT_EQ(focused, 2);
}

TEST_F(MailHostTest, SignOutResetsTheEngineWithdrawsEverythingAndKeepsTheAddress) {
    start({.saved_sign_in = true});
    EXPECT_TRUE(host->read().signed_in());
    // With a saved sign-in the portal information is looked up at once.
    ASSERT_TRUE(wait_for([&] { return events.size() == 2; }));
    events.clear();

    // The events are compared without settling in between, so they must have been sent by the time
    // the action returns. The empty values withdraw what was shown before, and SignedOut comes
    // last.
    sign_out_action(host->downgrade())(window);
    const std::vector<si::SignInEvent> signed_out = {
        si::TestModeChanged{}, si::PortalChanged{}, si::UserDetails{},
        si::Account{},         si::SignedOut{},
    };
    EXPECT_EQ(events, signed_out);
    EXPECT_FALSE(host->read().signed_in());
    EXPECT_TRUE(engine->take_reset_requested());
    EXPECT_EQ(step(), si::SignInStep(si::AddressStep{}));
    // Kept so that the user need not type it again.
    EXPECT_EQ(panel().address(), kAddress);
    // The sign-out thread deletes the saved sign-in and revokes its token.
    EXPECT_TRUE(wait_for([&] { return !cloud->revoked().empty(); }));
    // Checked without another wait, so the saved sign-in has to be deleted before the revocation
    // request goes out.
    EXPECT_EQ(vault->saved(), std::nullopt);
    EXPECT_EQ(shared->address(), std::nullopt);
    EXPECT_EQ(cloud->revoked()[0],
              "token=refresh-5ecret-saved&token_type_hint=refresh_token&client_id=velk");

    // A portal round or a lookup that was under way brings nothing back.
    const auto endpoints = ostrel_jmap::sign_in::resolve_endpoints(*shared, kAddress);
    ASSERT_TRUE(endpoints.has_value());
    on_host([&](MailHost& m, MailHost::Ctx& ctx) {
        m.apply_sign_in_message(si::PortalRefreshed{{endpoints->test_mode, endpoints->portal}},
                                window, ctx);
        m.apply_sign_in_message(si::Resolved{*endpoints}, window, ctx);
    });
    EXPECT_EQ(events, signed_out);
    EXPECT_EQ(step(), si::SignInStep(si::AddressStep{}));
    EXPECT_EQ(host->read().endpoints(), std::nullopt);
}

TEST_F(MailHostTest, SignOutWhileTheBrowserWaitsEndsThatSignIn) {
    start({.saved_sign_in = true});
    // Brings a signed-in host back to the account to confirm, so that a browser sign-in can start
    // while the saved one still exists.
    on_host([&](MailHost& m, MailHost::Ctx& ctx) { m.request_sign_in_again(window, ctx); });
    ASSERT_TRUE(confirm_with(std::nullopt));
    const std::string url = reach_browser();
    sign_out_action(host->downgrade())(window);
    EXPECT_EQ(host->read().pending_link(), std::nullopt);
    // The listener has stopped: the browser's late redirect gets no page and signs nobody in.
    EXPECT_EQ(redirect(url, "code=" + kCode), "");
    fixtures::settle();
    EXPECT_EQ(step(), si::SignInStep(si::AddressStep{}));
    EXPECT_FALSE(host->read().signed_in());
    // No code was exchanged, so the late redirect did not get as far as the provider.
    EXPECT_EQ(cloud->token_posts(), 0);
}

TEST_F(MailHostTest, TheConnectionStateHookAsksForASignInAndSeesTheSessionResume) {
    start({.saved_sign_in = true});
    // The portal lookup after the start sends two events; they are awaited and cleared so that the
    // lists below hold just what the hook causes.
    ASSERT_TRUE(wait_for([&] { return events.size() == 2; }));
    events.clear();
    namespace ls = ostrel_jmap::sync::link_state;
    const auto hook = [&](ostrel_jmap::sync::LinkState state) {
        on_host([&](MailHost& m, MailHost::Ctx& ctx) { m.on_link_state(state, window, ctx); });
    };

    // Signed in, the states in between change nothing.
    hook(ls::Connected{});
    hook(ls::Connecting{});
    EXPECT_TRUE(events.empty());

    // The host starts a lookup for the address it knows, so the panel goes from looking to
    // confirming while it already shows the request to sign in again.
    hook(ls::SignInRequired{});
    EXPECT_EQ(events, std::vector<si::SignInEvent>{si::SignInRequired{}});
    EXPECT_FALSE(host->read().signed_in());
    EXPECT_TRUE(host->read().awaiting_sign_in());
    EXPECT_EQ(panel().problem(), kAgain);
    EXPECT_EQ(panel().address(), kAddress);
    EXPECT_EQ(step(), si::SignInStep(si::LookingStep{}));
    EXPECT_TRUE(confirm_with(std::nullopt));
    // Asked again while already waiting for a sign-in: nothing more happens.
    hook(ls::SignInRequired{});
    EXPECT_EQ(events.size(), 1u);

    // Neither connecting nor syncing counts as resumed; a connected engine does.
    hook(ls::Connecting{});
    hook(ls::Syncing{});
    EXPECT_EQ(events.size(), 1u);
    // The second flag of SignedIn is false here and true after a browser sign-in: the session came
    // back through the engine, without the user.
    hook(ls::Connected{});
    EXPECT_EQ(events,
              (std::vector<si::SignInEvent>{si::SignInRequired{}, si::SignedIn{true, false}}));
    EXPECT_TRUE(host->read().signed_in());
    EXPECT_FALSE(host->read().awaiting_sign_in());
    EXPECT_EQ(panel().problem(), std::nullopt);
}

TEST_F(MailHostTest, WhileTheBrowserWaitsAConnectedEngineIsNoResumedSession) {
    start({.saved_sign_in = true});
    ASSERT_TRUE(wait_for([&] { return events.size() == 2; }));
    on_host([&](MailHost& m, MailHost::Ctx& ctx) {
        m.on_link_state(ostrel_jmap::sync::link_state::SignInRequired{}, window, ctx);
    });
    // The browser sign-in started next stays open for the rest of the test, since its redirect is
    // never played; stop() cancels it through the pending link.
    ASSERT_TRUE(confirm_with(std::nullopt));
    (void)reach_browser();
    on_host([&](MailHost& m, MailHost::Ctx& ctx) {
        m.on_link_state(ostrel_jmap::sync::link_state::Offline{}, window, ctx);
    });
    EXPECT_FALSE(host->read().signed_in());
    EXPECT_TRUE(host->read().awaiting_sign_in());
}

TEST_F(MailHostTest, TheLinkStatusClickShowsThePanelOnceAndAlwaysSaysSo) {
    start({.saved_sign_in = true});
    ASSERT_TRUE(wait_for([&] { return events.size() == 2; }));
    events.clear();
    on_host([&](MailHost& m, MailHost::Ctx& ctx) { m.sign_in_again(window, ctx); });
    EXPECT_EQ(events, (std::vector<si::SignInEvent>{si::SignInRequired{}, si::SignInLost{}}));
    EXPECT_EQ(panel().problem(), kAgain);
    EXPECT_TRUE(confirm_with(std::nullopt));
    // The second click adds only SignInLost. SignInRequired is not sent again because the host
    // already waits for a sign-in, and the panel keeps the account it had found.
    on_host([&](MailHost& m, MailHost::Ctx& ctx) { m.sign_in_again(window, ctx); });
    EXPECT_EQ(events, (std::vector<si::SignInEvent>{si::SignInRequired{}, si::SignInLost{},
                                                    si::SignInLost{}}));
    EXPECT_EQ(step(), si::SignInStep(si::ConfirmStep{kConfirm, {}}));
}

} // namespace
} // namespace ostrel::browser_source
