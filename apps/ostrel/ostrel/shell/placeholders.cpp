#include "ostrel/shell/placeholders.hpp"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <ostrel/shell/chrome.hpp>
#include <ostrel/sources/host/state_view.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_core/quota.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
#include <set>
#include <string_view>
#include <tuple>
#include <ui_kit/widgets/tree_state.hpp>
#include <ui_kit/widgets/view.hpp>
#include <unordered_set>
#include <utility>

namespace ostrel::shell::placeholders {

namespace kit = ui_kit::widgets;
namespace sp = ostrel_ui::split_panes;
namespace store = ostrel_core::store;
using ostrel_ui::nav_tree::NavBadge;
using ostrel_ui::nav_tree::NavTree;
using sp::PaneDescriptor;
using sp::PaneSpec;
using sp::SplitPanesState;
using TreeCtx = kit::TreeState::Context;

namespace {

// The node ids of the mail module's folder tree, so that the expansion remembered now still names
// the same nodes once the module itself shows the folders.
constexpr std::string_view kAccountPrefix = "konto:";
constexpr std::string_view kFolderPrefix = "ordner:";
constexpr std::string_view kFavoritePrefix = "favorit:";
constexpr std::string_view kFavoritesRoot = "favoriten";

// Folder levels below an account; deeper folders are shown at the deepest level, so that a source
// with a very long parent chain cannot exhaust the stack of the nested nodes.
constexpr std::size_t kMaxFolderDepth = 32;

std::string node_id(std::string_view prefix, std::string_view id) {
    std::string out(prefix);
    out.append(id);
    return out;
}

// The folder id of a folder or favourite row.
std::optional<std::string_view> folder_of(std::string_view node) {
    for (std::string_view prefix : {kFolderPrefix, kFavoritePrefix})
        if (node.starts_with(prefix))
            return node.substr(prefix.size());
    return std::nullopt;
}

bool blank(std::string_view text) {
    return ostrel_core::text::trim(text).empty();
}

std::string account_label(const store::Account& account) {
    std::string_view name = ostrel_core::text::trim(account.name);
    if (name.empty())
        return account.email;
    if (blank(account.email))
        return std::string(name);
    return std::string(name) + " <" + account.email + ">";
}

// Without a sign-in the engine still lists its one account, with neither name nor address: it is
// no account of the user's, so it gets no label and no card.
bool anonymous(const store::Account& account) {
    return blank(account.name) && blank(account.email);
}

// The name shown for an account: its own, else its address, else the plain word for a mailbox.
std::string account_title(const store::Account& account) {
    if (!blank(account.name))
        return account.name;
    if (!blank(account.email))
        return account.email;
    return ostrel_i18n::tr("shell-mail-mailbox");
}

} // namespace

// ---- mail ----------------------------------------------------------------------------------

namespace {

struct AccountFolders {
    store::Account account;
    std::vector<store::Folder> folders;
    bool operator==(const AccountFolders&) const = default;
};

struct FolderRef {
    std::size_t account = 0;
    std::size_t folder = 0;
};

// An account listed twice is one account: the source answers its folders by the id.
std::vector<AccountFolders> read_source(const store::MailSource* source) {
    std::vector<AccountFolders> out;
    if (!source)
        return out;
    std::unordered_set<store::AccountId> seen;
    for (store::Account& account : source->accounts()) {
        if (!seen.insert(account.id).second)
            continue;
        std::vector<store::Folder> folders = source->folders(account.id);
        out.push_back({std::move(account), std::move(folders)});
    }
    return out;
}

} // namespace

struct MailPlaceholder::State {
    std::shared_ptr<const store::MailSource> source;
    ui_kit::Handle<kit::TreeState> tree;
    ui_kit::Handle<SplitPanesState> split;
    std::vector<AccountFolders> accounts;
    // Every folder id to its first folder: the source's own lookup by id finds that one too, so a
    // later folder of the same id is not shown.
    std::map<std::string, FolderRef, std::less<>> by_id;
    std::optional<store::FolderId> current;
    std::vector<std::string> favorites;
    std::map<std::string, bool> expanded;
    ui_kit::Subscription tree_events;

