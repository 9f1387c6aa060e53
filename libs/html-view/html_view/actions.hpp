#pragma once

// The actions of the HTML view and their key bindings in the key context "HtmlView".

#include <string_view>

namespace ui_kit {
class App;
}

namespace html_view {

struct PageUp {
    static constexpr std::string_view name = "html_view::PageUp";
};
struct PageDown {
    static constexpr std::string_view name = "html_view::PageDown";
};
struct ScrollHome {
    static constexpr std::string_view name = "html_view::ScrollHome";
};
struct ScrollEnd {
    static constexpr std::string_view name = "html_view::ScrollEnd";
};
struct LineUp {
    static constexpr std::string_view name = "html_view::LineUp";
};
struct LineDown {
    static constexpr std::string_view name = "html_view::LineDown";
};
struct ActivateLink {
    static constexpr std::string_view name = "html_view::ActivateLink";
};
struct Cancel {
    static constexpr std::string_view name = "html_view::Cancel";
};
struct Copy {
    static constexpr std::string_view name = "html_view::Copy";
};
struct SelectAll {
    static constexpr std::string_view name = "html_view::SelectAll";
};
struct NextLink {
    static constexpr std::string_view name = "html_view::NextLink";
};
struct PreviousLink {
    static constexpr std::string_view name = "html_view::PreviousLink";
};

inline constexpr std::string_view key_context = "HtmlView";

// Registers the actions and their bindings, once per application.
void bind_keys(ui_kit::App& app);

} // namespace html_view
