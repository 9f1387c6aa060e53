#pragma once

// The editor's link and alternative-text dialog on screen: a 340 px panel in the window's overlay
// layer, its top-left corner at the dialog's anchor and kept 8 px inside the window, above
// everything else. Its inputs and buttons act on the editor entity: OK and Enter apply, Cancel,
// Escape and a press outside close, Remove (only on an existing link) removes the link.

#include <QWidget>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>

namespace rich_text::editor {

class RichTextEditor;

// A field of the dialog: the label in small text above the kit's text input over `input`.
QWidget* labeled_field(std::string_view label,
                       ui_kit::Handle<ui_kit::widgets::TextInputState> input,
                       QWidget* parent = nullptr);

// Shows `editor`'s dialog while it has one, for the editing area `area` (the panel goes into
// `area`'s window). Lives as long as `area`.
void attach_dialog_layer(QWidget* area, ui_kit::Handle<RichTextEditor> editor);

} // namespace rich_text::editor