    const store::Folder* find(std::string_view id) const {
        auto it = by_id.find(id);
        if (it == by_id.end())
            return nullptr;
        return &accounts[it->second.account].folders[it->second.folder];
    }
    // The folder of a folder or favourite row.
    const store::Folder* folder_of_node(std::string_view node) const {
        std::optional<std::string_view> id = folder_of(node);
        return id ? find(*id) : nullptr;
    }

    bool shown(const store::Folder& folder) const { return find(folder.id) == &folder; }

    void index() {
        by_id.clear();
        for (std::size_t a = 0; a < accounts.size(); ++a)
            for (std::size_t f = 0; f < accounts[a].folders.size(); ++f)
                by_id.emplace(accounts[a].folders[f].id.str(), FolderRef{a, f});
    }

    // An anonymous account gets a row only for its folders to be reached.
    bool has_row(const AccountFolders& entry) const {
        return !anonymous(entry.account) ||
               std::ranges::any_of(entry.folders,
                                   [this](const store::Folder& folder) { return shown(folder); });
    }

    std::optional<store::FolderId> first_inbox() const {
        auto first = std::ranges::find_if(
            accounts, [this](const AccountFolders& entry) { return has_row(entry); });
        if (first == accounts.end())
            return std::nullopt;
        for (const store::Folder& folder : first->folders)
            if (folder.role == store::FolderRole::Inbox && shown(folder))
                return folder.id;
        return std::nullopt;
    }

    std::vector<kit::TreeNode> folder_nodes(const std::vector<store::Folder>& folders) const;
    std::vector<kit::TreeNode> nodes() const;
    bool default_expanded(std::string_view node) const;
};

// The account's folders by their parent links, in the source's order. A folder whose parent is
// missing or itself is a top-level folder; folders caught in a parent cycle follow the top-level
// ones, each once.
std::vector<kit::TreeNode>
MailPlaceholder::State::folder_nodes(const std::vector<store::Folder>& folders) const {
    const std::size_t n = folders.size();
    std::map<std::string_view, std::size_t, std::less<>> position;
    for (std::size_t i = 0; i < n; ++i)
        if (shown(folders[i]))
            position.emplace(folders[i].id.view(), i);
    std::vector<std::vector<std::size_t>> children(n);
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < n; ++i) {
        if (!shown(folders[i]))
            continue;
        const auto& parent = folders[i].parent;
        auto it =
            parent && *parent != folders[i].id ? position.find(parent->view()) : position.end();
        if (it != position.end())
            children[it->second].push_back(i);
        else
            roots.push_back(i);
    }

    // Depth first without recursion, as (folder, level) in the order the rows show.
    std::vector<std::pair<std::size_t, std::size_t>> order;
    std::vector<bool> visited(n, false);
    struct Frame {
        std::size_t folder;
        std::size_t next = 0;
    };
    auto walk = [&](std::size_t start) {
        visited[start] = true;
        order.emplace_back(start, 0);
        std::vector<Frame> stack{{start}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == children[top.folder].size()) {
                stack.pop_back();
                continue;
            }
            std::size_t child = children[top.folder][top.next++];
            if (visited[child])
                continue;
            visited[child] = true;
            order.emplace_back(child, std::min(stack.size(), kMaxFolderDepth - 1));
            stack.push_back({child});
        }
    };
    for (std::size_t root : roots)
        walk(root);
    for (std::size_t i = 0; i < n; ++i)
        if (shown(folders[i]) && !visited[i])
            walk(i);

    // Each row closes the open rows at its level and below before it opens.
    std::vector<kit::TreeNode> top;
    std::vector<kit::TreeNode> open;
    auto close = [&] {
        kit::TreeNode node = std::move(open.back());
        open.pop_back();
        (open.empty() ? top : open.back().children).push_back(std::move(node));
    };
    for (const auto& [i, level] : order) {
        while (open.size() > level)
            close();
        // The engine's own outbox has no server name.
        std::string label = folders[i].name;
        if (blank(label) && folders[i].role == store::FolderRole::Outbox)
            label = ostrel_i18n::tr("shell-folder-outbox");
        open.push_back({node_id(kFolderPrefix, folders[i].id), std::move(label), {}});
    }
    while (!open.empty())
        close();
    return top;
}

