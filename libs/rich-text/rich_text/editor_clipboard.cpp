#include "rich_text/editor_clipboard.hpp"

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rte_html/import.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/state.hpp>
#include <string>
#include <ui_kit/widgets/clipboard.hpp>
#include <utility>
#include <vector>

namespace rich_text::editor {
namespace {

// Text left after trimming white space (Unicode's, so no-break spaces and line separators of a
// blank office paragraph count as none).
bool has_visible_text(const std::vector<rte_model::doc::Block>& blocks) {
    return std::ranges::any_of(blocks, [](const rte_model::doc::Block& block) {
        return !QString::fromStdString(block.text()).trimmed().isEmpty();
    });
}

// An image `read_clipboard` takes: PNG, JPEG or GIF as they are, BMP when it converts.
bool has_usable_image(const QMimeData& item) {
    if (ui_kit::widgets::first_of_types(item, {"image/png", "image/jpeg", "image/gif"}))
        return true;
    if (!item.hasFormat("image/bmp"))
        return false;
    const QByteArray bmp = item.data("image/bmp");
    const auto* first = reinterpret_cast<const std::uint8_t*>(bmp.constData());
    return convert_to_png({first, static_cast<std::size_t>(bmp.size())}).has_value();
}

} // namespace

PasteState clipboard_paste_state(bool accepts_files) {
    const QMimeData* item = ui_kit::widgets::clipboard().contents();
    if (item == nullptr)
        return {};
    PasteState state;
    // Qt makes text of URLs too; only a text entry counts as text.
    state.text = item->hasFormat("text/plain") && !item->text().isEmpty();
    const bool image = has_usable_image(*item);
    const bool files = accepts_files && !ui_kit::widgets::local_files(*item).isEmpty();
    state.anything = state.text || image || files;
    return state;
}

void RichTextEditor::paste(Ctx& cx) {
    ClipboardContent content = read_clipboard(html_clipboard);
    if (!content.paths.empty()) {
        // Files never paste as text: the owner attaches them, or nothing happens.
        if (accepts_files)
            cx.emit(RichTextEvent{FilesPasted{std::move(content.paths)}});
        return;
    }
    if (content.html && paste_html(*content.html, content.image.has_value(), cx))
        return;
    if (content.image) {
        auto& [bytes, mime] = *content.image;
        insert_image(std::move(bytes), mime, cx);
        return;
    }
    if (content.text)
        paste_plain_text(*content.text, cx);
}

bool RichTextEditor::paste_html(std::string_view html, bool image_present, Ctx& cx) {
    const bool own = rte_html::import::is_own_document(html);
    rte_html::import::ImportOptions options;
    // HTML wrapping only the clipboard's image gives no text, so the image itself goes in.
    if (!image_present)
        options.image_placeholder = texts.image_placeholder;
    std::vector<rte_model::doc::Block> blocks =
        rte_html::import::import_html(html, options).blocks();
    if (!has_visible_text(blocks))
        return false;
    if (!own) {
        // Pasted text takes the editor's size; the rest of its formatting stays.
        for (rte_model::doc::Block& block : blocks) {
            if (block.runs.empty())
                continue;
            for (rte_model::doc::Run& run : block.runs)
                run.style.font_size.reset();
            block.normalize_runs();
        }
    }
    return update_state(
        [&](rte_model::state::EditorState& s) {
            s.set_last_edit(rte_model::state::EditKind::Other);
            return s.insert_fragment(std::move(blocks));
        },
        cx);
}

} // namespace rich_text::editor
