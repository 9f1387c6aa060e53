// The sign-in panel's widget: a card with one column of retained children, one per element id,
// brought to `panel_elements` at every sync.
#include "ostrel/sign_in/panel.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <ostrel_core/check.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <ui_kit/widgets/accessible_role.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::sign_in {

using ostrel_i18n::tr;
using ui_kit::ElementId;
using Kind = PanelElement::Kind;

namespace {

constexpr const char* kErrorColor = "danger.background";
constexpr const char* kHintColor = "muted.foreground";

// `key` serves both as the element id and as the translation key, so using one key twice in a step
// would give two elements the same retained child.
PanelElement text_line(const char* key, std::string color = {}) {
    return {Kind::Text, ElementId(key), tr(key), std::move(color), std::nullopt, false};
}

PanelElement button(const char* key, SignInPanelEvent press, bool primary) {
    return {Kind::Button, ElementId(key), tr(key), {}, std::move(press), primary};
}

} // namespace

std::optional<PanelElement> optional_text_line(ElementId id, const std::optional<std::string>& text,
                                               std::string color) {
    // Only a missing value drops the line; a present but empty string still yields an element.
    if (!text)
        return std::nullopt;
    return PanelElement{Kind::Text, std::move(id), *text, std::move(color), std::nullopt, false};
}

// Builds the list afresh from the panel's state at each call. Ids must be unique within one list
// and keep the same kind across steps, because the view finds a child by its id and casts it by
// its kind.
std::vector<PanelElement> panel_elements(const SignInPanel& panel) {
    std::vector<PanelElement> out;
    out.push_back({Kind::Heading, ElementId("signin-title"), tr("signin-title"), {}, {}, false});
    // The problem is held apart from the step, so the notice stays on top while the steps below it
    // change.
    if (panel.problem())
        out.push_back({Kind::Notice, ElementId("signin-notice"), *panel.problem(), {}, {}, false});
    auto line = [&](std::optional<PanelElement> element) {
        if (element)
            out.push_back(std::move(*element));
    };
    std::visit(
        [&](const auto& step) {
            using S = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<S, AddressStep>) {
                out.push_back(text_line("signin-address-intro"));
                out.push_back({Kind::Field,
                               ElementId("signin-address"),
                               tr("signin-address-placeholder"),
                               {},
                               {},
                               false});
                line(optional_text_line(ElementId("signin-error"), step.error, kErrorColor));
                out.push_back(button("signin-continue", PanelContinue{}, true));
            } else if constexpr (std::is_same_v<S, LookingStep>) {
                out.push_back(text_line("signin-looking", kHintColor));
            } else if constexpr (std::is_same_v<S, ConfirmStep>) {
                out.push_back(
                    {Kind::Text, ElementId("signin-confirm"), step.text, {}, std::nullopt, false});
                out.push_back(text_line("signin-browser-hint", kHintColor));
                line(optional_text_line(ElementId("signin-note"), step.note, kErrorColor));
                out.push_back(button("signin-open-browser", PanelOpenBrowser{}, true));
                out.push_back(button("signin-back", PanelBack{}, false));
            } else {
                // Makes a newly added step type fail to compile here instead of being drawn as the
                // waiting step.
                static_assert(std::is_same_v<S, WaitingStep>);
                out.push_back(text_line("signin-waiting"));
                out.push_back(text_line("signin-waiting-hint", kHintColor));
                out.push_back(button("signin-copy-link", PanelCopyLink{}, false));
                out.push_back(button("signin-cancel", PanelCancel{}, false));
            }
        },
        panel.step());
    return out;
}

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::detail::qstring;

// Rounds to the nearest whole pixel, halves away from zero: a scaled value of 17.5 gives 18, where
// a plain cast would give 17.
int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

void set_text_color(QWidget* widget, const std::string& name) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color(name));
    widget->setPalette(palette);
}

// The panel's title is its heading for assistive technology, named by the text it shows.
class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Heading), label_(label) {}
    // Only the name is answered here, read from the label at each request, so it follows a changed
    // title; the other texts stay with the base class.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return label_->text();
        return QAccessibleWidget::text(t);
    }

private:
    QLabel* label_;
};

constexpr const char* kHeadingProperty = "ostrel_signin_heading";

// Returning null lets Qt go on to its other factories, so labels elsewhere in the program, which
// lack the property, keep their usual interface.
QAccessibleInterface* heading_interface(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (!label || !label->property(kHeadingProperty).toBool())
        return nullptr;
    return new HeadingAccessible(label);
}

