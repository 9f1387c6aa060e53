/*
 * Carries a start from its parsed request to a hand-over or to a running instance.
 * `launch_request` makes the compose request, and `single_instance` packs it into a command,
 * forwards that or becomes the primary, and fills the `LaunchState`. The same step sets an atomic
 * flag saying whether this process owns the temporary directories. The clean-ups at start, at
 * sign-out and after the last window test that flag before they delete, while `clean_temp_dirs`
 * itself does not.
 */
#include "ostrel/main/launch.hpp"

#include <atomic>
#include <cstdlib>
#include <ostrel/shell/options/access_log.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_platform/attachments.hpp>
#include <ostrel_platform/handoff.hpp>
#include <system_error>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::main {
namespace fs = std::filesystem;
using platform::instance::InstanceCommand;

namespace {

// False until it is decided, so a guarded clean-up that runs early deletes nothing.
std::atomic<bool> temp_dirs_owned{false};

std::optional<ostrel_platform::handoff::ComposeSource> compose_source(const LaunchRequest& r) {
    if (const auto* m = std::get_if<LaunchRequest::Mailto>(&r.value)) {
        return ostrel_platform::handoff::MailLink{m->link};
    }
    if (const auto* c = std::get_if<LaunchRequest::Compose>(&r.value)) {
        return c->args;
    }
    if (const auto* f = std::get_if<LaunchRequest::ComposeRequest>(&r.value)) {
        return ostrel_platform::handoff::RequestFile{f->path};
    }
    return std::nullopt;
}

// Against the directory of this process: the running instance has another one.
std::string absolute_text(const fs::path& path) {
    std::error_code ec;
    // The overload with an error code does not report failure by throwing; the path is then passed
    // on as it was given.
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).string();
}

} // namespace

std::optional<ostrel_core::mailto::ComposeRequest> launch_request(const LaunchRequest& request) {
    const auto source = compose_source(request);
    if (!source) {
        return std::nullopt;
    }
    const auto dir = ostrel_platform::handoff::handoff_dir();
    // Old entries go before the new request is staged. Without a directory the request is still
    // built, with `dir` empty.
    if (dir) {
        ostrel_platform::handoff::remove_old_entries(*dir, handoff_max_age);
    }
    return ostrel_platform::handoff::compose_request_from_launch(*source, dir);
}

std::optional<fs::path> single_instance_dir() {
    // Tested before `OSTREL_UI_STATE`, so "0" switches the check off even when a state path is
    // set.
    if (const char* off = std::getenv("OSTREL_SINGLE_INSTANCE");
        off != nullptr && ostrel_core::text::trim(off) == "0") {
        return std::nullopt;
    }
    // The suffix is added to the text and not as a path component: "/tmp/ui.json" gives
    // "/tmp/ui.json.instance". Starts with different state paths therefore use different instance
    // directories.
    if (const char* ui_state = std::getenv("OSTREL_UI_STATE"); ui_state != nullptr && *ui_state) {
        return fs::path(std::string(ui_state) + ".instance");
    }
    return platform::instance::instance_dir();
}

InstanceCommand
instance_command_for(const LaunchRequest& request,
                     const std::optional<ostrel_core::mailto::ComposeRequest>& compose,
                     std::span<const std::string> args) {
    if (compose) {
        return InstanceCommand{InstanceCommand::ComposeWith{compose->to_text()}};
    }
    if (const auto* files = std::get_if<LaunchRequest::OpenFiles>(&request.value)) {
        InstanceCommand::Open open;
        for (const auto& path : files->paths) {
            open.paths.push_back(absolute_text(path));
        }
        // An empty file list falls through to Idle or Show instead of sending an Open without
        // paths.
        if (!open.paths.empty()) {
            return InstanceCommand{std::move(open)};
        }
    }
    if (ostrel_platform::handoff::is_background_start(args)) {
        return InstanceCommand{InstanceCommand::Idle{}};
    }
    return InstanceCommand{InstanceCommand::Show{}};
}

