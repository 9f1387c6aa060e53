/*
 * Decides how the mail engine starts in this run and starts it. open_mail_sources picks the
 * development or the saved sign-in as one access callback and gives it both to the engine, through
 * engine_access and mail_connector, and to the module sources, through MailSources::access. The
 * settings from mail_engine_start must be complete before jc::start_engine, which takes them over.
 * index_serving and follow_mail_sources work on the returned MailSources and share its index
 * hand-over object.
 */
#include "ostrel/main/mail_start.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <ostrel/main/api_base.hpp>
#include <ostrel/main/index_location.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/offline/offline_window.hpp>
#include <ostrel/search_index/index_sink.hpp>
#include <ostrel/search_index/module_index.hpp>
#include <ostrel/search_index/open_index.hpp>
#include <ostrel/sources/host/session.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/client/dev_sign_in.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <ostrel_jmap/mail/frame.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <vector>

namespace ostrel::main {

namespace {

namespace jc = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
using namespace std::chrono_literals;

// A variable that is not valid UTF-8 counts as unset. The view points into the process environment
// and owns nothing, so it holds only while that variable is not changed.
std::optional<std::string_view> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !ostrel_core::text::is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string_view(value);
}

// 2 and above give Error, 1 gives Warn, and 0 or a negative level gives Info.
LogLevel level_of(int level) {
    return level >= 2 ? LogLevel::Error : level == 1 ? LogLevel::Warn : LogLevel::Info;
}

// What both kinds of sign-in are reduced to, so that open_mail_sources needs no further case
// distinction. `shared` is null for the development sign-in.
struct Access {
    ModuleAccess source;
    std::string address; // the starting account's address; empty when none is known
    std::shared_ptr<ostrel_jmap::sign_in::SignInShared> shared;
};

// The development sign-in, as the engine reaches it.
Access development_access(std::shared_ptr<const DevTokenSource> dev) {
    std::string user = dev->user();
    // The callback holds its own reference to the token source, so it works however long the
    // engine keeps it.
    return {[dev] { return dev->access(); }, std::move(user), nullptr};
}

// The saved sign-in; without one every connect asks for a sign-in.
Access saved_access() {
    std::shared_ptr<ostrel_jmap::sign_in::SignInShared> shared =
        ostrel_jmap::sign_in::load_saved_sign_in();
    std::string address = shared->address().value_or(std::string());
    // The token source is made from the shared state on each call, not once here, so a sign-in
    // made after the start takes effect at the next connect. A failure is reported as an Auth
    // error.
    return {[shared]() -> jc::ClientResult<jc::SessionAccess> {
                auto connection = ostrel_jmap::sign_in::make_token_source(*shared);
                if (!connection)
                    return std::unexpected(
                        jc::ClientError{jc::ClientError::Auth{connection.error()}});
                return jc::SessionAccess{connection->session_url, connection->transport,
                                         connection->tokens};
            },
            std::move(address), shared};
}

// The engine's form: its errors classified.
jc::AccessSource engine_access(ModuleAccess access) {
    // The callback can be called again and again: each call asks `access` afresh, and only that
    // call's result is moved out.
    return [access = std::move(access)]() -> api::MailResult<jc::SessionAccess> {
        auto got = access();
        if (!got)
            return std::unexpected(api::classify_error(got.error()));
        return std::move(*got);
    };
}

} // namespace

DevTokenSource::DevTokenSource(std::optional<jc::SessionAccess> access, std::string user)
    : access_(std::move(access)), user_(std::move(user)) {}

jc::ClientResult<jc::SessionAccess> DevTokenSource::access() const {
    if (!access_) {
        return std::unexpected(jc::ClientError{jc::ClientError::NotConfigured{}});
    }
    return *access_;
}

std::shared_ptr<const DevTokenSource> dev_token_source() {
    auto config = jc::SignInConfig::from_env();
    if (!config) {
        std::string names;
        // The separator goes before each name but the first: A and B give "A, B".
        for (const std::string& n : config.error()) {
            names += (names.empty() ? "" : ", ") + n;
        }
        log(LogLevel::Error, "OSTREL_DATA=jmap braucht diese Umgebungsvariablen: {}", names);
        // An object is returned even without a configuration, so callers need no null check; its
        // access() then answers NotConfigured and its user is empty.
        return std::make_shared<const DevTokenSource>(std::nullopt, std::string());
    }
    auto [transport, tokens] = jc::PasswordTokenSource::create(*config);
    return std::make_shared<const DevTokenSource>(
        jc::SessionAccess{config->session_url, std::move(transport), std::move(tokens)},
        std::string(ostrel_core::text::trim(config->user)));
}

