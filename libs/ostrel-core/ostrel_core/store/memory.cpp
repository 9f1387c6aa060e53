// The in-memory store: construction, queries and the bookkeeping every change ends with. The
// commands are in commands.cpp and folder_commands.cpp.

#include <algorithm>
#include <ostrel_core/search.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_core/text.hpp>
#include <unordered_set>

namespace ostrel_core::store {

Store::Store() = default;

// ---- construction ----

void Store::insert_account(Account account) {
    accounts_.write()->push_back(std::move(account));
}

void Store::insert_identity(IdentityEntry entry) {
    identities_.write()->push_back(std::move(entry));
}

void Store::insert_folder(Folder folder) {
    add_folder(std::move(folder));
}

void Store::insert_message(Message message, MessageBody body) {
    fold_texts(message, &body, false);
    (*bodies_.write())[message.id] = std::move(body);
    count(message, 1);
    messages_.write()->push_back(std::move(message));
    clear_cache();
}

void Store::insert_attachment(const MessageId& message, std::string_view attachment,
                              SharedBytes bytes) {
    (*attachments_.write())[AttachmentKey(message.str(), std::string(attachment))] =
        std::move(bytes);
}

void Store::insert_quota(const AccountId& account, Quota quota) {
    auto quotas = quotas_.write();
    for (auto& [id, q] : *quotas) {
        if (id == account) {
            q = quota;
            return;
        }
    }
    quotas->emplace_back(account, quota);
}

void Store::insert_vacation(const AccountId& account, Vacation vacation) {
    auto vacations = vacations_.write();
    for (auto& [id, v] : *vacations) {
        if (id == account) {
            v = std::move(vacation);
            return;
        }
    }
    vacations->emplace_back(account, std::move(vacation));
}

void Store::set_limits(const AccountLimits& limits) {
    limits_ = limits;
}

// ---- lookups ----

std::optional<Account> Store::find_account(const AccountId& id) const {
    const auto accounts = accounts_.read();
    for (const Account& a : *accounts) {
        if (a.id == id) {
            return a;
        }
    }
    return std::nullopt;
}

std::optional<Folder> Store::find_folder(const FolderId& id) const {
    const auto rows = folder_rows_.read();
    const auto folders = folders_.read();
    // The positions are renewed after each change of the table; a stale one is looked past.
    if (const auto it = rows->find(id); it != rows->end() && !it->second.empty()) {
        const std::size_t at = it->second.front();
        if (at < folders->size() && (*folders)[at].id == id)
            return (*folders)[at];
    }
    for (const Folder& f : *folders) {
        if (f.id == id) {
            return f;
        }
    }
    return std::nullopt;
}

std::optional<Folder> Store::role_folder(const AccountId& account, FolderRole role) const {
    const auto folders = folders_.read();
    for (const Folder& f : *folders) {
        if (f.account == account && f.role == role) {
            return f;
        }
    }
    return std::nullopt;
}

std::optional<Folder> Store::folder(const FolderId& id) const {
    const auto rows = folder_rows_.read();
    const auto folders = folders_.read();
    std::vector<const Folder*> found;
    if (const auto it = rows->find(id); it != rows->end()) {
        for (const std::size_t at : it->second) {
            if (at < folders->size() && (*folders)[at].id == id)
                found.push_back(&(*folders)[at]);
        }
    }
    if (found.empty()) {
        for (const Folder& f : *folders) {
            if (f.id == id)
                found.push_back(&f);
        }
    }
    // One id in several accounts: the folder of the first account, as the listing shows them.
    const auto accounts = accounts_.read();
    for (const Account& a : *accounts) {
        for (const Folder* f : found) {
            if (f->account == a.id)
                return *f;
        }
    }
    return std::nullopt;
}

std::optional<Folder> Store::folder_with_role(const AccountId& account, FolderRole role) const {
    return role_folder(account, role);
}

std::vector<Folder> Store::all_folders() const {
    return *folders_.read();
}

bool Store::has_message(const MessageId& id) const {
    const auto messages = messages_.read();
    return std::any_of(messages->begin(), messages->end(),
                       [&](const Message& m) { return m.id == id; });
}

bool Store::is_scheduled(const MessageId& id) const {
    return scheduled_.read()->contains(id);
}

bool Store::in_drafts_folder(const MessageId& id) const {
    const std::optional<Message> m = message(id);
    if (!m) {
        return false;
    }
    const auto folders = folders_.read();
    return std::any_of(folders->begin(), folders->end(), [&](const Folder& f) {
        return f.id == m->folder && f.role == FolderRole::Drafts;
    });
}

MessageId Store::new_message_id() const {
    for (;;) {
        const std::uint64_t n = ++*local_number_.write();
        MessageId id("lokal-" + std::to_string(n));
        if (!has_message(id)) {
            return id;
        }
    }
}

FolderId Store::new_folder_id() const {
    for (;;) {
        const std::uint64_t n = ++*local_number_.write();
        FolderId id("ordner-" + std::to_string(n));
        if (!find_folder(id)) {
            return id;
        }
    }
}

// ---- bookkeeping ----

void Store::count(const Message& message, int delta) const {
    Count now;
    {
        auto counts = counts_.write();
        Count& c = (*counts)[message.folder];
        // Unsigned arithmetic: adding the delta's two's complement takes one away.
        const auto step = static_cast<std::uint32_t>(delta);
        c.total += step;
        if (message.unread) {
            c.unread += step;
        }
        now = c;
    }
    const auto rows = folder_rows_.read();
    const auto it = rows->find(message.folder);
    if (it == rows->end()) {
        return;
    }
    auto folders = folders_.write();
    for (const std::size_t at : it->second) {
        (*folders)[at].total = now.total;
        (*folders)[at].unread = now.unread;
    }
}

void Store::recount() const {
    auto counts = counts_.write();
    counts->clear();
    {
        const auto messages = messages_.read();
        for (const Message& m : *messages) {
            Count& c = (*counts)[m.folder];
            ++c.total;
            if (m.unread) {
                ++c.unread;
            }
        }
    }
    auto rows = folder_rows_.write();
    rows->clear();
    auto folders = folders_.write();
    for (std::size_t at = 0; at < folders->size(); ++at) {
        Folder& f = (*folders)[at];
        (*rows)[f.id].push_back(at);
        const auto it = counts->find(f.id);
        f.total = it == counts->end() ? 0 : it->second.total;
        f.unread = it == counts->end() ? 0 : it->second.unread;
    }
}

void Store::add_folder(Folder folder) const {
    {
        const auto counts = counts_.read();
        const auto it = counts->find(folder.id);
        folder.total = it == counts->end() ? 0 : it->second.total;
        folder.unread = it == counts->end() ? 0 : it->second.unread;
    }
    auto folders = folders_.write();
    (*folder_rows_.write())[folder.id].push_back(folders->size());
    folders->push_back(std::move(folder));
}

void Store::clear_cache() const {
    listing_cache_.write()->clear();
}

void Store::patch_cache(const Message& before, const Message& after) const {
    auto cache = listing_cache_.write();
    if (before.folder != after.folder || before.date != after.date) {
        cache->erase(before.folder);
        cache->erase(after.folder);
        return;
    }
    const auto entry = cache->find(after.folder);
    if (entry == cache->end()) {
        return;
    }
    const std::vector<SharedMessage>& old = *entry->second;
    const auto at = std::lower_bound(
        old.begin(), old.end(), after,
        [](const SharedMessage& m, const Message& key) { return compare_messages(*m, key) < 0; });
    if (at == old.end() || (*at)->date != after.date || (*at)->id.view() != after.id.view()) {
        cache->erase(entry);
        return;
    }
    auto fresh = std::make_shared<std::vector<SharedMessage>>(old);
    (*fresh)[static_cast<std::size_t>(at - old.begin())] = std::make_shared<const Message>(after);
    entry->second = std::move(fresh);
}

bool Store::change_message(const MessageId& id, const std::function<void(Message&)>& change) const {
    std::optional<std::pair<Message, Message>> pair;
    {
        auto messages = messages_.write();
        for (Message& m : *messages) {
            if (m.id == id) {
                Message before = m;
                change(m);
                pair.emplace(std::move(before), m);
                break;
            }
        }
    }
    if (!pair) {
        return false;
    }
    patch_cache(pair->first, pair->second);
    count(pair->first, -1);
    count(pair->second, 1);
    return true;
}

// ---- queries ----

namespace {

// Moves a message and its body's text and attachments into a match target and back when it
// goes, also when the match throws.
class Lent {
public:
    Lent(search::MatchTarget& target, Message& message, MessageBody* body) noexcept
        : target_(target), message_(message), body_(body) {
        target_.message = std::move(message_);
        if (body_) {
            target_.body_text = std::move(body_->text);
            target_.attachments = std::move(body_->attachments);
        } else {
            target_.body_text.clear();
            target_.attachments.clear();
        }
    }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() {
        message_ = std::move(target_.message);
        if (body_) {
            body_->text = std::move(target_.body_text);
            body_->attachments = std::move(target_.attachments);
        }
    }

private:
    search::MatchTarget& target_;
    Message& message_;
    MessageBody* body_;
};

} // namespace

std::vector<Account> Store::accounts() const {
    return *accounts_.read();
}

std::vector<Folder> Store::folders(const AccountId& account) const {
    std::vector<Folder> out;
    const auto folders = folders_.read();
    for (const Folder& f : *folders) {
        if (f.account == account) {
            out.push_back(f);
        }
    }
    return out;
}

std::vector<Message> Store::folder_messages(const FolderId& folder) const {
    std::vector<Message> out;
    {
        const auto messages = messages_.read();
        for (const Message& m : *messages) {
            if (m.folder == folder) {
                out.push_back(m);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), CanonicalOrder{});
    return out;
}

SharedList Store::message_list(const FolderId& folder) const {
    {
        const auto cache = listing_cache_.read();
        if (const auto it = cache->find(folder); it != cache->end()) {
            return it->second;
        }
    }
    std::vector<Message> found = folder_messages(folder);
    auto list = std::make_shared<std::vector<SharedMessage>>();
    list->reserve(found.size());
    for (Message& m : found) {
        list->push_back(std::make_shared<const Message>(std::move(m)));
    }
    SharedList shared = std::move(list);
    (*listing_cache_.write())[folder] = shared;
    return shared;
}

std::optional<Message> Store::message(const MessageId& id) const {
    const auto messages = messages_.read();
    for (const Message& m : *messages) {
        if (m.id == id) {
            return m;
        }
    }
    return std::nullopt;
}

std::optional<MessageBody> Store::body(const MessageId& id) const {
    const auto bodies = bodies_.read();
    if (const auto it = bodies->find(id); it != bodies->end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<Draft> Store::draft(const MessageId& id) const {
    if (!in_drafts_folder(id)) {
        return std::nullopt;
    }
    {
        const auto saved = saved_drafts_.read();
        if (const auto it = saved->find(id); it != saved->end()) {
            Draft d = it->second;
            d.draft = id;
            return d;
        }
    }
    const Message m = *message(id);
    const MessageBody b = body(id).value_or(MessageBody{});
    Draft d;
    d.to = m.to;
    d.cc = m.cc;
    d.subject = m.subject;
    d.importance = m.importance;
    d.text = b.text;
    d.html = b.html.value_or(std::string());
    d.request_read_receipt = b.receipt_to.has_value();
    if (const std::optional<Folder> home = find_folder(m.folder)) {
        d.account = home->account;
        const auto entries = identities_.read();
        for (const IdentityEntry& e : *entries) {
            if (e.account == home->account && text::ascii_iequals(e.address, m.from.email)) {
                d.identity = e.id;
                break;
            }
        }
    }
    d.draft = id;
    d.relation = Relation::Reply;
    return d;
}

std::vector<Message> Store::query_messages(const SearchScope& scope, std::string_view text) const {
    std::unordered_set<FolderId> in_scope;
    if (const auto* f = std::get_if<search_scope::Folder>(&scope)) {
        in_scope.insert(f->folder);
    } else {
        for (const Folder& f : folders(std::get<search_scope::Account>(scope).account)) {
            in_scope.insert(f.id);
        }
    }
    const search::SearchQuery query =
        search::parse_query(text).narrow(search::now_local(all_folders()));

    // Neither the message table nor a body is copied, and the texts of a message were folded
    // when it was stored: a query folds only its own search texts. A message without folded
    // texts (its id is held twice) is lent with its body to a match target and folded there.
    const search::matching::PreparedQuery prepared(query);
    const auto messages = messages_.write();
    const auto bodies = bodies_.write();
    const auto folded = folded_.read();
    const auto shared = shared_ids_.read();
    search::MatchTarget target;
    std::vector<Message> out;
    for (Message& m : *messages) {
        if (!in_scope.contains(m.folder)) {
            continue;
        }
        bool hit = false;
        if (const auto f = folded->find(m.id); f != folded->end() && !shared->contains(m.id)) {
            hit = prepared.matches(f->second, m);
        } else {
            const auto b = bodies->find(m.id);
            const Lent lent(target, m, b == bodies->end() ? nullptr : &b->second);
            hit = prepared.matches(search::matching::FoldedTexts(target), target.message);
        }
        if (hit) {
            out.push_back(m);
        }
    }
    // Stable: messages with equal date and id keep table order.
    std::stable_sort(out.begin(), out.end(), CanonicalOrder{});
    return out;
}

std::vector<Message> Store::search_messages(const SearchScope& scope, std::string_view text) const {
    return query_messages(scope, text);
}

std::optional<SendState> Store::send_state(const MessageId& id) const {
    const auto scheduled = scheduled_.read();
    if (const auto it = scheduled->find(id); it != scheduled->end()) {
        return send_state::Scheduled{it->second};
    }
    return std::nullopt;
}

AttachmentData Store::attachment_data(const MessageId& message, std::string_view attachment) const {
    const auto attachments = attachments_.read();
    const auto it = attachments->find(AttachmentKey(message.str(), std::string(attachment)));
    if (it != attachments->end() && it->second) {
        return attachment_data::Ready{it->second};
    }
    return attachment_data::Unavailable{};
}

FolderActions Store::folder_actions(const FolderId& folder) const {
    const std::optional<Folder> f = find_folder(folder);
    if (!f) {
        return {};
    }
    const bool other = f->role == FolderRole::Other;
    const bool not_outbox = f->role != FolderRole::Outbox;
    const bool emptiable = f->role == FolderRole::Trash || f->role == FolderRole::Junk;
    return FolderActions{other, other, other, not_outbox, not_outbox, emptiable};
}

std::optional<AccountLimits> Store::limits(const AccountId&) const {
    return limits_;
}

std::optional<Quota> Store::quota(const AccountId& account) const {
    const auto quotas = quotas_.read();
    for (const auto& [id, q] : *quotas) {
        if (id == account) {
            return q;
        }
    }
    return std::nullopt;
}

std::optional<Vacation> Store::vacation(const AccountId& account) const {
    const auto vacations = vacations_.read();
    for (const auto& [id, v] : *vacations) {
        if (id == account) {
            return v;
        }
    }
    return std::nullopt;
}

std::vector<IdentityEntry> Store::identities(const AccountId& account) const {
    std::vector<IdentityEntry> out;
    const auto entries = identities_.read();
    for (const IdentityEntry& e : *entries) {
        if (e.account == account) {
            out.push_back(e);
        }
    }
    return out;
}

void Store::fold_texts(const Message& message, const MessageBody* body, bool replaces) const {
    auto folded = folded_.write();
    if (!replaces && folded->contains(message.id)) {
        shared_ids_.write()->insert(message.id);
        return;
    }
    search::MatchTarget target{message, {}, {}};
    if (body != nullptr) {
        target.body_text = body->text;
        target.attachments = body->attachments;
    }
    (*folded)[message.id] = search::matching::FoldedTexts(target);
}

void Store::drop_folded(const MessageId& id) const {
    folded_.write()->erase(id);
    shared_ids_.write()->erase(id);
}

} // namespace ostrel_core::store
