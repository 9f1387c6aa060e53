#include "ostrel_ui/compose_header/compose_header.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/button.hpp>

namespace ostrel_ui::compose_header {
namespace {

namespace kit = ui_kit::widgets;
using detail::bare;
using detail::clear;
using detail::drop;
using detail::px;
using text_line::TextLine;

// A field's first line is at most this tall (a recipient box of one line); a taller control has
// wrapped chips or lines below, and its label stays level with the first line.
constexpr int kFirstLine = 32;

} // namespace

ComposeHeaderWidget* ComposeHeader::render(QWidget* parent) const {
    return new ComposeHeaderWidget(*this, parent);
}

ComposeHeaderWidget::ComposeHeaderWidget(const ComposeHeader& value, QWidget* parent)
    : QWidget(parent) {
    setObjectName("compose-header");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* root = bare(new QVBoxLayout(this), 0);

    action_row_ = new QWidget(this);
    action_row_->setObjectName("compose-header-actions");
    auto* actions = bare(new QHBoxLayout(action_row_), px(4));
    actions->setContentsMargins(px(8), px(8), px(8), 0);
    root->addWidget(action_row_);

    auto* main = new QWidget(this);
    main->setObjectName("compose-header-main");
    auto* main_row = bare(new QHBoxLayout(main), px(12));
    main_row->setContentsMargins(px(12), px(12), px(12), px(12));
    leading_box_ = new QWidget(main);
    leading_box_->setObjectName("compose-header-leading");
    leading_box_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bare(new QVBoxLayout(leading_box_), 0);
    main_row->addWidget(leading_box_, 0, Qt::AlignTop);
    fields_ = new QWidget(main);
    fields_->setObjectName("compose-header-fields");
    fields_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bare(new QVBoxLayout(fields_), px(8));
    main_row->addWidget(fields_, 1, Qt::AlignTop);
    root->addWidget(main);
    apply(value);
}

void ComposeHeaderWidget::apply(const ComposeHeader& value) {
    apply_actions(value.actions);

    QLayout* leading = leading_box_->layout();
    clear(leading);
    if (leading_ && leading_.data() != value.leading)
        drop(leading_);
    leading_ = value.leading;
    if (value.leading) {
        value.leading->setParent(leading_box_);
        leading->addWidget(value.leading);
        value.leading->show();
    }
    leading_box_->setVisible(value.leading != nullptr);

    apply_fields(value.fields);
}

void ComposeHeaderWidget::apply_actions(const std::vector<ComposeHeaderAction>& actions) {
    // Buttons by element id, as elsewhere: a kept button keeps its focus.
    std::map<std::string, kit::Button*> existing;
    for (auto* button : action_row_->findChildren<kit::Button*>(Qt::FindDirectChildrenOnly))
        existing[button->objectName().toStdString()] = button;
    auto* layout = static_cast<QHBoxLayout*>(action_row_->layout());
    clear(layout);
    layout->addStretch(1);
    on_click_.clear();
    for (const auto& action : actions) {
        const std::string& id = action.id.str();
        kit::Button* button = nullptr;
        if (auto it = existing.find(id); it != existing.end()) {
            button = it->second;
            existing.erase(it);
        } else {
            button = new kit::Button(action_row_);
            button->setObjectName(QString::fromStdString(id));
            button->set_variant(kit::ButtonVariant::Ghost);
            button->set_size(kit::ButtonSize::Small);
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                // A copy: the handler may apply a new value, which replaces the map.
                auto it = on_click_.find(id);
                if (it == on_click_.end() || !it->second)
                    return;
                auto fn = it->second;
                fn();
            });
        }
        button->set_icon(icons::path(action.icon));
        button->set_label(action.label);
        button->set_tooltip(action.tooltip.value_or(std::string()));
        on_click_[id] = action.on_click;
        layout->addWidget(button);
        button->show();
    }
    for (auto& [id, button] : existing)
        drop(button);
    action_row_->setVisible(!actions.empty());
}

void ComposeHeaderWidget::apply_fields(const std::vector<ComposeField>& fields) {
    auto* column = static_cast<QVBoxLayout*>(fields_->layout());
    for (auto& old : controls_) {
        if (old && std::ranges::none_of(
                       fields, [&](const ComposeField& f) { return f.control == old.data(); }))
            drop(old);
    }
    controls_.clear();
    auto rows = fields_->findChildren<QWidget*>("compose-header-row", Qt::FindDirectChildrenOnly);
    while (rows.size() > qsizetype(fields.size())) {
        QWidget* row = rows.takeLast();
        // Controls still listed move to another row below; only the row itself goes.
        for (auto* child : row->findChildren<QWidget*>("compose-header-control"))
            for (auto* control : child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                control->setParent(fields_);
        drop(row);
    }
    while (rows.size() < qsizetype(fields.size())) {
        auto* row = new QWidget(fields_);
        row->setObjectName("compose-header-row");
        auto* row_layout = bare(new QHBoxLayout(row), px(8));
        auto* label = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide, row);
        label->setObjectName("compose-header-label");
        label->setFixedWidth(px(kLabelWidth));
        auto* control = new QWidget(row);
        control->setObjectName("compose-header-control");
        control->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A control that keeps its own width stays at the start instead of being centred.
        bare(new QHBoxLayout(control), 0);
        row_layout->addWidget(label, 0, Qt::AlignTop);
        row_layout->addWidget(control, 1);
        column->addWidget(row);
        row->show();
        rows.push_back(row);
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QWidget* row = rows[qsizetype(i)];
        auto* label = row->findChild<TextLine*>("compose-header-label");
        label->set_text(QString::fromStdString(fields[i].label));
        auto* box = row->findChild<QWidget*>("compose-header-control");
        clear(box->layout());
        if (QWidget* control = fields[i].control) {
            if (control->parentWidget() != box)
                control->setParent(box);
            auto* line = static_cast<QHBoxLayout*>(box->layout());
            // At the top of its row, as its label, even when the row is given more height.
            line->addWidget(control, 1, Qt::AlignTop);
            line->addStretch(0);
            // The label's text is centred in a box as tall as the control's first line.
            const int first = control->sizeHint().height();
            label->setFixedHeight(std::max(label->sizeHint().height(),
                                           first > 0 ? std::min(first, px(kFirstLine))
                                                     : px(kFirstLine)));
            control->show();
            controls_.emplace_back(control);
        }
    }
}

} // namespace ostrel_ui::compose_header
