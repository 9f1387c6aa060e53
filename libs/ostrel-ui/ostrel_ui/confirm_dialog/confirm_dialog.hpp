// The question before a destructive command: a modal dialog of the kit with a title, one
// wrapped line of text, a confirm and a cancel button. It deletes itself once closed.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel_ui::confirm_dialog {

struct ConfirmTexts {
    std::string title;
    std::string text;
    std::string confirm;
    std::string cancel;
};

// Deletes `dialog` once it closed (OK, Cancel or Escape), after the handler that closed it has
// returned. A dialog hidden with its minimised window is still open and stays.
void delete_when_closed(ui_kit::widgets::Dialog* dialog);

// Opens the dialog in the window of `anchor`; nullptr when `anchor` is in none. `action` runs
// on confirm only; `text_id` names the text's label, for tests and assistive technology.
ui_kit::widgets::Dialog* open_confirm(QWidget* anchor, const ConfirmTexts& texts,
                                      const char* text_id, std::function<void()> action);

} // namespace ostrel_ui::confirm_dialog
