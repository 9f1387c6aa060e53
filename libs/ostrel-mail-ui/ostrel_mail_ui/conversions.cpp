/*
 * Turns stored accounts, folders and candidates into the labels, records and tree nodes that the
 * views show. The functions keep no state between calls. Those that take a list and return one
 * give exactly one entry per input entry, so an index into the result also fits the input.
 * next_recipient_candidate instead advances the caller's span, so repeated calls walk through the
 * candidates.
 */
#include <QVBoxLayout>
#include <QWidget>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <utility>

namespace ostrel_mail_ui::conversions {

std::string account_label(const Account& account) {
    return reading::format_mailbox(account.name, account.email);
}

std::vector<std::string> account_labels(const std::vector<Account>& accounts) {
    std::vector<std::string> out;
    out.reserve(accounts.size());
    for (const Account& a : accounts) {
        out.push_back(account_label(a));
    }
    return out;
}

std::vector<AccountRecord> account_records(const std::vector<Account>& accounts) {
    std::vector<AccountRecord> out;
    out.reserve(accounts.size());
    for (const Account& a : accounts) {
        out.push_back(AccountRecord{a.id.str(), account_label(a), a.name, a.email});
    }
    return out;
}

std::vector<ValueCandidate> explained(std::vector<ValueCandidate> candidates) {
    for (ValueCandidate& c : candidates) {
        // Only an absent explanation is filled in; one that is present but empty stays as it is.
        if (!c.explanation) {
            c.explanation = ostrel_i18n::tr("mail-search-about-contact");
        }
    }
    return candidates;
}

std::optional<quoting::Candidate>
next_recipient_candidate(std::span<const quoting::Candidate>& remaining,
                         quoting::RecipientFilter& filter) {
    while (!remaining.empty()) {
        const quoting::Candidate& c = remaining.front();
        // The span shrinks before the filter is asked, so a rejected candidate is used up too. `c`
        // stays valid because it refers to the caller's array, not to the span. With A, B, C and a
        // filter that drops only A, the call returns B and leaves C.
        remaining = remaining.subspan(1);
        if (filter.keep(c)) {
            return c;
        }
    }
    return std::nullopt;
}

std::vector<TreeItem> favourite_items(std::span<const Folder> folders) {
    std::vector<TreeItem> out;
    out.reserve(folders.size());
    for (const Folder& f : folders) {
        out.push_back(TreeItem{module::favourite_item_id(f.id.view()),
                               module::folder_display_name(f.role, f.name),
                               {},
                               false});
    }
    return out;
}

std::vector<TreeItem> account_items(std::vector<AccountNode> accounts) {
    std::vector<TreeItem> out;
    out.reserve(accounts.size());
    for (AccountNode& a : accounts) {
        // `accounts` was taken by value, so names and folder lists can be moved out of it.
        out.push_back(TreeItem{module::account_item_id(a.id.view()), std::move(a.name),
                               std::move(a.folders), true});
    }
    return out;
}

QWidget* form_row(const std::string& label, QWidget* field, const char* id) {
    using ostrel_ui::text_line::TextLine;
    // The row has no parent yet, so the caller must place it in a layout or give it one. Adding
    // `field` to the column makes the row its parent, and the field is then deleted with the row.
    auto* row = new QWidget;
    if (id)
        row->setObjectName(QString::fromStdString(ui_kit::ElementId(id).str()));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(ui_kit::widgets::Metrics::scaled(4)));
    auto* text = new TextLine(14, 400, "muted.foreground", TextLine::Mode::Elide, row);
    text->set_text(QString::fromStdString(label));
    column->addWidget(text);
    column->addWidget(field);
    return row;
}

} // namespace ostrel_mail_ui::conversions