std::vector<kit::TreeNode> MailPlaceholder::State::nodes() const {
    std::vector<kit::TreeNode> out;
    kit::TreeNode root{std::string(kFavoritesRoot), ostrel_i18n::tr("shell-mail-favorites"), {}};
    std::set<std::string_view> listed;
    for (const std::string& id : favorites) {
        const store::Folder* folder = find(id);
        if (folder && listed.insert(id).second)
            root.children.push_back({node_id(kFavoritePrefix, id), folder->name, {}});
    }
    if (!root.children.empty())
        out.push_back(std::move(root));
    for (const AccountFolders& entry : accounts)
        if (has_row(entry))
            out.push_back({node_id(kAccountPrefix, entry.account.id), account_title(entry.account),
                           folder_nodes(entry.folders)});
    return out;
}

// Accounts and the favourites open, of the folders only the inbox.
bool MailPlaceholder::State::default_expanded(std::string_view node) const {
    if (node.starts_with(kAccountPrefix) || node == kFavoritesRoot)
        return true;
    const store::Folder* folder = folder_of_node(node);
    return folder && folder->role == store::FolderRole::Inbox;
}

namespace {

using State = MailPlaceholder::State;

void expand_all(const State& s, const std::vector<kit::TreeNode>& nodes, kit::TreeState& tree,
                TreeCtx& ctx) {
    for (const kit::TreeNode& node : nodes) {
        if (node.children.empty())
            continue;
        auto remembered = s.expanded.find(node.id);
        bool open =
            remembered != s.expanded.end() ? remembered->second : s.default_expanded(node.id);
        tree.set_expanded(node.id, open, ctx);
        expand_all(s, node.children, tree, ctx);
    }
}

// Brings the tree to what was read: its nodes, every node's remembered or default expansion, the
// current folder (the first account's inbox when there is none or it is gone) and its row selected.
void show(State& s) {
    if (!s.current || !s.find(*s.current))
        s.current = s.first_inbox();
    std::vector<kit::TreeNode> nodes = s.nodes();
    s.tree.update([&](kit::TreeState& tree, TreeCtx& ctx) {
        if (tree.nodes() != nodes)
            tree.set_nodes(nodes, ctx);
        expand_all(s, tree.nodes(), tree, ctx);
        if (!s.current)
            return;
        std::optional<std::string> selected = tree.selected_id();
        const store::Folder* on_row = selected ? s.folder_of_node(*selected) : nullptr;
        if (on_row && on_row->id == *s.current)
            return;
        if (auto row = tree.index_of(node_id(kFolderPrefix, *s.current)))
            tree.select_index(*row, ctx);
    });
}

// A folder or favourite row makes its folder the current one; any other row (an account, the
// favourites, none) leaves the current folder as it is.
void selection_changed(State& s, MailPlaceholder::Ctx& ctx) {
    std::optional<std::string> selected = s.tree.read().selected_id();
    const store::Folder* folder = selected ? s.folder_of_node(*selected) : nullptr;
    if (!folder || s.current == folder->id)
        return;
    s.current = folder->id;
    ctx.notify();
}

} // namespace

ui_kit::Handle<MailPlaceholder>
MailPlaceholder::create(ui_kit::App& app, std::shared_ptr<const store::MailSource> source) {
    auto handle = app.make<MailPlaceholder>();
    auto tree = app.make<kit::TreeState>();
    auto split = app.make<SplitPanesState>(std::vector<PaneDescriptor>{
        {PaneSpec{480, 260, 160, false}, ostrel_i18n::tr("shell-mail-folders-width")},
        {PaneSpec{std::nullopt, 0, 320, true}, {}},
    });
    handle.update([&](MailPlaceholder& mail, Ctx&) {
        mail.state = std::make_shared<State>(std::move(source), tree, split);
        State& s = *mail.state;
        s.accounts = read_source(s.source.get());
        s.index();
        show(s);
        s.tree_events = ui_kit::subscribe<kit::TreeEvent>(
            tree, [weak = handle.downgrade()](const kit::TreeEvent& event) {
                auto mail = weak.upgrade();
                if (!mail)
                    return;
                mail->update([&](MailPlaceholder& m, Ctx& ctx) {
                    if (const auto* toggled = std::get_if<kit::TreeEvent::Toggled>(&event.value)) {
                        m.state->expanded[toggled->id] = toggled->expanded;
                        ctx.emit(FoldersChanged{});
                    } else {
                        selection_changed(*m.state, ctx);
                    }
                });
            });
    });
    return handle;
}

