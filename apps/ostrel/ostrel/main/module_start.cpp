/*
 * Turns the mail side's current sign-in into the inputs of the calendar, people and task sources.
 * The access callback is asked once, and its result supplies the tokens, the transport, the server
 * and the later connects.
 */
#include "ostrel/main/module_start.hpp"

#include <ostrel/sources/host/session.hpp>
#include <ostrel/sources/host/source_host.hpp>

namespace ostrel::main {

namespace jc = ostrel_jmap::client;
namespace host = sources::host;

std::optional<shell::ModuleSourceInputs> module_source_inputs(const MailSources& mail) {
    if (!mail.access)
        return std::nullopt;
    auto access = mail.access();
    if (!access)
        return std::nullopt;
    shell::ModuleSourceInputs inputs;
    inputs.tokens = access->tokens;
    inputs.transport = access->transport;
    // The tasks live on the mail server's CalDAV side.
    inputs.tasks_server = access->session_url;
    inputs.account = {mail.current_address(), host::url_origin(access->session_url)};
    inputs.cache_dir = cache_dir();
    // The session access is copied into the callback, so connects use the sign-in read above and
    // need neither `mail` nor `inputs`.
    inputs.connect = [access = *access]() -> std::expected<host::Connection, host::SourceState> {
        auto client =
            host::connect_for_source([&] { return jc::ClientResult<jc::SessionAccess>(access); });
        if (!client)
            return std::unexpected(client.error());
        return host::Connection{access.session_url, client->session().username};
    };
    return inputs;
}

} // namespace ostrel::main
