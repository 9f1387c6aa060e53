#include "ostrel_people_ui/dialogs.hpp"

#include <QEvent>
#include <QLabel>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel_people_ui::dialogs {
namespace {

namespace kit = ui_kit::widgets;
using module::PeopleModule;

// Deletes the dialog once it closed, after the handler that closed it has returned.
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

kit::Dialog* confirm(QWidget* anchor, std::string_view title_key, const std::string& text,
                     const char* message_id, std::function<void()> action) {
    kit::Root* root = anchor ? kit::Root::of(anchor) : nullptr;
    if (!root)
        return nullptr;
    auto* dialog = new kit::Dialog(*root);
    dialog->set_title(ostrel_i18n::tr(title_key));
    dialog->set_texts(
        {ostrel_i18n::tr("people-delete-confirm"), ostrel_i18n::tr("people-editor-cancel")});
    dialog->installEventFilter(new DeleteWhenClosed(dialog));
    auto* message = new QLabel(QString::fromStdString(text));
    message->setObjectName(message_id);
    message->setWordWrap(true);
    dialog->set_content(message);
    dialog->open(std::move(action));
    return dialog;
}

// The copy is taken out on first use, so a second confirm does nothing.
template <class T, class F>
std::function<void()> once_on_module(const module::ModuleRef& weak, T copy, F fn) {
    auto held = std::make_shared<std::optional<T>>(std::move(copy));
    return [weak, held, fn = std::move(fn)] {
        if (!*held)
            return;
        T value = std::move(**held);
        held->reset();
        if (const auto h = weak.upgrade())
            h->update([&](PeopleModule& m, PeopleModule::Ctx& ctx) { fn(m, value, ctx); });
    };
}

} // namespace

kit::Dialog* delete_contact_dialog(QWidget* anchor, const module::ModuleRef& module,
                                   module::ContactEntry contact, const std::string& question) {
    return confirm(anchor, "people-delete-title", question, "people-delete-question",
                   once_on_module(module, std::move(contact), [](auto& m, auto& c, auto& ctx) {
                       m.delete_contact_confirmed(c, ctx);
                   }));
}

kit::Dialog* delete_group_dialog(QWidget* anchor, const module::ModuleRef& module,
                                 module::GroupInfo group, const std::string& question) {
    return confirm(anchor, "people-group-delete-title", question, "people-group-delete-question",
                   once_on_module(module, std::move(group), [](auto& m, auto& g, auto& ctx) {
                       m.delete_group_confirmed(g, ctx);
                   }));
}

} // namespace ostrel_people_ui::dialogs