// The stand-in shows no notices and no messages: failures, sent messages and fetched bodies leave
// the folders and their counts as they are.
void MailPlaceholder::engine_operation_failed(const store::MailSourceError&, const WindowHandle&,
                                              Ctx&) {}
void MailPlaceholder::engine_message_sent(const WindowHandle&, Ctx&) {}
void MailPlaceholder::engine_reading_changed(bool, const WindowHandle&, Ctx&) {}

void MailPlaceholder::engine_data_changed(const WindowHandle&, Ctx& ctx) {
    State& s = *state;
    std::vector<AccountFolders> accounts = read_source(s.source.get());
    if (accounts == s.accounts)
        return;
    s.accounts = std::move(accounts);
    s.index();
    show(s);
    ctx.notify();
}

std::vector<std::string> MailPlaceholder::account_labels() const {
    std::vector<std::string> out;
    for (const AccountFolders& entry : state->accounts)
        if (!anonymous(entry.account))
            out.push_back(account_label(entry.account));
    return out;
}

AccountList MailPlaceholder::account_list() const {
    AccountList out;
    for (const AccountFolders& entry : state->accounts) {
        const store::Account& account = entry.account;
        if (!anonymous(account))
            out.push_back({account.id.str(), account_label(account), account.name, account.email});
    }
    return out;
}

std::vector<ostrel_ui::account_card::AccountCard> MailPlaceholder::source_status() const {
    namespace card = ostrel_ui::account_card;
    std::vector<card::AccountCard> out;
    std::shared_ptr<const ostrel_i18n::Formats> formats;
    for (const AccountFolders& entry : state->accounts) {
        const store::Account& account = entry.account;
        if (anonymous(account))
            continue;
        card::AccountCard value(ui_kit::ElementId("account-card", out.size()),
                                blank(account.name) ? account.email : account.name, account.email);
        std::optional<store::Quota> quota =
            state->source ? state->source->quota(account.id) : std::nullopt;
        if (quota) {
            if (!formats)
                formats =
                    ostrel_i18n::Formats::for_settings(ostrel_i18n::FormatSettings::from_locale_tag(
                        ostrel_i18n::current_language().value_or("en")));
            bool full = ostrel_core::quota::is_nearly_full(*quota);
            value.storage = card::AccountStorage{
                ostrel_i18n::tr_args(full ? "shell-account-storage-full" : "shell-account-storage",
                                     {{"used", formats->format_size(quota->used)},
                                      {"limit", formats->format_size(quota->limit)}}),
                float(ostrel_core::quota::usage_fraction(*quota)), full};
        }
        out.push_back(std::move(value));
    }
    return out;
}

std::optional<std::string> MailPlaceholder::place() const {
    const store::Folder* folder = state->current ? state->find(*state->current) : nullptr;
    if (!folder)
        return std::nullopt;
    return folder->name;
}

const ui_kit::Handle<SplitPanesState>& MailPlaceholder::split() const {
    return state->split;
}

void MailPlaceholder::restore_folders(std::optional<std::vector<std::string>> favorites,
                                      std::optional<std::map<std::string, bool>> expanded,
                                      Ctx& ctx) {
    State& s = *state;
    bool changed = false;
    if (favorites && *favorites != s.favorites) {
        s.favorites = std::move(*favorites);
        changed = true;
    }
    if (expanded && *expanded != s.expanded) {
        s.expanded = std::move(*expanded);
        changed = true;
    }
    if (!changed)
        return;
    show(s);
    ctx.notify();
}

const std::vector<std::string>& MailPlaceholder::favorites() const {
    return state->favorites;
}

const std::map<std::string, bool>& MailPlaceholder::expanded() const {
    return state->expanded;
}

std::vector<ostrel_ui::ribbon::RibbonGroup> MailPlaceholder::ribbon(const WindowHandle&) const {
    return {};
}

void MailPlaceholder::focus(const WindowHandle&) const {
    state->tree.read().focus.focus();
}

