#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <ostrel_jmap/sync/engine.hpp>

namespace ostrel_jmap::sync {

namespace {

constexpr std::uint32_t kCounterMax = std::numeric_limits<std::uint32_t>::max();

void lower(std::uint32_t& counter) {
    if (counter > 0) {
        --counter;
    }
}

void raise(std::uint32_t& counter) {
    if (counter < kCounterMax) {
        ++counter;
    }
}

} // namespace

Engine::Engine(std::vector<Account> accounts) {
    s_.accounts = std::move(accounts);
}

void Engine::reset(std::vector<Account> accounts) {
    const std::optional<std::uint32_t> window = s_.offline_window;
    const bool paused = s_.paused;
    s_ = EngineState{};
    s_.accounts = std::move(accounts);
    s_.offline_window = window;
    s_.paused = paused;
}

// ---- lookups ----

const model::FolderEntry* Engine::find_folder(const Id& folder) const {
    if (const auto it = folder_positions_.find(folder);
        it != folder_positions_.end() && it->second < s_.folders.size() &&
        s_.folders[it->second].folder.id == folder)
        return &s_.folders[it->second];
    const auto found = std::find_if(s_.folders.begin(), s_.folders.end(),
                                    [&](const model::FolderEntry& e) { return e.folder.id == folder; });
    if (found == s_.folders.end())
        return nullptr;
    // The list changed since the positions were taken.
    folder_positions_.clear();
    for (std::size_t at = 0; at < s_.folders.size(); ++at)
        folder_positions_.emplace(s_.folders[at].folder.id, at);
    return &*found;
}

model::FolderEntry* Engine::find_folder(const Id& folder) {
    return const_cast<model::FolderEntry*>(std::as_const(*this).find_folder(folder));
}

const model::FolderEntry* Engine::role_folder(const Id& account, model::FolderRole role) const {
    for (const model::FolderEntry& e : s_.folders) {
        if (e.folder.account == account && e.folder.role == role) {
            return &e;
        }
    }
    return nullptr;
}

const Account* Engine::find_account(const Id& account) const {
    for (const Account& a : s_.accounts) {
        if (a.id == account) {
            return &a;
        }
    }
    return nullptr;
}

std::optional<ostrel_core::store::AccountLimits> Engine::core_limits(const Id& account) const {
    auto it = s_.capabilities.find(account);
    if (it == s_.capabilities.end() || !it->second) {
        return std::nullopt;
    }
    const AccountLimits& l = *it->second;
    return ostrel_core::store::AccountLimits{l.max_size_upload, l.max_size_attachments_per_email,
                                             l.max_delayed_send, l.receipts_supported};
}

// ---- queries ----

std::vector<model::Message> Engine::folder_messages(const Id& folder) const {
    std::vector<model::Message> out;
    for (const auto& [id, message] : s_.messages.map()) {
        if (message->folder == folder) {
            out.push_back(*message);
        }
    }
    std::stable_sort(out.begin(), out.end(), ostrel_core::store::CanonicalOrder{});
    return out;
}

SharedList Engine::message_list(const Id& folder) {
    if (std::optional<TrackedMap<SharedMessage>::Journal> journal = s_.messages.take_journal()) {
        s_.lists.rebuild(*journal, s_.messages.map());
    } else {
        s_.lists.rebuild_all(s_.messages.map());
    }
    return s_.lists.get(folder);
}

std::shared_ptr<const std::vector<Id>> Engine::folder_message_ids(const Id& folder) {
    const SharedList list = message_list(folder);
    auto ids = std::make_shared<std::vector<Id>>();
    ids->reserve(list->size());
    for (const SharedMessage& m : *list) {
        ids->push_back(m->id);
    }
    return ids;
}

std::optional<model::Message> Engine::message(const Id& id) const {
    if (const SharedMessage* m = s_.messages.find(id)) {
        return **m;
    }
    return std::nullopt;
}

SharedMessage Engine::shared_message(const Id& id) const {
    const SharedMessage* m = s_.messages.find(id);
    return m ? *m : nullptr;
}

std::vector<SharedMessage> Engine::messages_by_id(std::span<const Id> ids) const {
    std::vector<SharedMessage> out;
    out.reserve(ids.size());
    for (const Id& id : ids) {
        if (SharedMessage m = shared_message(id)) {
            out.push_back(std::move(m));
        }
    }
    return out;
}

std::optional<model::MessageBody> Engine::body(const Id& id) const {
    if (const model::MessageBody* b = s_.bodies.find(id)) {
        return *b;
    }
    return std::nullopt;
}

std::optional<model::Draft> Engine::draft_of(const Id& id) const {
    if (folder_role_of_message(id) != static_cast<std::uint8_t>(model::FolderRole::Drafts)) {
        return std::nullopt;
    }
    return outgoing_draft(id);
}

std::optional<model::Draft> Engine::outgoing_draft(const Id& id) const {
    if (const SharedDraft* d = s_.outgoing.find(id)) {
        return **d;
    }
    return std::nullopt;
}

std::optional<model::SendState> Engine::delivery_state(const Id& id) const {
    if (const model::SendState* d = s_.delivery.find(id)) {
        return *d;
    }
    return std::nullopt;
}

AttachmentData Engine::attachment_data(const Id& message, std::string_view attachment) {
    AttachmentKey key{message, std::string(attachment)};
    if (auto it = s_.attachment_data.find(key); it != s_.attachment_data.end()) {
        return AttachmentData{attachment_state::Ready{it->second}, false};
    }
    if (!attachment_entry(message, attachment)) {
        return AttachmentData{attachment_state::Unknown{}, false};
    }
    if (std::find(s_.attachment_queue.begin(), s_.attachment_queue.end(), key) !=
        s_.attachment_queue.end()) {
        return AttachmentData{attachment_state::Pending{}, false};
    }
    s_.attachment_queue.push_back(std::move(key));
    return AttachmentData{attachment_state::Pending{}, true};
}

std::optional<AccountLimits> Engine::capabilities(const Id& account) const {
    auto it = s_.capabilities.find(account);
    return it == s_.capabilities.end() ? std::nullopt : it->second;
}

std::optional<Quota> Engine::quota(const Id& account) const {
    auto it = s_.quotas.find(account);
    return it == s_.quotas.end() ? std::nullopt : std::optional<Quota>(it->second);
}

std::optional<VacationReply> Engine::vacation(const Id& account) const {
    auto it = s_.vacations.find(account);
    return it == s_.vacations.end() ? std::nullopt : std::optional<VacationReply>(it->second);
}

std::vector<model::Identity> Engine::identities(const Id& account) const {
    auto it = s_.identities.find(account);
    return it == s_.identities.end() ? std::vector<model::Identity>{} : it->second;
}

SyncProgress Engine::sync_state(const Id& account) const {
    auto it = s_.sync.find(account);
    return it == s_.sync.end() ? SyncProgress{} : it->second;
}

SyncProgress& Engine::sync_state_entry(const Id& account) {
    return s_.sync[account];
}

R<void> Engine::set_vacation(const Id& account, VacationReply reply) {
    auto it = s_.vacations.find(account);
    if (it == s_.vacations.end()) {
        return std::unexpected(Problem{model::mail_error::Unsupported{}});
    }
    VacationReply shown = std::exchange(it->second, reply);
    const bool same_account_pending = s_.vacation_change && s_.vacation_change->account == account;
    if (!same_account_pending) {
        s_.vacation_before = std::move(shown);
    }
    s_.vacation_change = VacationChange{account, std::move(reply)};
    return {};
}

void Engine::set_capabilities(const Id& account, std::optional<AccountLimits> limits) {
    s_.capabilities[account] = std::move(limits);
}

// ---- shared operations ----

void Engine::replace_message(const std::optional<model::Message>& before,
                             const std::optional<model::Message>& after) {
    if (before) {
        if (model::FolderEntry* f = find_folder(before->folder)) {
            if (before->unread) {
                lower(f->folder.unread);
            }
            lower(f->folder.total);
        }
        s_.messages.remove(before->id);
    }
    if (after) {
        if (model::FolderEntry* f = find_folder(after->folder)) {
            raise(f->folder.total);
            if (after->unread) {
                raise(f->folder.unread);
            }
        }
        s_.messages.insert(after->id, std::make_shared<const model::Message>(*after));
    }
}

void Engine::forget_message(const Id& id) {
    s_.messages.remove(id);
    s_.bodies.remove(id);
    if (s_.bodies_in_flight.erase(id) > 0 && !s_.bodies.contains(id)) {
        s_.bodies.mark_changed(id); // a cached row may exist: the snapshot deletes it
    }
    s_.access_ticks.erase(id);
    s_.outgoing.remove(id);
    s_.delivery.remove(id);
    std::erase_if(s_.attachment_data, [&](const auto& entry) { return entry.first.first == id; });
    if (std::optional<Id> server = s_.server_ids.remove(id)) {
        s_.local_ids.erase(*server);
    }
}

std::uint8_t Engine::folder_role_of_message(const Id& id) const {
    const SharedMessage* m = s_.messages.find(id);
    if (!m) {
        return kUnknownRole;
    }
    const model::FolderEntry* f = find_folder((*m)->folder);
    return f ? static_cast<std::uint8_t>(f->folder.role) : kUnknownRole;
}

Id Engine::local_id(const Id& server_id) const {
    auto it = s_.local_ids.find(server_id);
    return it == s_.local_ids.end() ? server_id : it->second;
}

Id Engine::server_id(const Id& local_id) const {
    const Id* s = s_.server_ids.find(local_id);
    return s ? *s : local_id;
}

void Engine::record_server_id(const Id& local_id, const Id& server_id) {
    if (std::optional<Id> old = s_.server_ids.remove(local_id)) {
        s_.local_ids.erase(*old);
    }
    if (server_id != local_id) {
        s_.local_ids[server_id] = local_id;
        s_.server_ids.insert(local_id, server_id);
    }
}

Id Engine::derive_id(std::string_view base) {
    ++s_.next_local;
    return Id(fmt::format("{}/~{}", base, s_.next_local));
}

std::optional<model::Attachment> Engine::attachment_entry(const Id& message,
                                                          std::string_view attachment) const {
    if (attachment == "@raw-message") {
        if (!s_.messages.contains(message) ||
            (!s_.server_ids.contains(message) && is_derived_id(message))) {
            return std::nullopt;
        }
        return model::Attachment{"@raw-message", "message.eml", "message/rfc822", std::nullopt, 0,
                                 false};
    }
    const model::MessageBody* b = s_.bodies.find(message);
    if (!b || attachment.empty()) {
        return std::nullopt;
    }
    for (const model::Attachment& a : b->attachments) {
        if (!a.id.empty() && a.id == attachment) {
            return a;
        }
    }
    return std::nullopt;
}

Id Engine::resolve_folder_id(const Id& folder) const {
    auto it = s_.folder_ids.find(folder);
    return it == s_.folder_ids.end() ? folder : it->second;
}

} // namespace ostrel_jmap::sync
