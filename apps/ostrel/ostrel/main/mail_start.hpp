// The mail side of the start: where the caches live, which data mode this run uses, and the
// running mail engine over "postfach.sqlite" with its sync, persistence and push threads, the
// engine handle and the mail source over it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <ostrel_jmap/sync/worker.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel::search_index {
class IndexSink; // its header brings Xapian, which must not follow Qt's headers
class IndexHandOver;
} // namespace ostrel::search_index

namespace ostrel_mail_ui::module {
class MailModule;
}

namespace ostrel::main {

// None when `OSTREL_CACHE`, trimmed, is "off" in any case (caching switched off); else
// `OSTREL_CACHE_DIR` when set and not empty; else the data directory.
std::optional<std::filesystem::path> cache_dir();

// The development data mode: `OSTREL_DATA`, trimmed, is "jmap" and `OSTREL_TEST_PASSWORD` is
// set and not empty. Its engine signs in with the password grant and keeps its own cache file.
bool jmap_data_mode();

// The password-grant sign-in of the development data mode, configured from the environment and
// shared by the mail engine and the module sources, so that all of them use one token source.
class DevTokenSource {
public:
    DevTokenSource(std::optional<ostrel_jmap::client::SessionAccess> access, std::string user);

    // The session URL with the shared transport and tokens; NotConfigured without a complete
    // configuration.
    ostrel_jmap::client::ClientResult<ostrel_jmap::client::SessionAccess> access() const;
    // `OSTREL_USER`, trimmed; empty without a complete configuration.
    const std::string& user() const { return user_; }

private:
    std::optional<ostrel_jmap::client::SessionAccess> access_;
    std::string user_;
};

// A new development sign-in from the environment. When variables are missing, one Error line
// "OSTREL_DATA=jmap braucht diese Umgebungsvariablen: {}" names them, and every access fails.
// The start makes one (`MailSources::dev`); everything else shares that one.
std::shared_ptr<const DevTokenSource> dev_token_source();

inline constexpr std::string_view kStoreFile = "postfach.sqlite";
inline constexpr std::string_view kDevelopmentStoreFile = "postfach-entwicklung.sqlite";

// The worker's settings for the program: a pass every 4 s, pages of 50 and 200, at most 5000
// messages per folder listing, bodies fetched ahead.
ostrel_jmap::sync::WorkerConfig worker_config();

// How this run starts the mail engine: the starting account (its address; empty when none is
// known), the worker's settings, the cache file in `cache_dir` (the development one in the
// development data mode), the cache's lines in the program's log, and the start of the
// body-prefetch trace when `OSTREL_PREFETCH_TRACE` is set.
ostrel_jmap::client::EngineStart mail_engine_start(bool development, const std::string& address);

// The engine's connect callback over `access`: its session fetches share the one failure memory
// of the module sources' connects (sources/host/session.hpp); its sessions trust the
// Authentication-Results of `trusted_authserv_ids`.
ostrel_jmap::client::ConnectFactory
mail_connector(ostrel_jmap::client::AccessSource access,
               std::vector<std::string> trusted_authserv_ids = {});

// The session access of the signed-in user, for the engine and the module sources.
using ModuleAccess =
    std::function<ostrel_jmap::client::ClientResult<ostrel_jmap::client::SessionAccess>()>;

struct MailSources {
    std::shared_ptr<ostrel_jmap::client::Handle> handle;
    std::shared_ptr<ostrel_jmap::client::EngineMailStore> store;
    // The cache file; none when caching is off.
    std::optional<std::filesystem::path> store_file;
    // The engine's listener; the full-text index, once open, is attached to it.
    std::shared_ptr<search_index::IndexSink> index_sink;
    // Gives the index, once open, to the mail module.
    std::shared_ptr<search_index::IndexHandOver> index_hand_over;
    // In the development data mode, the engine's sign-in, for the module sources to share.
    std::shared_ptr<const DevTokenSource> dev;
    // The sign-in the engine uses and its account's address at start (empty when none is known).
    ModuleAccess access;
    std::string address;
    // The program's sign-in state, which the engine's connects read, so that a sign-in made in
    // the window is taken over by the running engine; none in the development data mode.
    std::shared_ptr<ostrel_jmap::sign_in::SignInShared> sign_in;

    // The signed-in address now: the sign-in state's, else the one at start.
    std::string current_address() const;

    // Ends the engine's threads; the cache is already written as changes happen.
    void close();
};

// Logs the data mode ("Daten: jmap" or "Daten: jmap-kennwort") and an `OSTREL_API` that does not
// count (`api_base_override`), then starts the engine for
// the saved sign-in (or the development sign-in) over the cache file and logs when the mail
// source is ready. Its sessions trust the Authentication-Results of `trusted_authserv_ids` (the
// settings' own servers).
MailSources open_mail_sources(std::vector<std::string> trusted_authserv_ids = {});

// Opens the full-text index beside the cache file in the background and attaches it to the
// engine's sink (none when caching is off), and lets the engine follow the offline window of
// `settings`.
// What gives the shell's mail module the index of `sources` once it is open.
std::function<void(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>&)>
index_serving(const MailSources& sources);

void follow_mail_sources(const MailSources& sources,
                         const ui_kit::Handle<shell::options::SettingsStore>& settings);

} // namespace ostrel::main