std::optional<std::filesystem::path> cache_dir() {
    // " OFF " switches caching off too; any other value, like an unset variable, goes on to the
    // directory choice.
    if (auto cache = env_text("OSTREL_CACHE");
        cache && ostrel_core::text::ascii_iequals(ostrel_core::text::trim(*cache), "off")) {
        return std::nullopt;
    }
    // Read without env_text's UTF-8 check, so a directory name in other bytes is taken as it
    // stands.
    if (const char* dir = std::getenv("OSTREL_CACHE_DIR"); dir != nullptr && *dir != '\0') {
        return std::filesystem::path(dir);
    }
    return data_dir();
}

bool jmap_data_mode() {
    const auto data = env_text("OSTREL_DATA");
    const auto password = env_text("OSTREL_TEST_PASSWORD");
    // The password is not trimmed: one made only of spaces still counts as set. "jmap" below is
    // compared with its case, unlike the "off" of cache_dir.
    if (!data || !password || password->empty()) {
        return false;
    }
    return ostrel_core::text::trim(*data) == "jmap";
}

ostrel_jmap::sync::WorkerConfig worker_config() {
    return ostrel_jmap::sync::WorkerConfig{4s, 50, 200, 5000, true};
}

jc::EngineStart mail_engine_start(bool development, const std::string& address) {
    jc::EngineStart start;
    // The address fills both of the account's first two fields and may be empty, so the list has
    // one account even when nobody is signed in.
    start.accounts = {ostrel_jmap::sync::Account{address, address, ostrel_jmap::sync::Id("~")}};
    start.config = worker_config();
    if (auto dir = cache_dir()) {
        // The two modes never write to the same file, so test mail does not mix with the saved
        // account's. With caching off, cache_file stays unset.
        start.cache_file = *dir / (development ? kDevelopmentStoreFile : kStoreFile);
    }
    start.log = [](int level, std::string_view line) { log(level_of(level), line); };
    start.prefetch_trace = jc::prefetch_trace();
    return start;
}

jc::ConnectFactory mail_connector(jc::AccessSource access,
                                  std::vector<std::string> trusted_authserv_ids) {
    // The connector gets only a weak reference to the handle, so the reference passed in does not
    // keep the engine's handle alive. `access` and `trusted` are copied into each connector, which
    // leaves the factory usable for the next one.
    return [access = std::move(access),
            trusted = std::move(trusted_authserv_ids)](std::weak_ptr<jc::Handle> handle) {
        return jc::session_connector(access, std::move(handle), sources::host::session_failed,
                                     sources::host::session_fetched, trusted);
    };
}

std::string MailSources::current_address() const {
    // Where there is a sign-in state, its answer stands even when it has no address: the result is
    // then empty, not the starting address.
    if (sign_in)
        return sign_in->address().value_or(std::string());
    return address;
}

void MailSources::close() {
    // A default-made MailSources has no handle, and closing it does nothing.
    if (handle) {
        handle->close();
    }
}

MailSources open_mail_sources(std::vector<std::string> trusted_authserv_ids) {
    const bool development = jmap_data_mode();
    log(LogLevel::Info, "Daten: {}", development ? "jmap-kennwort" : "jmap");
    // Told at start, whichever path reads the variable later: the sign-in's endpoint resolution
    // drops such a value without a word.
    (void)api_base_override();
    MailSources sources;
    if (development)
        sources.dev = dev_token_source();
    Access access = development ? development_access(sources.dev) : saved_access();

    jc::EngineStart start = mail_engine_start(development, access.address);

    // Copied before `start` is moved into the engine below; afterwards it could no longer be read
    // there.
    sources.store_file = start.cache_file;
    // The engine has no way to take a listener once it runs.
    sources.index_sink = std::make_shared<search_index::IndexSink>();
    start.listener = sources.index_sink;
    sources.index_hand_over = std::make_shared<search_index::IndexHandOver>();
    sources.access = access.source;
    sources.address = access.address;
    sources.sign_in = access.shared;
    sources.handle =
        jc::start_engine(std::move(start), mail_connector(engine_access(access.source),
                                                          std::move(trusted_authserv_ids)));
    // The store works over the running engine's handle, so it can only be made after the start.
    sources.store = std::make_shared<jc::EngineMailStore>(sources.handle);
    log(LogLevel::Info, "Mail-Quelle bereit ({} ms)", millis_since_start());
    return sources;
}

std::function<void(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>&)>
index_serving(const MailSources& sources) {
    // The callback captures the shared pointer, not `sources`, so it may outlive the MailSources
    // it was made from.
    return [hand_over = sources.index_hand_over](
               const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& module) {
        if (hand_over)
            hand_over->serve(module);
    };
}

void follow_mail_sources(const MailSources& sources,
                         const ui_kit::Handle<shell::options::SettingsStore>& settings) {
    // The sink is the one the engine already reports to, and the hand-over object is the one
    // index_serving captured, so an index that opens late still reaches both.
    search_index::open_in_background(index_location(sources.store_file), sources.index_sink,
                                     sources.index_hand_over);
    (void)offline::follow_offline_window(sources.handle, settings);
}

} // namespace ostrel::main
