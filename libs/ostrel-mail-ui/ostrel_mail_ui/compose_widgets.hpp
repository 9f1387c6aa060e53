// The small pieces a compose session is drawn with: the body editor's texts, its recipient
// fields, the buttons that show the Cc and Bcc rows, the importance toggles of its ribbon, one
// chip per attachment and one badge per message option. They know nothing of the session: the
// session hands each its values and what a click changes. Main thread only.
#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/recipient_field/state.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <rich_text/texts.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ui_kit::widgets {
class Button;
class Icon;
} // namespace ui_kit::widgets
namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_mail_ui::session {

// Byte count to display text.
using SizeFormatter = std::function<std::string(std::uint64_t bytes)>;

// The formatter a session has until the mail module installs the locale's: plain decimal
// digits, no unit, no grouping ("1536").
std::string plain_size(std::uint64_t bytes);

// The body editor's texts, from the mail-editor-text-… keys of the current language.
rich_text::editor::RichTextTexts compose_editor_texts();

// A recipient field over `recipients` (in their order) labelled `label`, with the mail texts
// for its chips and its input's context menu, asking `suggest` for what the typed text matches.
ui_kit::Handle<ostrel_ui::recipient_field::RecipientFieldState>
make_recipient_field(ui_kit::App& app, std::string label,
                     std::vector<ostrel_ui::recipient_field::Recipient> recipients,
                     ostrel_ui::recipient_field::SuggestionProvider suggest);

// The two rows a hidden line can be brought back for.
enum class HiddenRow : std::uint8_t { Cc, Bcc };

// The small button that shows a hidden row: "show-cc" or "show-bcc", labelled with the row's
// field name. `on_click` runs on every click; the owner drops the button once the row shows.
ui_kit::widgets::Button* show_row_button(HiddenRow row, std::function<void()> on_click,
                                         QWidget* parent = nullptr);

// Importance levels.
inline constexpr std::uint8_t kImportanceLow = 0;
inline constexpr std::uint8_t kImportanceNormal = 1;
inline constexpr std::uint8_t kImportanceHigh = 2;

// What a click on the toggle for `level` makes of `current`: that level, or normal again when
// it already was that level.
std::uint8_t toggled_importance(std::uint8_t current, std::uint8_t level);

// The ribbon toggle for `level` (high or low), with id `prefix`-"importance-high"/"-low",
// selected while `current` equals the level; a click hands `set` the toggled importance.
ostrel_ui::ribbon::RibbonCommand importance_command(std::string_view prefix, std::uint8_t level,
                                                    std::uint8_t current,
                                                    std::function<void(std::uint8_t)> set);

// One attachment in the attachment bar: a file icon, the name, the size text in small muted
// type and a remove button ("attachment-remove-{index}") in a bordered row. A click on the
// button runs `on_remove`.
class AttachmentChip final : public QWidget {
    Q_OBJECT
public:
    AttachmentChip(std::size_t index, QWidget* parent = nullptr);

    void set_values(std::string_view name, std::string_view size_text,
                    std::function<void()> on_remove);
    std::size_t index() const { return index_; }
    ui_kit::widgets::Button* remove_button() const { return remove_; }
    QString name_text() const;
    QString size_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::size_t index_;
    ostrel_ui::text_line::TextLine* name_;
    ostrel_ui::text_line::TextLine* size_;
    ui_kit::widgets::Button* remove_;
    std::function<void()> on_remove_;
    ui_kit::Subscription theme_;
};

// A message option that is switched on, in the header's options row: its icon (16 px) and its
// label, 4 px apart, both in the muted text colour. Shows the state only; it has no click.
class OptionBadge final : public QWidget {
    Q_OBJECT
public:
    OptionBadge(ostrel_ui::icons::AppIcon icon, std::string_view label, QWidget* parent = nullptr);

    ostrel_ui::icons::AppIcon icon() const { return icon_; }
    QString text() const;

private:
    ostrel_ui::icons::AppIcon icon_;
    ostrel_ui::text_line::TextLine* label_;
};

} // namespace ostrel_mail_ui::session
