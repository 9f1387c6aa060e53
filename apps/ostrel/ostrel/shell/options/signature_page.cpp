#include "ostrel/shell/options/signature_page.hpp"

#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <ostrel_core/text.hpp>
#include <fmt/format.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/signatures.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel::shell::options::signatures {

namespace {

namespace kit = ui_kit::widgets;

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

// The prompt is made for one question: once it has closed it goes, so none pile up in the
// window.
class DropWhenClosed final : public QObject {
public:
    explicit DropWhenClosed(kit::Dialog* dialog) : QObject(dialog), dialog_(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window that hides with the prompt open keeps it.
        if (watched == dialog_ && event->type() == QEvent::Hide && !dialog_->is_open())
            dialog_->deleteLater();
        return QObject::eventFilter(watched, event);
    }

private:
    kit::Dialog* dialog_;
};

} // namespace

SignaturePage::SignaturePage(ui_kit::Handle<SettingsStore> settings)
    : settings_(std::move(settings)) {}

void SignaturePage::set_accounts(AccountList accounts, Ctx& ctx) {
    accounts_ = std::move(accounts);
    select(selected_, ctx);
}

void SignaturePage::set_account(std::string id, Ctx& ctx) {
    if (std::ranges::none_of(accounts_, [&](const AccountListItem& a) { return a.id == id; }))
        return;
    account_ = std::move(id);
    selected_.reset();
    select(std::nullopt, ctx);
}

void SignaturePage::select(std::optional<std::string> id, Ctx& ctx) {
    const std::optional<std::string> before_account = account_;
    const std::optional<std::string> before_selected = selected_;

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
    const bool same = account_ == before_account && selected_ == before_selected;
    // The field keeps what the user typed while it still stands for the stored name.
    if (!item)
        name_.clear();
    else if (!same || ostrel_core::text::trim(name_) != item->name)
        name_ = item->name;
    ctx.notify();
}

void SignaturePage::delete_signature(std::string_view id, Ctx& ctx) {
    (void)ctx;
    if (!account_)
        return;
    const std::string account = *account_;
    const std::string target(id);
    settings_.update([&](SettingsStore& store, SettingsStore::Context& store_ctx) {
        store.remove_signature(store_ctx, account, target);
    });
}

bool SignaturePage::rename(std::string_view name, Ctx& ctx) {
    if (!account_ || !selected_)
        return false;
    const std::string account = *account_;
    const std::string id = *selected_;
    const bool renamed = settings_.update([&](SettingsStore& store, SettingsStore::Context& sctx) {
        return store.rename_signature(sctx, account, id, name);
    });
    if (renamed) {
        name_ = std::string(name);
        ctx.notify();
        return true;
    }
    if (const Signature* item = find_item(settings_.read().settings, account_, selected_)) {
        name_ = item->name;
        ctx.notify();
    } else {
        // Gone meanwhile: the next one takes its place.
        select(selected_, ctx);
    }
    return false;
}

AccountSignatures SignaturePage::account_signatures() const {
    if (!account_)
        return {};
    const Settings& settings = settings_.read().settings;
    auto set = settings.signatures.find(*account_);
    return set == settings.signatures.end() ? AccountSignatures{} : set->second;
}

std::optional<std::string> SignaturePage::create_signature(bool from_template, Ctx& ctx) {
    auto listed = std::ranges::find_if(accounts_, [&](const AccountListItem& a) {
        return account_ && a.id == *account_;
    });
    if (listed == accounts_.end())
        return std::nullopt;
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
    kit::Root* root = from ? kit::Root::of(from) : nullptr;
    if (root == nullptr)
        return nullptr;
    auto* dialog = new kit::Dialog(*root);
    dialog->set_title(ostrel_i18n::tr("options-signature-delete"));
    dialog->set_content(new Question(QString::fromStdString(
        ostrel_i18n::tr_args("options-signature-delete-question", {{"name", name}}))));
    dialog->set_texts({ostrel_i18n::tr("options-delete"), ostrel_i18n::tr("options-cancel")});
    dialog->on_ok(
        [id = std::move(id), page = std::move(page)] { return confirm_delete(id, page); });
    new DropWhenClosed(dialog);
    dialog->open();
    return dialog;
}

} // namespace ostrel::shell::options::signatures
