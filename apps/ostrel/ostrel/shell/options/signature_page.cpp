/*
 * Keeps the selected signature, the name field and the editor in step with the settings store.
 * Typing raises an event that writes to the store; the store's notification leads back into
 * select, which settles what to show and refills the two inputs only when another signature is to
 * be loaded, and that ends the loop. A page fresh from create has no accounts, so set_accounts has
 * to run before anything can be selected. Deletion goes through a prompt that holds the page
 * weakly.
 */
#include "ostrel/shell/options/signature_page.hpp"

#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <ostrel_core/text.hpp>
#include <fmt/format.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_widgets.hpp>
#include <ostrel_mail_ui/signatures.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel::shell::options::signatures {

namespace {

namespace kit = ui_kit::widgets;

// Null when either id is absent or names nothing, so callers need no checks of their own. The
// pointer leads into the store's record and must not be held across a store update, which may move
// or remove the item.
const Signature* find_item(const Settings& settings, const std::optional<std::string>& account,
                           const std::optional<std::string>& id) {
    if (!account || !id)
        return nullptr;
    auto set = settings.signatures.find(*account);
    if (set == settings.signatures.end())
        return nullptr;
    auto item =
        std::ranges::find_if(set->second.items, [&](const Signature& s) { return s.id == *id; });
    return item == set->second.items.end() ? nullptr : &*item;
}

const std::vector<Signature>* items_of(const Settings& settings,
                                       const std::optional<std::string>& account) {
    if (!account)
        return nullptr;
    auto set = settings.signatures.find(*account);
    return set == settings.signatures.end() ? nullptr : &set->second.items;
}

// The question of the prompt, in the popover's text colour of the current theme.
class Question final : public QLabel {
public:
    explicit Question(const QString& text) : QLabel(text) {
        setObjectName("opt-sig-delete-question");
        // Names come from the user: as plain text a name like "<b>Me</b>" is shown letter for
        // letter, where QLabel would otherwise detect and render the markup.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(ostrel_ui::detail::sized(font(), 0.875));
        recolor();
        theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { recolor(); });
    }

private:
    void recolor() {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, kit::theme_color("popover.foreground"));
        setPalette(p);
    }

    ui_kit::Subscription theme_;
};

} // namespace

SignaturePage::SignaturePage(ui_kit::Handle<SettingsStore> settings, NameInput name_input,
                             Editor editor)
    : settings_(std::move(settings)), name_input_(std::move(name_input)),
      editor_(std::move(editor)) {}

// The inputs are made and filled first, then the page, then the subscriptions, which need a page
// to call. While loaded_ is empty an event stores nothing: rename_from_input and store_editor_html
// both return.
ui_kit::Handle<SignaturePage> SignaturePage::create(ui_kit::App& app,
                                                    ui_kit::Handle<SettingsStore> settings) {
    auto name_input = app.make<kit::TextInputState>();
    name_input.update([](kit::TextInputState& s, ui_kit::UpdateContext<kit::TextInputState>&) {
        s.placeholder = ostrel_i18n::tr("options-signature-name");
    });
    auto editor = rich_text::editor::RichTextEditor::create(
        app, ostrel_mail_ui::signatures::signature_document("").blocks());
    editor.update([](rich_text::editor::RichTextEditor& e,
                     rich_text::editor::RichTextEditor::Ctx& ctx) {
        e.set_texts(ostrel_mail_ui::session::compose_editor_texts(), ctx);
    });
    auto page = app.make<SignaturePage>(settings, name_input, editor);
    // The callbacks are kept in the page itself, so a strong handle in them would keep the page
    // alive through its own subscriptions.
    const ui_kit::Weak<SignaturePage> weak = page.downgrade();
    auto with_page = [weak](auto fn) {
        if (auto handle = weak.upgrade())
            handle->update([&](SignaturePage& p, Ctx& ctx) { fn(p, ctx); });
    };
    page.update([&](SignaturePage& p, Ctx&) {
        p.subscriptions_.push_back(ui_kit::subscribe<kit::TextInputEvent>(
            name_input, [with_page](const kit::TextInputEvent& event) {
                if (std::holds_alternative<kit::TextChanged>(event))
                    with_page([](SignaturePage& page, Ctx& ctx) { page.rename_from_input(ctx); });
            }));
        p.subscriptions_.push_back(ui_kit::subscribe<rich_text::editor::RichTextEvent>(
            editor, [with_page](const rich_text::editor::RichTextEvent& event) {
                if (std::holds_alternative<rich_text::editor::Changed>(event))
                    with_page([](SignaturePage& page, Ctx& ctx) { page.store_editor_html(ctx); });
            }));
        // A signature removed or renamed elsewhere moves the page along.
        p.subscriptions_.push_back(ui_kit::observe(settings, [with_page] {
            // Runs after the page's own writes too; select then finds loaded_ unchanged and leaves
            // the typing alone.
            with_page([](SignaturePage& page, Ctx& ctx) { page.select(page.selected(), ctx); });
        }));
    });
    return page;
}

