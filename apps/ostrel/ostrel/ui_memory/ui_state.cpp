/*
 * Turns the remembered UI state into JSON text and back, and decides when it reaches the disk.
 * Reading is strict about types: one malformed known member discards the whole document and leaves
 * the defaults, marked unclean. A well-typed but implausible value costs only the window place or
 * the pane list that holds it. In `UiMemory` the setters change `state` and restart a delayed
 * task, which writes only while `state` differs from `saved`. After an unclean reading the first
 * save must back the file up before it writes over it.
 */
#include "ostrel/ui_memory/ui_state.hpp"

#include "ostrel/main/json_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace ostrel::ui_memory {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 2> kCheckedMembers = {"window", "platform"};

// The members of `window` or `platform`, by key from an object or by position from an array.
class Fields {
public:
    // A scalar or null gives nothing, which the callers turn into a refusal. An empty object or
    // array passes here: the platform then keeps all its defaults, while the window fails on its
    // missing x.
    static std::optional<Fields> of(const json& value) {
        if (value.is_object() || value.is_array())
            return Fields(value);
        return std::nullopt;
    }
    // An array ignores the key and hands out its elements in call order, so [10, 20, 800, 600]
    // gives x, y, width and height. A fifth call finds index 4 past the end and returns null, the
    // same as a missing key in an object. Elements beyond the last call are ignored.
    const json* next(const char* key) {
        if (value_->is_array()) {
            const std::size_t at = index_++;
            return at < value_->size() ? &(*value_)[at] : nullptr;
        }
        auto it = value_->find(key);
        return it == value_->end() ? nullptr : &*it;
    }

private:
    explicit Fields(const json& value) : value_(&value) {}
    // Borrowed from the parsed document, as are the pointers `next` returns, so neither may
    // outlive it.
    const json* value_;
    std::size_t index_ = 0;
};

