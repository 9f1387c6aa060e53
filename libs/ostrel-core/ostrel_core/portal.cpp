#include <ostrel_core/meeting.hpp>
#include <ostrel_core/portal.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_core::portal {
namespace {

constexpr std::string_view status_setting_up = "Wird eingerichtet";
constexpr std::string_view status_unreachable = "Zurzeit nicht erreichbar";

std::optional<std::string> https_url(std::string_view url) {
    const std::string_view t = text::trim(url);
    if (!meeting::parse_https_url(t)) {
        return std::nullopt;
    }
    return std::string(t);
}

} // namespace

AppState parse_app_state(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t == "bereit") {
        return AppState::Ready;
    }
    if (t == "gestoert") {
        return AppState::Disturbed;
    }
    if (t == "einrichtung") {
        return AppState::SettingUp;
    }
    return AppState::Other;
}

std::vector<LauncherEntry> launcher_entries(std::optional<std::string_view> portal_url,
                                            const std::optional<std::vector<PortalApp>>& apps) {
    std::vector<LauncherEntry> entries;
    if (portal_url) {
        if (auto url = https_url(*portal_url)) {
            entries.push_back(
                {"start", "velkStart", "Startseite", "", std::move(url), std::nullopt, true});
        }
    }
    if (!apps) {
        return entries;
    }
    for (const PortalApp& app : *apps) {
        if (app.is_tool) {
            continue;
        }
        const std::string_view name = text::trim(app.name);
        const std::string_view generic = text::trim(app.generic_name);
        if (name.empty() && generic.empty()) {
            continue;
        }
        LauncherEntry e;
        e.id = app.id;
        e.title = std::string(name.empty() ? generic : name);
        e.subtitle = std::string(name.empty() ? std::string_view{} : generic);
        e.icon = app.icon;
        std::optional<std::string> url;
        if (app.url && app.state == AppState::Ready) {
            url = https_url(*app.url);
        }
        if (url) {
            e.url = std::move(url);
        } else if (const std::string_view hint = app.hint ? text::trim(*app.hint) : "";
                   !hint.empty()) {
            e.status = std::string(hint);
        } else {
            e.status = std::string(app.state == AppState::SettingUp ? status_setting_up
                                                                    : status_unreachable);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

Applied LauncherState::apply(LoadResult result) {
    if (auto* loaded = std::get_if<std::vector<LauncherEntry>>(&result)) {
        const bool changed = !list || *list != *loaded;
        failure.reset();
        list = std::move(*loaded);
        return ListApplied{changed};
    }
    LoadFailure& f = std::get<LoadFailure>(result);
    if (failure && *failure == f) {
        return std::monostate{};
    }
    failure = f;
    return std::move(f);
}

} // namespace ostrel_core::portal
