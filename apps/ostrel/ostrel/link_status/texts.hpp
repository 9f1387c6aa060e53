// The indicator's texts in the current language: the state label, the detail line, the label
// the status bar shows and the tooltip.
#pragma once

#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <string>

namespace ostrel::link_status {

std::string state_label(LinkState state);

// The detail line of the view, or nothing where its state and detail have none.
std::optional<std::string> detail_text(const LinkView& view);

// The state label, then " · " and the detail line when there is one.
std::string label_text(const LinkView& view);

// Lines joined by "\n": the label (with the detail after a full stop), the affected parts unless
// connected, the formatted last sync when given, the offline note when disconnected, and the
// click hint last.
std::string tooltip_text(const LinkView& view, const std::optional<std::string>& last_sync);

} // namespace ostrel::link_status
