/*
 * Turns the verdicts in a `ReadingState` and the result of the sender check into icon badges and a
 * warning notice, each with a popover that explains it. Verdicts first become plain
 * `VerificationItem` or `WhyText` records, and the widgets are built from those records
 * afterwards. `SenderBadgeRow::apply` uses this split: it compares the new records with the ones
 * it last drew and rebuilds its badges only on a difference. Badges and the notice's button share
 * `attach_popover`, which ties a body from `popover_body` to the button that opens it.
 */
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/sender_marks.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <type_traits>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/overlay.hpp>
#include <variant>

namespace ostrel_mail_ui {

namespace {

namespace kit = ui_kit::widgets;
namespace finding = ostrel_core::sender_risk::finding;
using ostrel_i18n::tr;
using ostrel_i18n::tr_args;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::text_line::TextLine;

// Unscaled width; `popover_body` passes it through `Metrics::scaled` before comparing it with text
// widths.
constexpr double kPopoverMaxWidth = 320;
constexpr const char* kSecondary = "muted.foreground";
constexpr const char* kWarning = "warning.background";

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Label (when there is one) over detail; the width is fixed here, so that the overlay, which sizes
// itself by its hint, gets the wrapped height.
QWidget* popover_body(const std::string& label, const std::string& detail) {
    // The body has no parent here; it gets its place when `attach_popover` adds it to the
    // overlay's column.
    auto* body = new QWidget;
    body->setObjectName("popover-body");
    auto* column = new QVBoxLayout(body);
    const int pad = int(std::lround(kit::Metrics::px(0.75)));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(std::lround(kit::Metrics::px(0.25))));
    auto* title = new TextLine(16, 600, "popover.foreground", TextLine::Mode::Wrap);
    title->setObjectName("popover-label");
    title->set_text(qs(label));
    // A hidden widget takes no room in a Qt layout, so a popover without a label starts directly
    // with its detail.
    title->setVisible(!label.empty());
    column->addWidget(title);
    auto* text = new TextLine(14, 400, "popover.foreground", TextLine::Mode::Wrap);
    text->setObjectName("popover-detail");
    text->set_text(qs(detail));
    column->addWidget(text);
    const int max_width = int(std::lround(kit::Metrics::scaled(kPopoverMaxWidth)));
    // The widest text plus the padding on both sides, capped at the maximum. With a pad of 12 and
    // a scale of 1, hints of 100 and 200 give 224, while a hint of 400 gives 424 and is cut to
    // 320, where the text wraps.
    const int natural =
        std::max(label.empty() ? 0 : title->sizeHint().width(), text->sizeHint().width()) + 2 * pad;
    const int width = std::min(max_width, natural);
    body->setFixedWidth(width);
    // The height depends on the width through the wrapping, so it is asked for the final width. A
    // Qt box layout answers -1 when none of its items has a height that depends on width; the
    // plain size hint is used then.
    body->setFixedHeight(column->heightForWidth(width) > 0 ? column->heightForWidth(width)
                                                           : column->sizeHint().height());
    return body;
}

// The trigger's click opens the popover below it, a second click closes it. The popover dies
// with its trigger.
void attach_popover(kit::Button* trigger, const ui_kit::ElementId& id, QWidget* body) {
    auto* overlay = new kit::Overlay(trigger);
    overlay->setObjectName(qs(id.str()));
    overlay->set_gap(kit::Metrics::px(0.25));
    overlay->column()->addWidget(body);
    // The overlay is the context object, so Qt drops the connection when the overlay is destroyed.
    // The `QPointer` turns null at that moment too, which the handler checks before it touches the
    // popup.
    QObject::connect(trigger, &QAbstractButton::clicked, overlay,
                     [popup = QPointer<kit::Overlay>(overlay)] {
                         if (!popup)
                             return;
                         if (popup->is_open())
                             popup->close();
                         else
                             popup->open();
                     });
}

// The common base of the marks and the "External" badge: a small ghost button named after `id`.
// Colours, a visible label and the popover are left to the callers.
kit::Button* icon_button(const ui_kit::ElementId& id, AppIcon icon, const std::string& tooltip,
                         QWidget* parent) {
    auto* button = new kit::Button(parent);
    button->setObjectName(qs(id.str()));
    button->set_variant(kit::ButtonVariant::Ghost);
    button->set_size(kit::ButtonSize::Small);
    button->set_icon(ostrel_ui::icons::path(icon), kit::Metrics::scaled(16));
    button->set_tooltip(tooltip);
    return button;
}

} // namespace