// Integers are accepted as well as fractions. A number such as 1e300 becomes infinity and still
// decodes; the plausibility checks in `parse_ui_state` then drop just the entry that holds it, not
// the whole document.
std::optional<float> to_float(const json& v) {
    if (!v.is_number())
        return std::nullopt;
    const double d = v.get<double>();
    // Out of the float range is infinite rather than undefined.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return d < 0 ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// A missing member succeeds and leaves `out` at the default the caller put there. A member that is
// present as JSON null is not a boolean and fails.
bool read_bool(const json* v, bool& out) {
    if (v == nullptr)
        return true;
    if (!v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

bool read_float(const json* v, float& out) {
    if (v == nullptr)
        return false; // the window's coordinates are required
    auto f = to_float(*v);
    if (!f)
        return false;
    out = *f;
    return true;
}

// The two optionals mean different things: an empty outer one is a malformed window and rejects
// the document, an empty inner one is a stored null, meaning that no place is remembered.
std::optional<std::optional<WindowPlace>> decode_window(const json& v) {
    if (v.is_null())
        return std::optional<WindowPlace>();
    auto f = Fields::of(v);
    WindowPlace place;
    // The && chain runs left to right, and for the array form this order is what gives each
    // element its meaning. Reordering the calls would silently swap values.
    if (f && read_float(f->next("x"), place.x) && read_float(f->next("y"), place.y) &&
        read_float(f->next("width"), place.width) && read_float(f->next("height"), place.height) &&
        read_bool(f->next("maximized"), place.maximized))
        return std::optional<WindowPlace>(place);
    return std::nullopt;
}

// Unlike the window, null is refused here. Members left out keep the defaults of `PlatformPrefs`.
std::optional<PlatformPrefs> decode_platform(const json& v) {
    auto f = Fields::of(v);
    PlatformPrefs prefs;
    if (f && read_bool(f->next("notify_mail"), prefs.notify_mail) &&
        read_bool(f->next("notify_reminders"), prefs.notify_reminders) &&
        read_bool(f->next("background"), prefs.background) &&
        read_bool(f->next("start_minimized"), prefs.start_minimized))
        return prefs;
    return std::nullopt;
}

// The whole document under the read rules; nothing when it breaks any of them.
std::optional<UiState> decode(const json& doc) {
    UiState state;
    // Replaces the default of 1, so that a document without a version counts as 0, which
    // `parse_ui_state` still accepts.
    state.version = 0;
    if (auto it = doc.find("version"); it != doc.end()) {
        // Refuses -1 and 1.0, which are not unsigned integers. The range check comes before the
        // cast because 4294967296 would otherwise wrap to 0 and pass as an old version.
        if (!it->is_number_unsigned() ||
            it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        state.version = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    }
    if (auto it = doc.find("window"); it != doc.end()) {
        auto window = decode_window(*it);
        if (!window)
            return std::nullopt;
        state.window = *window;
    }
    // A null module counts as absent. Null for panes, favorites, expanded or platform rejects the
    // document instead.
    if (auto it = doc.find("module"); it != doc.end() && !it->is_null()) {
        if (!it->is_string())
            return std::nullopt;
        state.module = it->get<std::string>();
    }
    if (auto it = doc.find("panes"); it != doc.end()) {
        if (!it->is_object())
            return std::nullopt;
        // Only the types are checked here; the range of the sizes is judged after decoding, where
        // a bad one costs a single list.
        for (const auto& [key, sizes] : it->items()) {
            if (!sizes.is_array())
                return std::nullopt;
            std::vector<float> list;
            for (const auto& size : sizes) {
                auto f = to_float(size);
                if (!f)
                    return std::nullopt;
                list.push_back(*f);
            }
            state.panes[key] = std::move(list);
        }
    }
    if (auto it = doc.find("favorites"); it != doc.end()) {
        if (!it->is_object())
            return std::nullopt;
        for (const auto& [key, items] : it->items()) {
            if (!items.is_array())
                return std::nullopt;
            std::vector<std::string> list;
            for (const auto& item : items) {
                if (!item.is_string())
                    return std::nullopt;
                list.push_back(item.get<std::string>());
            }
            state.favorites[key] = std::move(list);
        }
    }
    if (auto it = doc.find("expanded"); it != doc.end()) {
        if (!it->is_object())
            return std::nullopt;
        for (const auto& [owner, nodes] : it->items()) {
            if (!nodes.is_object())
                return std::nullopt;
            // Creates the entry before any node is read, so an owner with an empty object is kept
            // and written back as such.
            auto& choices = state.expanded[owner];
            for (const auto& [node, open] : nodes.items()) {
                if (!open.is_boolean())
                    return std::nullopt;
                choices[node] = open.get<bool>();
            }
        }
    }
    if (auto it = doc.find("platform"); it != doc.end()) {
        auto platform = decode_platform(*it);
        if (!platform)
            return std::nullopt;
        state.platform = *platform;
    }
    return state;
}

// The comparisons alone would let an infinite width through, hence the finite checks. Coordinates
// have no other limit, so negative ones stay valid. A size of 480 by 320 passes, 479 by 320 does
// not.
bool plausible(const WindowPlace& w) {
    return std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.width) &&
           std::isfinite(w.height) && w.width >= 480 && w.height >= 320;
}

// Both ends are included: 0 and 10000 pass, -1 and 10001 do not.
bool plausible_size(float size) {
    return std::isfinite(size) && size >= 0 && size <= 10000;
}

// A float as a JSON number in its shortest form that reads back to the same float: the
// double nearest to that text dumps as the same text. Only finite values come here.
ordered_json number(float f) {
    // Widening 0.1f straight to double would be written as 0.10000000149011612. Going through the
    // text "0.1" gives the double that prints as 0.1.
    const std::string text = fmt::format("{}", f);
    return ordered_json(std::strtod(text.c_str(), nullptr));
}

} // namespace

std::optional<std::filesystem::path> ui_state_path() {
    return main::config_file("OSTREL_UI_STATE", "ui-state.json");
}

// Has three outcomes: nothing for text that is not a JSON object, defaults marked unclean for an
// object that breaks a rule, and the decoded state marked clean.
std::optional<UiStateRead> parse_ui_state(std::string_view text) {
    auto parsed = main::parse_json(text, kCheckedMembers);
    if (!parsed || !parsed->value.is_object())
        return std::nullopt;
    if (parsed->repeated_key)
        return UiStateRead{.state = {}, .clean = false};
    auto state = decode(parsed->value);
    // A newer version is not interpreted even if its members decode. Being unclean, its file is
    // backed up before the first save replaces it.
    if (!state || state->version > 1)
        return UiStateRead{.state = {}, .clean = false};
    // Version 0 is read with the same rules as 1 and raised here, in line with the renderer, which
    // always writes 1.
    state->version = 1;
    // Dropping an implausible window or pane list leaves the reading clean. `load_from` copies the
    // repaired state to `saved`, so the repair alone causes no write.
    if (state->window && !plausible(*state->window))
        state->window.reset();
    // One bad size drops the whole list under its key. An empty list passes, since there is no
    // size to fail.
    std::erase_if(state->panes, [](const auto& entry) {
        return !std::ranges::all_of(entry.second, plausible_size);
    });
    return UiStateRead{.state = std::move(*state), .clean = true};
}

UiStateRead read_ui_state_file(const std::filesystem::path& path) {
    // Without text the file is missing, unreadable or set aside already.
    if (auto text = main::read_json_or_set_aside(path))
        if (auto read = parse_ui_state(*text))
            return std::move(*read);
    // Missing text and text that is not an object both end here, so the caller cannot tell them
    // apart and will ask for a backup before its first write in either case.
    return {.state = {}, .clean = false};
}

std::string render_ui_state(const UiState& state) {
    ordered_json out = ordered_json::object();
    out["version"] = 1;
    // JSON has no infinity or NaN. A window place or pane list holding one would be dropped at
    // the next reading anyway, so it is left out here instead of making the file unreadable.
    const auto finite = [](float f) { return std::isfinite(f); };
    // Tests only for finite values, not for the minimum size: a window of 300 by 200 is written
    // and then dropped at the next reading.
    if (state.window && finite(state.window->x) && finite(state.window->y) &&
        finite(state.window->width) && finite(state.window->height)) {
        const auto& w = *state.window;
        ordered_json window = ordered_json::object();
        window["x"] = number(w.x);
        window["y"] = number(w.y);
        window["width"] = number(w.width);
        window["height"] = number(w.height);
        window["maximized"] = w.maximized;
        out["window"] = std::move(window);
    } else {
        out["window"] = nullptr;
    }
    out["module"] = state.module ? ordered_json(*state.module) : ordered_json(nullptr);
    ordered_json panes = ordered_json::object();
    for (const auto& [key, sizes] : state.panes) {
        if (!std::ranges::all_of(sizes, finite))
            continue;
        ordered_json list = ordered_json::array();
        for (float size : sizes)
            list.push_back(number(size));
        panes[key] = std::move(list);
    }
    out["panes"] = std::move(panes);
    ordered_json favorites = ordered_json::object();
    for (const auto& [key, items] : state.favorites)
        favorites[key] = ordered_json(items);
    out["favorites"] = std::move(favorites);
    ordered_json expanded = ordered_json::object();
    for (const auto& [owner, nodes] : state.expanded) {
        ordered_json choices = ordered_json::object();
        for (const auto& [node, open] : nodes)
            choices[node] = open;
        expanded[owner] = std::move(choices);
    }
    out["expanded"] = std::move(expanded);
    ordered_json platform = ordered_json::object();
    platform["notify_mail"] = state.platform.notify_mail;
    platform["notify_reminders"] = state.platform.notify_reminders;
    platform["background"] = state.platform.background;
    platform["start_minimized"] = state.platform.start_minimized;
    out["platform"] = std::move(platform);
    // Strings that are not valid UTF-8 get replacement characters; with the library's default
    // handler the dump would throw. Other non-ASCII text is written unescaped.
    return out.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

ostrel_platform::IoStatus write_ui_state(const std::filesystem::path& path, const UiState& state) {
    return main::write_via_temp(path, render_ui_state(state));
}

UiMemory UiMemory::load() {
    return load_from(ui_state_path());
}

// Without a path the state stays at its defaults and `save` never touches the disk.
UiMemory UiMemory::load_from(std::optional<std::filesystem::path> path) {
    UiMemory memory;
    if (path) {
        auto read = read_ui_state_file(*path);
        memory.state = std::move(read.state);
        memory.keep_before_write = !read.clean;
    }
    // Must follow the reading: taken earlier, `saved` would hold the defaults and a freshly loaded
    // state would look changed.
    memory.saved = memory.state;
    memory.path = std::move(path);
    return memory;
}

ostrel_platform::IoStatus UiMemory::save() {
    if (!path || state == saved)
        return {};
    // When the backup fails, nothing is written over the file and the flag stays set, so the next
    // save tries the backup again. The flag is cleared before the write, so a failed write does
    // not make the retry back up a second time.
    if (keep_before_write) {
        if (auto kept = main::keep_as_backup(*path); !kept)
            return kept;
        keep_before_write = false;
    }
    auto written = write_ui_state(*path, state);
    if (written)
        saved = state;
    return written;
}

void UiMemory::set_notify_mail(bool on, Ctx& ctx) {
    state.platform.notify_mail = on;
    schedule_save(ctx);
}

void UiMemory::set_notify_reminders(bool on, Ctx& ctx) {
    state.platform.notify_reminders = on;
    schedule_save(ctx);
}

void UiMemory::set_background(bool on, Ctx& ctx) {
    state.platform.background = on;
    schedule_save(ctx);
}

void UiMemory::set_start_minimized(bool on, Ctx& ctx) {
    state.platform.start_minimized = on;
    schedule_save(ctx);
}

void UiMemory::set_module(std::string module, Ctx& ctx) {
    state.module = std::move(module);
    schedule_save(ctx);
}

void UiMemory::set_expanded(const std::string& key, std::map<std::string, bool> nodes, Ctx& ctx) {
    if (nodes.empty())
        return;
    // Equal nodes must not reach `schedule_save`: with another change still waiting, each repeated
    // call would restart the delay and put that write off.
    if (auto it = state.expanded.find(key); it != state.expanded.end() && it->second == nodes)
        return;
    state.expanded[key] = std::move(nodes);
    schedule_save(ctx);
}

void UiMemory::set_favorites(const std::string& key, std::vector<std::string> items, Ctx& ctx) {
    auto it = state.favorites.find(key);
    // With no entry, an empty list is nothing new; with one, only an equal list is. A stored ["a"]
    // is therefore replaced by [], and the key remains.
    if (it == state.favorites.end() ? items.empty() : it->second == items)
        return;
    state.favorites[key] = std::move(items);
    schedule_save(ctx);
}

// Sizes are stored unchecked. The renderer leaves out a list with a value that is not finite, and
// the next reading drops one with a size above 10000.
void UiMemory::set_panes(const std::string& key, std::vector<float> sizes, Ctx& ctx) {
    state.panes[key] = std::move(sizes);
    schedule_save(ctx);
}

void UiMemory::remember_window(const WindowBounds& bounds, Ctx& ctx) {
    // `WindowPlace` can express only windowed or maximized, so the last such place is kept while
    // the window is full screen.
    if (bounds.mode == WindowMode::full_screen)
        return;
    state.window = WindowPlace{.x = bounds.x,
                               .y = bounds.y,
                               .width = bounds.width,
                               .height = bounds.height,
                               .maximized = bounds.mode == WindowMode::maximized};
    schedule_save(ctx);
}

void UiMemory::schedule_save(Ctx& ctx) {
    // A change undone within the delay ends here, and the task already waiting then finds nothing
    // to write.
    if (state == saved)
        return;
    // Each change replaces the waiting task: changes at 0, 300 and 700 ms give one write, at about
    // 1500 ms.
    pending_save.cancel();
    pending_save =
        ctx.spawn_after(kSaveDelayMs, [](UiMemory& memory, Ctx&) { memory.save_if_changed(); });
}

void UiMemory::save_if_changed() {
    // When a closing window calls this, the waiting task is no longer needed, as its write happens
    // right here.
    pending_save.cancel();
    (void)save();
}

void save_on_window_closed(const ui_kit::Handle<UiMemory>& memory) {
    memory.update([](UiMemory& m, UiMemory::Ctx&) { m.save_if_changed(); });
}

} // namespace ostrel::ui_memory
