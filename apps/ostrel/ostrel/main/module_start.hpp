// The calendar, people and task sources' part of the start: the session access of the user the
// mail engine signs in with at the moment of asking, and where the sources keep their files.
#pragma once

#include <optional>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/shell/module_sources.hpp>

namespace ostrel::main {

// None while nobody is signed in (or the sign-in cannot be read): the modules then wait for a
// sign-in.
std::optional<shell::ModuleSourceInputs> module_source_inputs(const MailSources& mail);

} // namespace ostrel::main