namespace reading {

// Verdict values without a branch here add nothing, so the list holds zero to two items.
// Authentication is pushed before signature, and `header_marks` relies on that order. For example,
// auth 2 with signature 3 gives a `ShieldX` warning followed by an `InfoHexagon` mark that is no
// warning.
std::vector<VerificationItem> verification_texts(const ReadingState& state) {
    std::vector<VerificationItem> out;
    if (state.auth == 1)
        out.push_back({tr("mail-reading-auth-verified"), tr("mail-reading-auth-verified-detail"),
                       false, AppIcon::ShieldCheck});
    else if (state.auth == 2)
        out.push_back({tr("mail-reading-auth-failed"), tr("mail-reading-auth-failed-detail"), true,
                       AppIcon::ShieldX});
    if (state.signature == 1)
        out.push_back({tr("mail-reading-signature-valid"),
                       tr("mail-reading-signature-valid-detail"), false, AppIcon::BadgeCheck});
    else if (state.signature == 2)
        out.push_back({tr("mail-reading-signature-invalid"),
                       tr("mail-reading-signature-invalid-detail"), true, AppIcon::BadgeOff});
    else if (state.signature == 3)
        out.push_back({tr("mail-reading-signature-unverified"),
                       tr("mail-reading-signature-unverified-detail"), false,
                       AppIcon::InfoHexagon});
    return out;
}

// Only a positive authentication mark is dropped; a failed one stays beside the warning. `auth ==
// 1` also guarantees that the list is not empty and that its first item is the authentication
// mark, so erasing `begin()` is valid. A warned message with auth 1 and signature 1 keeps just the
// signature mark.
std::vector<VerificationItem> header_marks(const ReadingState& state, bool sender_warned) {
    std::vector<VerificationItem> out = verification_texts(state);
    // The authentication mark comes first when there is one.
    if (sender_warned && state.auth == 1)
        out.erase(out.begin());
    return out;
}

QWidget* mark_detail_popover(const std::string& label, const std::string& detail) {
    return popover_body(label, detail);
}

kit::Button* sender_mark(std::size_t index, const VerificationItem& item, QWidget* parent) {
    kit::Button* button =
        icon_button(ui_kit::ElementId("sender-mark-button", index), item.icon, item.label, parent);
    button->set_colors({item.warning ? kWarning : kSecondary, ""});
    // Button and popover carry the same index under different id names, so both can be found by
    // position.
    attach_popover(button, ui_kit::ElementId("sender-mark", index),
                   mark_detail_popover(item.label, item.detail));
    return button;
}

std::vector<QWidget*> sender_badges(const ReadingState& state,
                                    const ostrel_core::sender_risk::SenderRisk& check,
                                    bool mark_external) {
    std::vector<QWidget*> out;
    // Indexes count the filtered list: when the "verified" mark is dropped because of a finding,
    // the signature mark becomes index 0 instead of 1.
    const std::vector<VerificationItem> marks = header_marks(state, check.finding.has_value());
    for (std::size_t i = 0; i < marks.size(); ++i)
        out.push_back(sender_mark(i, marks[i]));
    if (check.external && mark_external)
        out.push_back(sender_warning::external_notice());
    return out;
}

// The row starts empty with `shown_` unset. An unset optional differs from every value, so the
// first `apply` always gets past its comparison, even when there is nothing to show.
SenderBadgeRow::SenderBadgeRow(QWidget* parent) : QWidget(parent) {
    setObjectName("sender-badges");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(std::lround(kit::Metrics::px(0.25))));
}