namespace {

using ostrel_ui::icons::AppIcon;

AppIcon role_icon(store::FolderRole role) {
    switch (role) {
    case store::FolderRole::Inbox:
        return AppIcon::Inbox;
    case store::FolderRole::Drafts:
        return AppIcon::Draft;
    case store::FolderRole::Sent:
        return AppIcon::Send;
    case store::FolderRole::Trash:
        return AppIcon::Trash;
    case store::FolderRole::Archive:
        return AppIcon::Archive;
    case store::FolderRole::Junk:
        return AppIcon::ShieldAlert;
    case store::FolderRole::Outbox:
        return AppIcon::Upload;
    case store::FolderRole::Other:
        return AppIcon::Folder;
    }
    ostrel_core::check::unreachable("folder role out of range");
}

// The folder tree in the first pane, the rest of the width empty. The badges are read when a row is
// painted, so each notify of the mail stand-in only repaints the tree.
class MailPlaceholderView final : public kit::View<MailPlaceholder> {
public:
    MailPlaceholderView(const ui_kit::Handle<MailPlaceholder>& mail, QWidget* parent)
        : View(mail, parent) {
        setObjectName("mail-placeholder");
        const State& s = *mail.read().state;
        NavTree value = NavTree::make(s.tree);
        value.badge = std::make_shared<const NavTree::BadgeFn>(
            [weak = mail.downgrade()](std::string_view id) -> NavBadge {
                auto mail = weak.upgrade();
                if (!mail)
                    return {};
                const store::Folder* folder = mail->read().state->folder_of_node(id);
                return folder && folder->unread > 0 ? NavBadge::count(folder->unread) : NavBadge{};
            });
        value.icon = std::make_shared<const NavTree::IconFn>(
            [weak = mail.downgrade()](std::string_view id) -> std::optional<AppIcon> {
                if (id == kFavoritesRoot)
                    return AppIcon::Star;
                auto mail = weak.upgrade();
                const store::Folder* folder =
                    mail ? mail->read().state->folder_of_node(id) : nullptr;
                if (!folder)
                    return std::nullopt;
                return role_icon(folder->role);
            });
        tree_ = value.render();
        auto* rest = new QWidget;
        rest->setObjectName("mail-placeholder-rest");
        auto* panes = new sp::SplitPanes(s.split, {tree_, rest});
        panes->setObjectName("mail-panes");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panes);
    }

protected:
    void sync() override { tree_->apply(tree_->value()); }

private:
    ostrel_ui::nav_tree::NavTreeView* tree_;
};

} // namespace

QWidget* mail_placeholder_view(const ui_kit::Handle<MailPlaceholder>& mail, QWidget* parent) {
    return new MailPlaceholderView(mail, parent);
}

// ---- calendar, people, tasks ---------------------------------------------------------------

struct ModulePlaceholder::State {
    ModuleKind kind;
    ui_kit::Handle<SplitPanesState> main;
    std::optional<ui_kit::Handle<SplitPanesState>> event;
    kit::FocusHandle focus;
};

namespace {

// The panes the modules themselves will have, so that the sizes remembered now still fit them.
std::vector<PaneDescriptor> main_panes(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::Calendar: // side bar, views
        return {{PaneSpec{480, 248, 232, false}, {}}, {PaneSpec{std::nullopt, 0, 320, true}, {}}};
    case ModuleKind::People: // navigation, list, card
        return {{PaneSpec{std::nullopt, 248, 160, false}, {}},
                {PaneSpec{std::nullopt, 340, 240, false}, {}},
                {PaneSpec{std::nullopt, 0, 320, true}, {}}};
    case ModuleKind::Tasks: // side bar, task list, details
        return {{PaneSpec{std::nullopt, 248, 160, false}, {}},
                {PaneSpec{std::nullopt, 0, 300, true}, {}},
                {PaneSpec{std::nullopt, 360, 280, false}, {}}};
    case ModuleKind::Mail:
        break;
    }
    ostrel_core::check::unreachable("no stand-in of the mail module's kind");
}

} // namespace

ui_kit::Handle<ModulePlaceholder> ModulePlaceholder::create(ui_kit::App& app, ModuleKind kind) {
    auto main = app.make<SplitPanesState>(main_panes(kind));
    std::optional<ui_kit::Handle<SplitPanesState>> event;
    if (kind == ModuleKind::Calendar) // the appointment form beside the availability
        event = app.make<SplitPanesState>(
            std::vector<PaneDescriptor>{{PaneSpec{std::nullopt, 0, 480, true}, {}},
                                        {PaneSpec{std::nullopt, 640, 360, false}, {}}});
    auto handle = app.make<ModulePlaceholder>();
    handle.update([&](ModulePlaceholder& module, Ctx&) {
        module.state = std::make_shared<State>(State{kind, main, std::move(event), {}});
    });
    return handle;
}