QLabel* new_label(Kind kind, QWidget* parent) {
    // The static's initialiser runs once, with the first label made, so the factory is in place
    // before a heading can be asked for its interface.
    static const bool installed = (QAccessible::installFactory(&heading_interface), true);
    (void)installed;
    auto* label = new QLabel(parent);
    // The mark `heading_interface` looks for. It is set only at creation, like the font below, so
    // a retained label cannot turn from text into heading.
    label->setProperty(kHeadingProperty, kind == Kind::Heading);
    label->setWordWrap(true);
    // Markup characters in an error or account text are shown as typed instead of being
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    // Wraps to the card's width instead of widening it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    if (kind == Kind::Heading) {
        label->setFont(ostrel_ui::detail::sized(label->font(), 1.25, QFont::DemiBold));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    } else {
        label->setFont(ostrel_ui::detail::sized(label->font(), 0.875));
    }
    return label;
}

// `isAncestorOf` is false for the widget itself, hence the separate comparison.
bool holds_focus(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

class SignInPanelView final : public kit::View<SignInPanel> {
public:
    SignInPanelView(ui_kit::Handle<SignInPanel> panel, QWidget* parent)
        : View(std::move(panel), parent), column_(new QVBoxLayout(this)) {
        setObjectName("signin-panel");
        // Keeps the focus inside the panel while a step has no control (looking up); read as
        // the pane its title names.
        setFocusPolicy(Qt::ClickFocus);
        kit::set_accessible_role(this, QAccessible::Pane);
        setAccessibleName(QString::fromStdString(ostrel_i18n::tr("signin-title")));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        column_->setContentsMargins(px(24), px(24), px(24), px(24));
        column_->setSpacing(px(12));
        // The first fill; it needs `column_`, which the initialiser list has already set.
        sync();
    }

protected:
    void sync() override {
        const std::vector<PanelElement> elements = panel_elements(entity().read());
        // Taken before any child is hidden, because hiding the focused widget moves the focus away
        // and the answer would be lost.
        const bool had_focus = holds_focus(this);

        // Collected apart from `children_`, which `place` still searches for the widgets to reuse.
        // Going from the address step to looking up, `signin-title` is reused and `signin-looking`
        // created, while the intro, field and Continue are left over for removal below.
        std::map<std::string, QPointer<QWidget>> keep;
        for (const PanelElement& element : elements)
            keep[element.id.str()] = place(element);
        for (auto& [id, widget] : children_) {
            if (!keep.count(id) && widget) {
                // Deletion waits for the event loop, so until then the widget must be neither
                // visible nor a child of the panel.
                widget->hide();
                widget->setParent(nullptr);
                // Later: its own click may have led here.
                widget->deleteLater();
            }
        }
        children_ = std::move(keep);
        // Rebuilt from the current elements, so a click from a button that has just been removed
        // finds no entry and is ignored.
        press_.clear();
        for (const PanelElement& element : elements)
            if (element.press)
                press_[element.id.str()] = *element.press;

        // Deleting a layout item frees only the item, not its widget, so the retained children
        // survive while the column is refilled in the new order.
        while (QLayoutItem* item = column_->takeAt(0))
            delete item;
        std::vector<QWidget*> tab_chain;
        bool first_button = true;
        for (const PanelElement& element : elements) {
            QWidget* widget = children_[element.id.str()];
            // Sets the group of buttons off from the content above; a second button, such as
            // `signin-back`, gets no extra gap.
            if (element.kind == Kind::Button && first_button) {
                column_->addSpacing(px(4));
                first_button = false;
            }
            column_->addWidget(widget);
            widget->show();
            if (element.kind == Kind::Button || element.kind == Kind::Field)
                tab_chain.push_back(widget);
        }
        // Links neighbours in pairs, starting at 1 so that an empty or single-entry chain makes no
        // call. The confirm step makes one: `signin-open-browser` to `signin-back`.
        for (std::size_t i = 1; i < tab_chain.size(); ++i)
            QWidget::setTabOrder(tab_chain[i - 1], tab_chain[i]);

        // A keyboard user keeps the focus in the panel when the step replaces its controls.
        if (had_focus) {
            // A retained control that still has the focus keeps it, so an error appearing under
            // the address field does not interrupt typing.
            const bool on_control = std::any_of(tab_chain.begin(), tab_chain.end(),
                                                [&](QWidget* w) { return holds_focus(w); });
            // With no control the panel itself takes the focus. When Continue leads to looking up,
            // the chain is empty and the panel holds it; on the confirm step `had_focus` is
            // therefore true and the focus moves on to `signin-open-browser`.
            if (!on_control)
                (tab_chain.empty() ? static_cast<QWidget*>(this) : tab_chain.front())
                    ->setFocus(Qt::OtherFocusReason);
        }
        update();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = ui_kit::App::current().theme().radius_lg();
        painter.setPen(QPen(kit::theme_color("border"), 1));
        painter.setBrush(kit::theme_color("background"));
        // The half-pixel inset keeps the 1-wide border inside the widget: at a width of 200 the
        // outline runs from 0.5 to 199.5 and the pen covers 0 to 1 and 199 to 200. Without it the
        // outer half would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    // The retained child for `element`, created when missing, brought to its text and colour.
    QWidget* place(const PanelElement& element) {
        const std::string& id = element.id.str();
        // A `QPointer` whose widget was destroyed reads as null, so such a child is created again.
        // The count check avoids adding an empty entry for an unknown id.
        QWidget* existing = children_.count(id) ? children_[id].data() : nullptr;
        switch (element.kind) {
        case Kind::Heading:
        case Kind::Text: {
            auto* label = existing ? static_cast<QLabel*>(existing) : new_label(element.kind, this);
            label->setObjectName(qstring(id));
            label->setText(qstring(element.text));
            set_text_color(label, element.color.empty() ? "foreground" : element.color);
            return label;
        }
        case Kind::Notice: {
            ostrel_ui::notice_bar::NoticeBar bar(element.id, element.text);
            // A new bar takes its text through `render`, a retained one through `apply` below; the
            // cast relies on this id having been a notice before.
            auto* widget = existing ? static_cast<ostrel_ui::notice_bar::NoticeBarWidget*>(existing)
                                    : bar.render(this);
            if (existing)
                widget->apply(bar);
            widget->setAccessibleName(qstring(element.text));
            return widget;
        }
        case Kind::Field: {
            const auto& input = entity().read().address_input();
            // Differs after a language change, for example. The comparison keeps an ordinary sync
            // from notifying the field, and the typed text is not touched.
            if (input.read().placeholder != element.text) {
                input.update([&](kit::TextInputState& state, auto& ctx) {
                    state.placeholder = element.text;
                    ctx.notify();
                });
            }
            auto* field = static_cast<kit::TextInput*>(existing);
            if (!field) {
                // The input state belongs to the panel, not to this widget, so text typed earlier
                // is there again when the address step returns with a new field.
                field = new kit::TextInput(input, this);
                // As tall as the buttons, the text clear of the frame.
                field->setMinimumHeight(px(32));
                field->setTextMargins(px(6), 0, px(6), 0);
            }
            field->setObjectName(qstring(id));
            // No visible label: the placeholder names the field.
            field->setAccessibleName(qstring(element.text));
            return field;
        }
        case Kind::Button: {
            auto* button = static_cast<kit::Button*>(existing);
            if (!button) {
                button = new kit::Button(this);
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                // Connected only at creation, otherwise each sync would add another handler and
                // one click would emit several times. The lambda holds its own copy of `id`, since
                // the element it refers to is gone after the sync.
                QObject::connect(button, &QAbstractButton::clicked, this,
                                 [this, id] { pressed(id); });
            }
            button->setObjectName(qstring(id));
            button->set_variant(element.primary ? kit::ButtonVariant::Primary
                                                : kit::ButtonVariant::Ghost);
            button->set_label(element.text);
            return button;
        }
        }
        ostrel_core::check::unreachable("panel element kind out of range");
    }

    // Looks the event up at click time, so a retained button acts on what the latest sync assigned
    // to it.
    void pressed(const std::string& id) {
        const auto found = press_.find(id);
        if (found == press_.end())
            return;
        // Copied because a sync during the update would clear `press_` and leave a reference
        // dangling.
        const SignInPanelEvent event = found->second;
        entity().update([&](SignInPanel& panel, SignInPanel::Ctx& ctx) {
            if (std::holds_alternative<PanelContinue>(event))
                panel.press_continue(ctx);
            else
                panel.press(event, ctx);
        });
    }

    QVBoxLayout* column_;
    // By element id. The widgets are owned by their Qt parent; these pointers only track them.
    std::map<std::string, QPointer<QWidget>> children_;
    std::map<std::string, SignInPanelEvent> press_;
};

} // namespace

// The new widget belongs to `parent`; with a null parent the caller has to delete it.
QWidget* sign_in_panel_view(const ui_kit::Handle<SignInPanel>& panel, QWidget* parent) {
    return new SignInPanelView(panel, parent);
}

} // namespace ostrel::sign_in