void SignaturePage::set_accounts(AccountList accounts, Ctx& ctx) {
    accounts_ = std::move(accounts);
    select(selected_, ctx);
}

void SignaturePage::set_account(std::string id, Ctx& ctx) {
    // Without this check an unlisted id would make select fall back to the first account, moving
    // the page away from the one shown.
    if (std::ranges::none_of(accounts_, [&](const AccountListItem& a) { return a.id == id; }))
        return;
    account_ = std::move(id);
    selected_.reset();
    select(std::nullopt, ctx);
}

// The id is taken by value because callers pass selected(), which is reset below before the id is
// used. With items a, b, c and b selected, removing b leads here with b, finds it gone and selects
// a; removing c keeps b.
void SignaturePage::select(std::optional<std::string> id, Ctx& ctx) {
    const bool listed = account_ && std::ranges::any_of(accounts_, [&](const AccountListItem& a) {
                            return a.id == *account_;
                        });
    if (!listed)
        account_ = accounts_.empty() ? std::nullopt : std::optional(accounts_.front().id);

    const Settings& settings = settings_.read().settings;
    const std::vector<Signature>* items = items_of(settings, account_);
    selected_.reset();
    if (items != nullptr && !items->empty())
        selected_ = find_item(settings, account_, id) ? id : std::optional(items->front().id);

    const Signature* item = find_item(settings, account_, selected_);
    // The account is part of the pair, so moving between accounts refills the inputs even if both
    // use the same signature id.
    std::optional<Loaded> now;
    if (item)
        now = Loaded(*account_, *selected_);
    // A stored keystroke comes back here through the store's observer, and refilling then would
    // replace the document under the typing user. The price: a text altered in the store for the
    // signature already loaded does not reach the inputs.
    if (now != loaded_) {
        // Copies: the store's record may change while the editor hands on its event.
        const std::string name = item ? item->name : std::string();
        auto document = ostrel_mail_ui::signatures::signature_document(item ? item->html : "");
        // Set before the inputs are filled: the editor's change event writes under loaded_, and
        // with the old pair in place the new document would be stored in the signature just left.
        loaded_ = std::move(now);
        name_input_.update([&](kit::TextInputState& s, ui_kit::UpdateContext<kit::TextInputState>& c) {
            s.set_text(name, c);
        });
        editor_.update([&](rich_text::editor::RichTextEditor& e,
                           rich_text::editor::RichTextEditor::Ctx& c) {
            e.set_document(document.blocks(), c);
        });
    }
    ctx.notify();
}

void SignaturePage::delete_signature(std::string_view id, Ctx& ctx) {
    (void)ctx;
    if (!account_)
        return;
    // Copies, because the arguments may point into state that the update changes.
    const std::string account = *account_;
    const std::string target(id);
    settings_.update([&](SettingsStore& store, SettingsStore::Context& store_ctx) {
        store.remove_signature(store_ctx, account, target);
    });
}

// False has three causes: nothing is selected, the store refuses the name, or the signature is
// gone. Only the last selects again, so clearing the field while typing neither brings the old
// name back nor moves the selection.
bool SignaturePage::rename(std::string_view name, Ctx& ctx) {
    if (!account_ || !selected_)
        return false;
    const std::string account = *account_;
    const std::string id = *selected_;
    const bool renamed = settings_.update([&](SettingsStore& store, SettingsStore::Context& sctx) {
        return store.rename_signature(sctx, account, id, name);
    });
    // Gone meanwhile: the next one takes its place.
    if (!renamed && !find_item(settings_.read().settings, account_, selected_))
        select(selected_, ctx);
    return renamed;
}

void SignaturePage::rename_from_input(Ctx& ctx) {
    if (!loaded_)
        return;
    const std::string text = name_input_.read().text;
    rename(text, ctx);
}

void SignaturePage::store_editor_html(Ctx& ctx) {
    (void)ctx;
    if (!loaded_)
        return;
    const auto& [account, id] = *loaded_;
    const rte_model::doc::Document& document = editor_.read().state.document();
    // Documents are compared rather than HTML strings, so markup that is written differently but
    // reads as the same document is not stored again.
    if (const Signature* item = find_item(settings_.read().settings, loaded_->first,
                                          std::optional(loaded_->second));
        item && ostrel_mail_ui::signatures::signature_document(item->html) == document)
        return;
    std::string html = ostrel_mail_ui::signatures::signature_html(document);
    settings_.update([&](SettingsStore& store, SettingsStore::Context& sctx) {
        store.set_signature_html(sctx, account, id, std::move(html));
    });
}

