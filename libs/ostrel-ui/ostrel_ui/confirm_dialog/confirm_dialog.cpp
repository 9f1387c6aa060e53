#include "ostrel_ui/confirm_dialog/confirm_dialog.hpp"

#include <QEvent>
#include <QLabel>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel_ui::confirm_dialog {

namespace {

namespace kit = ui_kit::widgets;

class DeleteWhenClosed final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            if (auto* dialog = qobject_cast<kit::Dialog*>(watched); dialog && !dialog->is_open())
                dialog->deleteLater();
        return false;
    }
};

} // namespace

void delete_when_closed(kit::Dialog* dialog) {
    dialog->installEventFilter(new DeleteWhenClosed(dialog));
}

kit::Dialog* open_confirm(QWidget* anchor, const ConfirmTexts& texts, const char* text_id,
                          std::function<void()> action) {
    kit::Root* root = anchor ? kit::Root::of(anchor) : nullptr;
    if (!root)
        return nullptr;
    auto* dialog = new kit::Dialog(*root);
    dialog->set_title(texts.title);
    dialog->set_texts({texts.confirm, texts.cancel});
    delete_when_closed(dialog);
    auto* message = ui_kit::widgets::plain(new QLabel(QString::fromStdString(texts.text)));
    message->setObjectName(text_id);
    message->setWordWrap(true);
    dialog->set_content(message);
    dialog->open(std::move(action));
    return dialog;
}

} // namespace ostrel_ui::confirm_dialog
