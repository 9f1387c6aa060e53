// An editor for the formatting commands' tests: the real editing state and its commands behind
// the editor port, with a focusable widget standing for the editor's view. Its two dialogs only
// count how often they were asked for and in which window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <ostrel_ui/rich_text_ribbon/editor_port.hpp>
#include <rte_model/state.hpp>

namespace rich_text_fixture {

class StateEditor final : public ostrel_ui::rich_text_ribbon::EditorPort {
public:
    explicit StateEditor(rte_model::doc::Document document = {}) : st(std::move(document)) {}

    const rte_model::state::EditorState& state() const override { return st; }
    rte_model::doc::RunStyle current_style() const override { return st.current_style(); }
    std::optional<rte_model::state::SelectedImage> selected_image() const override {
        return st.selected_image();
    }
    void undo() override { st.undo(); }
    void redo() override { st.redo(); }
    void shrink_font() override { st.shrink_font(); }
    void grow_font() override { st.grow_font(); }
    void toggle_style(rte_model::doc::Mark mark) override { st.toggle_mark(mark); }
    void clear_formatting() override { st.clear_formatting(); }
    void set_text_color(std::optional<std::uint32_t> rgb) override { st.set_text_color(rgb); }
    void set_highlight(std::optional<std::uint32_t> rgb) override { st.set_highlight(rgb); }
    void set_font_family(const std::optional<std::string>& family) override {
        st.set_font_family(family);
    }
    void toggle_list(rte_model::doc::ListKind kind) override { st.toggle_list(kind); }
    void set_alignment(rte_model::doc::Alignment alignment) override {
        st.set_alignment(alignment);
    }
    void indent() override { st.indent(); }
    void outdent() override { st.outdent(); }
    void open_link_dialog(QWidget* window) override {
        ++link_dialogs;
        dialog_window = window;
    }
    void open_alt_text_dialog(QWidget* window) override {
        ++alt_text_dialogs;
        dialog_window = window;
    }
    void focus(QWidget*) override {
        if (view)
            view->setFocus(Qt::OtherFocusReason);
    }

    rte_model::state::EditorState st;
    QPointer<QWidget> view; // the editor's widget, when the test shows one
    int link_dialogs = 0;
    int alt_text_dialogs = 0;
    QWidget* dialog_window = nullptr;
};

// A paragraph of plain text with the given paragraph formatting.
inline rte_model::doc::Block
paragraph(std::string_view text,
          rte_model::doc::Alignment alignment = rte_model::doc::Alignment::Start,
          std::optional<rte_model::doc::ListKind> list = {}, std::uint8_t level = 0) {
    auto block = rte_model::doc::Block::plain(text);
    block.alignment = alignment;
    block.list = list;
    block.level = level;
    return block;
}

inline std::shared_ptr<StateEditor> editor_of(std::vector<rte_model::doc::Block> blocks) {
    return std::make_shared<StateEditor>(rte_model::doc::Document::from_blocks(std::move(blocks)));
}

} // namespace rich_text_fixture