void SenderBadgeRow::apply(const ReadingState& state,
                           const ostrel_core::sender_risk::SenderRisk& check, bool mark_external) {
    // This pair must cover whatever decides the badges that `sender_badges` builds. An input that
    // changes a badge but is not part of it would leave the old badge on screen.
    auto wanted = std::make_pair(header_marks(state, check.finding.has_value()),
                                 check.external && mark_external);
    if (shown_ == wanted)
        return;
    auto* row = static_cast<QHBoxLayout*>(layout());
    // `takeAt` only detaches the item from the layout. The widget remains a child of the row and
    // deleting the item does not delete it, so both are deleted, the widget first because it is
    // reached through the item.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Added to a row that may already be shown: shown explicitly, as Qt leaves them hidden.
    for (QWidget* badge : sender_badges(state, check, mark_external)) {
        row->addWidget(badge);
        badge->show();
    }
    // Without badges the whole row hides, so it takes no space in a surrounding layout.
    setVisible(row->count() > 0);
    shown_ = std::move(wanted);
}

} // namespace reading

namespace sender_warning {

QWidget* detail_popover(const std::string& label, const std::string& detail) {
    return popover_body(label, detail);
}

WhyText why_text(const SenderFinding& f) {
    return std::visit(
        [](const auto& v) -> WhyText {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, finding::Spoofed>) {
                return {"", tr("mail-reading-sender-warning-why-spoofed"), AppIcon::ShieldX};
            } else if constexpr (std::is_same_v<T, finding::Domain>) {
                // The test for a missing `similar` also protects the dereference below:
                // `domain_warning_text` is reached only when there is a domain to compare with.
                // Otherwise the mixed-script text is used, which needs just the sender's domain.
                const bool mixed =
                    v.kind == ostrel_core::sender_risk::LookalikeKind::MixedScript || !v.similar;
                std::string message = mixed ? tr_args("mail-reading-sender-warning-mixed-script",
                                                      {{"domain", v.domain}})
                                            : texts::domain_warning_text(v.domain, *v.similar);
                return {std::move(message), tr("mail-reading-sender-warning-why-domain"),
                        AppIcon::Warning};
            } else {
                // Makes a new kind of finding a compile error here instead of letting it be
                // treated as a name finding.
                static_assert(std::is_same_v<T, finding::Name>);
                return {texts::name_warning_text(v.name, v.address, v.known, v.colleague),
                        tr("mail-reading-sender-warning-why-name"), AppIcon::Warning};
            }
        },
        f);
}

ostrel_ui::notice_bar::NoticeBar warning_notice(const SenderFinding& f,
                                                std::string_view sender_address) {
    WhyText why = why_text(f);
    // `why_text` sees only the finding, so it leaves this message empty; it is filled in here,
    // where the address is known, before the bar takes the text.
    if (std::holds_alternative<finding::Spoofed>(f))
        why.message = tr_args("mail-reading-sender-warning-spoofed",
                              {{"address", std::string(sender_address)}});
    ostrel_ui::notice_bar::NoticeBar bar(ui_kit::ElementId("notice-sender-warning"),
                                         std::move(why.message),
                                         ostrel_ui::notice_bar::NoticeKind::Warning);
    bar.with_icon(why.icon);
    const std::string label = tr("mail-reading-sender-warning-why");
    // The popover is wired to the drawn button (`render_warning_notice`).
    bar.child({ui_kit::ElementId("sender-warning-why-button"), label, {}, AppIcon::Info, label});
    return bar;
}

ostrel_ui::notice_bar::NoticeBarWidget*
render_warning_notice(const SenderFinding& f, std::string_view sender_address, QWidget* parent) {
    auto* widget = warning_notice(f, sender_address).render(parent);
    // The lookup goes by object name, so this string has to stay equal to the element id given in
    // `warning_notice`. If no such button is found, the notice is still returned, without a
    // popover.
    if (auto* button = widget->findChild<kit::Button*>("sender-warning-why-button")) {
        attach_popover(button, ui_kit::ElementId("sender-warning-why"),
                       popover_body("", why_text(f).explanation));
    }
    return widget;
}

// Unlike the marks, this badge shows its text beside the icon; the same text serves as tooltip and
// as popover label.
kit::Button* external_notice(QWidget* parent) {
    const std::string label = tr("mail-reading-sender-external");
    kit::Button* button =
        icon_button(ui_kit::ElementId("sender-external-button"), AppIcon::Globe, label, parent);
    button->set_label(label);
    button->set_colors({kSecondary, ""});
    attach_popover(button, ui_kit::ElementId("sender-external"),
                   detail_popover(label, tr("mail-reading-sender-external-detail")));
    return button;
}

} // namespace sender_warning

} // namespace ostrel_mail_ui
