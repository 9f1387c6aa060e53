/*
 * Builds the link indicator's texts by choosing a translation key for each state, detail or module
 * and looking it up at the moment of the call. The label and the tooltip both begin with the state
 * label and take the detail from the same detail_text, so the two cannot disagree. No text is kept
 * between calls.
 */
#include <ostrel/link_status/texts.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::link_status {

namespace {

// The switch has no default, so a compiler can warn when a new state lacks a key; the return after
// it serves only values outside the enumeration.
std::string_view state_key(LinkState state) {
    switch (state) {
    case LinkState::Connected:
        return "shell-link-state-connected";
    case LinkState::Syncing:
        return "shell-link-state-syncing";
    case LinkState::Disconnected:
        return "shell-link-state-disconnected";
    case LinkState::Failed:
        return "shell-link-state-failed";
    case LinkState::SignInRequired:
        return "shell-link-state-sign-in";
    }
    return "shell-link-state-connected";
}

std::string_view module_key(ModuleKind part) {
    switch (part) {
    case ModuleKind::Mail:
        return "shell-module-mail";
    case ModuleKind::Calendar:
        return "shell-module-calendar";
    case ModuleKind::People:
        return "shell-module-people";
    case ModuleKind::Tasks:
        return "shell-module-tasks";
    }
    return "shell-module-mail";
}

// Text for a view that carries no detail of its own. Syncing and Failed yield nothing here, so
// their label is the bare state word.
std::optional<std::string> plain_detail(LinkState state) {
    switch (state) {
    case LinkState::Connected:
        return ostrel_i18n::tr("shell-link-detail-connected");
    case LinkState::Disconnected:
        return ostrel_i18n::tr("shell-link-detail-disconnected");
    case LinkState::SignInRequired:
        return ostrel_i18n::tr("shell-link-detail-sign-in");
    case LinkState::Syncing:
    case LinkState::Failed:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::string state_label(LinkState state) {
    return ostrel_i18n::tr(state_key(state));
}

std::optional<std::string> detail_text(const LinkView& view) {
    // Carries the state because only the None case depends on it. std::visit needs a call operator
    // for every alternative, so a new kind of detail does not compile until it is handled here.
    struct Visitor {
        LinkState state;
        std::optional<std::string> operator()(const link_detail::None&) const {
            return plain_detail(state);
        }
        std::optional<std::string> operator()(const link_detail::Connecting&) const {
            return ostrel_i18n::tr("shell-link-detail-connecting");
        }
        std::optional<std::string> operator()(const link_detail::Outbox& outbox) const {
            // Zero selects the wording for an unknown number, so the counted text below is never
            // given 0.
            if (outbox.count == 0)
                return ostrel_i18n::tr("shell-link-detail-outbox-unknown");
            return ostrel_i18n::tr_args("shell-link-detail-outbox",
                                        {{"count", std::int64_t{outbox.count}}});
        }
        std::optional<std::string> operator()(const link_detail::Failure& failure) const {
            return ostrel_i18n::tr(failure.not_configured ? "shell-link-failure-not-configured"
                                                          : "shell-link-failure-other");
        }
    };
    return std::visit(Visitor{view.state}, view.detail);
}

std::string label_text(const LinkView& view) {
    std::string label = state_label(view.state);
    if (const auto detail = detail_text(view))
        label += " \u00b7 " + *detail;
    return label;
}

std::string tooltip_text(const LinkView& view, const std::optional<std::string>& last_sync) {
    std::string tip = state_label(view.state);
    if (const auto detail = detail_text(view))
        tip += ". " + *detail;
    if (view.state != LinkState::Connected && !view.parts.empty()) {
        std::string parts;
        for (ModuleKind part : view.parts) {
            // The separator goes before every part but the first: two parts give "A, B", one gives
            // "A".
            if (!parts.empty())
                parts += ", ";
            parts += ostrel_i18n::tr(module_key(part));
        }
        tip += "\n" + ostrel_i18n::tr_args("shell-link-tip-affected", {{"parts", parts}});
    }
    if (last_sync)
        tip += "\n" + ostrel_i18n::tr_args("shell-link-tip-last-sync", {{"time", *last_sync}});
    if (view.state == LinkState::Disconnected)
        tip += "\n" + ostrel_i18n::tr("shell-link-tip-disconnected");
    tip += "\n" + ostrel_i18n::tr(view.state == LinkState::SignInRequired ? "shell-link-tip-sign-in"
                                                                          : "shell-link-tip-sync");
    return tip;
}

} // namespace ostrel::link_status