AccountSignatures SignaturePage::account_signatures() const {
    if (!account_)
        return {};
    const Settings& settings = settings_.read().settings;
    auto set = settings.signatures.find(*account_);
    return set == settings.signatures.end() ? AccountSignatures{} : set->second;
}

std::optional<std::string> SignaturePage::create_signature(bool from_template, Ctx& ctx) {
    // The account has to be in the list, not merely set, because the template takes the display
    // name from there.
    auto listed = std::ranges::find_if(accounts_, [&](const AccountListItem& a) {
        return account_ && a.id == *account_;
    });
    if (listed == accounts_.end())
        return std::nullopt;
    // The signature is added to a copy and the whole set replaced in one store update; for an
    // account without an entry the copy starts empty.
    AccountSignatures set = account_signatures();
    std::string id;
    if (from_template) {
        auto made = ostrel_mail_ui::session::default_signature(listed->name);
        id = set.add(made.name, std::move(made.html));
    } else {
        id = set.add(unique_signature_name(set, ostrel_i18n::tr("options-signature-new-name")), "");
    }
    const std::string account = *account_;
    settings_.update([&](SettingsStore& store, SettingsStore::Context& sctx) {
        store.replace_account_signatures(sctx, account, set);
    });
    // Only after the store has the signature: earlier, select would not find the id and would
    // choose the first one.
    select(id, ctx);
    return id;
}

void SignaturePage::set_default(DefaultSignature which, std::optional<std::string> id, Ctx& ctx) {
    (void)ctx;
    if (!account_)
        return;
    const std::string account = *account_;
    settings_.update([&](SettingsStore& store, SettingsStore::Context& sctx) {
        store.set_default_signature(sctx, account, which, std::move(id));
    });
}

// Names are compared exactly and gaps are used: with "Signatur" and "Signatur 3" present, the base
// "Signatur" gives "Signatur 2". The loop ends because n signatures can block at most n of the
// numbered names.
std::string unique_signature_name(const AccountSignatures& set, std::string_view base) {
    auto taken = [&](std::string_view name) {
        return std::ranges::any_of(set.items, [&](const Signature& s) { return s.name == name; });
    };
    if (!taken(base))
        return std::string(base);
    for (unsigned counter = 2;; ++counter) {
        std::string name = fmt::format("{} {}", base, counter);
        if (!taken(name))
            return name;
    }
}

// An absent default compares unequal to the id and so gives no mark.
std::string signature_marks(const AccountSignatures& set, std::string_view id) {
    std::string marks;
    if (set.default_new == id)
        marks = ostrel_i18n::tr("options-signature-mark-new");
    if (set.default_reply == id) {
        if (!marks.empty())
            marks += " · ";
        marks += ostrel_i18n::tr("options-signature-mark-reply");
    }
    return marks;
}

// The selection is renewed in the same update as the removal, so the removed id does not stay in
// selected_ until the store's observer runs.
bool confirm_delete(std::string_view id, const ui_kit::Weak<SignaturePage>& page) {
    const std::string target(id);
    if (auto handle = page.upgrade())
        handle->update([&](SignaturePage& p, SignaturePage::Ctx& ctx) {
            p.delete_signature(target, ctx);
            p.select(p.selected(), ctx);
        });
    return true;
}

kit::Dialog* confirm_delete_signature(QWidget* from, std::string id, std::string name,
                                      ui_kit::Weak<SignaturePage> page) {
    // Without a Root there is no window to show the prompt in: the caller gets null and nothing is
    // deleted.
    kit::Root* root = from ? kit::Root::of(from) : nullptr;
    if (root == nullptr)
        return nullptr;
    auto* dialog = new kit::Dialog(*root);
    dialog->set_title(ostrel_i18n::tr("options-signature-delete"));
    dialog->set_content(new Question(QString::fromStdString(
        ostrel_i18n::tr_args("options-signature-delete-question", {{"name", name}}))));
    dialog->set_texts({ostrel_i18n::tr("options-delete"), ostrel_i18n::tr("options-cancel")});
    // The handler owns its id and holds the page weakly, so an open prompt does not keep the page
    // alive.
    dialog->on_ok(
        [id = std::move(id), page = std::move(page)] { return confirm_delete(id, page); });
    // Made for one question: once closed it goes, so none pile up in the window.
    ostrel_ui::confirm_dialog::delete_when_closed(dialog);
    dialog->open();
    return dialog;
}

} // namespace ostrel::shell::options::signatures