SingleInstance single_instance(const LaunchRequest& request,
                               std::optional<ostrel_core::mailto::ComposeRequest> compose,
                               std::span<const std::string> args) {
    SingleInstance result;
    auto& state = result.state;
    state.start_hidden = ostrel_platform::handoff::is_background_start(args);
    if (const auto* files = std::get_if<LaunchRequest::OpenFiles>(&request.value))
        state.files = files->paths;
    // The state keeps the receiver and one sender. The other sender goes to `acquire_or_forward`,
    // so that messages from there and from this process arrive at the same receiver.
    auto [sender, receiver] = LaunchChannel::unbounded();
    state.requests.emplace(std::move(receiver));
    state.sender.emplace(sender);
    // Must be built before the next line moves `compose` away; after that its content can no
    // longer be relied on.
    const auto command = instance_command_for(request, compose, args);
    state.request = std::move(compose);
    const auto dir = single_instance_dir();
    // Single instance is off: nothing is forwarded, the state has no guard, and this process
    // counts as owner of the temporary directories.
    if (!dir) {
        set_owns_temp_dirs(true);
        return result;
    }
    auto instance = platform::instance::acquire_or_forward(*dir, command, std::move(sender));
    if (std::holds_alternative<platform::instance::Forwarded>(instance)) {
        result.forwarded = true;
    } else if (auto* primary = std::get_if<platform::instance::Primary>(&instance)) {
        state.guard.emplace(std::move(primary->guard));
    }
    // Unavailable: an ordinary process without the hand-off, beside an instance that may still
    // be running and using its attachments.
    set_owns_temp_dirs(!std::holds_alternative<platform::instance::Unavailable>(instance));
    return result;
}

void clean_temp_dirs() {
    if (const auto dir = ostrel_platform::attachments::attachments_dir()) {
        ostrel_platform::attachments::clear_dir(*dir);
    }
    if (const auto clipboard = ostrel_platform::attachments::clipboard_dir()) {
        ostrel_platform::handoff::remove_old_entries(*clipboard, clipboard_max_age);
    }
    // What other programs read through Simple MAPI is left there for a day.
    if (const auto read = shell::options::mapi::mapi_read_dir())
        shell::options::mapi::prune_mapi_read(*read, mapi_read_max_age);
}

bool owns_temp_dirs() {
    return temp_dirs_owned.load();
}

void set_owns_temp_dirs(bool owns) {
    temp_dirs_owned.store(owns);
}

void clean_temp_dirs_at_start() {
    if (owns_temp_dirs())
        clean_temp_dirs();
}

void drop_handoff_copies() {
    if (!owns_temp_dirs())
        return;
    if (const auto dir = ostrel_platform::attachments::attachments_dir())
        ostrel_platform::attachments::clear_dir(*dir);
    // The copies of files given to `--attach` are the batch directories; a request file that a
    // later start is handing over right now is a plain file and stays.
    const auto handoff = ostrel_platform::handoff::handoff_dir();
    if (!handoff)
        return;
    // Paths are collected first and removed afterwards, because the standard leaves open whether a
    // directory iterator notices entries that vanish during its walk. An error ends the walk, and
    // the batches found so far are still removed.
    std::vector<fs::path> batches;
    std::error_code ec;
    for (fs::directory_iterator it(*handoff, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // `symlink_status` does not follow links, so a link to a directory is not taken for a
        // batch and stays.
        if (fs::is_directory(fs::symlink_status(it->path(), kind)))
            batches.push_back(it->path());
    }
    for (const fs::path& batch : batches) {
        std::error_code ignored;
        fs::remove_all(batch, ignored);
    }
}

void on_window_closed(const std::function<void()>& quit) {
    if (!ui_kit::widgets::open_windows().empty())
        return;
    if (owns_temp_dirs())
        clean_temp_dirs();
    // Calling an empty `std::function` would throw `std::bad_function_call`.
    if (quit)
        quit();
}

} // namespace ostrel::main