ModuleKind ModulePlaceholder::kind() const {
    return state->kind;
}

const ui_kit::Handle<SplitPanesState>& ModulePlaceholder::main_split() const {
    return state->main;
}

const std::optional<ui_kit::Handle<SplitPanesState>>& ModulePlaceholder::event_split() const {
    return state->event;
}

void ModulePlaceholder::focus(const WindowHandle&) const {
    state->focus.focus();
}

void ModulePlaceholder::read_source(Ctx& ctx) {
    ++source_reads_;
    ctx.notify();
}

QWidget* module_placeholder_view(const ui_kit::Handle<ModulePlaceholder>& module, QWidget* parent) {
    const ModulePlaceholder::State& s = *module.read().state;
    ostrel_ui::welcome_page::WelcomePage page;
    page.title = chrome::module_name(s.kind);
    QWidget* view = page.render(parent);
    s.focus.track(view);
    return view;
}

// ---- the slots -----------------------------------------------------------------------------

namespace {

ModuleActions module_actions(const ui_kit::Handle<ModulePlaceholder>& module) {
    ModuleActions actions;
    actions.place = [] { return std::optional<std::string>(); };
    actions.title_element = [] { return QPointer<QWidget>(); };
    actions.focus = [weak = module.downgrade()](const WindowHandle& window) {
        if (auto module = weak.upgrade())
            module->read().focus(window);
    };
    return actions;
}

} // namespace

void install_module_views(ModuleViews& views, ModuleActionMap& actions,
                          const ui_kit::Handle<MailPlaceholder>& mail,
                          const ui_kit::Handle<ModulePlaceholder>& calendar,
                          const ui_kit::Handle<ModulePlaceholder>& people,
                          const ui_kit::Handle<ModulePlaceholder>& tasks,
                          const ModuleHosts& hosts) {
    ModuleView mail_view =
        module_view(mail, "ostrel::shell::placeholders::MailPlaceholder", mail_placeholder_view);
    auto weak = mail.downgrade();
    mail_view.ribbon = [weak](const WindowHandle& window) {
        auto mail = weak.upgrade();
        return mail ? mail->read().ribbon(window) : std::vector<ostrel_ui::ribbon::RibbonGroup>{};
    };
    views.insert_or_assign(ModuleKind::Mail, std::move(mail_view));
    ModuleActions mail_actions;
    mail_actions.place = [weak] {
        auto mail = weak.upgrade();
        return mail ? mail->read().place() : std::nullopt;
    };
    mail_actions.title_element = [] { return QPointer<QWidget>(); };
    mail_actions.focus = [weak](const WindowHandle& window) {
        if (auto mail = weak.upgrade())
            mail->read().focus(window);
    };
    actions.insert_or_assign(ModuleKind::Mail, std::move(mail_actions));

    for (const auto& [kind, module, host] :
         {std::tuple{ModuleKind::Calendar, &calendar, &hosts.calendar},
          std::tuple{ModuleKind::People, &people, &hosts.people},
          std::tuple{ModuleKind::Tasks, &tasks, &hosts.tasks}}) {
        ostrel_core::check::that(module->read().kind() == kind,
                                 "a module stand-in in another module's slot");
        ModuleView view = module_view(*module, "ostrel::shell::placeholders::ModulePlaceholder",
                                      [host = *host](const ui_kit::Handle<ModulePlaceholder>& m,
                                                     QWidget* parent) -> QWidget* {
                                          if (!host)
                                              return module_placeholder_view(m, parent);
                                          return new sources::host::SourceHostView(
                                              *host, module_placeholder_view(m, nullptr), parent);
                                      });
        view.ribbon = [](const WindowHandle&) {
            return std::vector<ostrel_ui::ribbon::RibbonGroup>{};
        };
        views.insert_or_assign(kind, std::move(view));
        actions.insert_or_assign(kind, module_actions(*module));
    }
}

} // namespace ostrel::shell::placeholders
