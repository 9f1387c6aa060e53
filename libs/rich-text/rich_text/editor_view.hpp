#pragma once

// The editor's view: one painted widget, the editing area (element id "rich-text", key context
// "RichText"), over one editor entity. It keeps the caret blink in step with the keyboard focus,
// lays the document out when the document, width, style or a dragged image size changed, paints
// it with the text engine, hands pointer presses, moves and releases to the entity, takes typed
// and composed text from the platform, and tells assistive technology the editor's name, its
// plain text and a short status line.

#include <QString>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>
#include <rich_text/editor.hpp>
#include <rich_text/layout.hpp>
#include <rich_text/style.hpp>
#include <rich_text/text_input.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/widgets/view.hpp>
#include <utility>

namespace rich_text::editor {

// "Alternative text: Logo · Writing suggestions: 3": the selected image's alternative text and
// the number of spelling and writing findings that still stand, each only when there is one.
std::string status_line(const RichTextEditor& editor);

class RichTextEditorView final : public ui_kit::widgets::View<RichTextEditor> {
    Q_OBJECT
public:
    explicit RichTextEditorView(ui_kit::Handle<RichTextEditor> editor, QWidget* parent = nullptr);
    ~RichTextEditorView() override;

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    const TextInputBridge& text_input() const { return bridge_; }

Q_SIGNALS:
    // After every sync, once the text is laid out for what the entity holds.
    void synced();

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Lays the document out when needed and keeps the layout and the text area's window origin
    // in the entity for pointer input, line moves and the input method.
    void ensure_layout();
    layout::BaseTextStyle base_style() const;
    QPointF window_point(QPointF local) const;
    std::size_t head_utf16() const;
    // The input method's Selection attribute: `start` and `length` in the caret's paragraph.
    void select_in_paragraph(int start, int length);

    TextInputBridge bridge_;
    std::unique_ptr<layout::TextSystem> text_system_;
    // Keeps the unchanged paragraphs' lines from one layout to the next, and knows what the
    // stored layout was made from: it is made again only when one of those moved.
    layout::LayoutCache layout_cache_;
    // Tells a listening assistive technology what changed since it was last told: the text
    // inserted, removed or replaced, the caret, the selection and the status line.
    void announce(const RichTextEditor& e);

    // What a listening assistive technology was last told, to announce only changes.
    bool accessible_told_ = false;
    QString accessible_text_;
    int accessible_caret_ = 0;
    std::pair<int, int> accessible_selection_;
    std::string accessible_description_;
    int hinted_height_ = -1;
};

} // namespace rich_text::editor
