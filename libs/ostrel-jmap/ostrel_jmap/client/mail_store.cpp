#include <ostrel_jmap/client/mail_store.hpp>

namespace ostrel_jmap::client {

namespace cs = ostrel_core::store;
using sync::Id;

namespace {

cs::Folder plain(const model::FolderEntry& e) {
    return e.folder;
}

std::vector<cs::Message> copies(const std::vector<cs::SharedMessage>& shared) {
    std::vector<cs::Message> out;
    out.reserve(shared.size());
    for (const cs::SharedMessage& m : shared) {
        out.push_back(*m);
    }
    return out;
}

using Finder = std::vector<cs::SharedMessage> (sync::Engine::*)(const cs::SearchScope&,
                                                                std::string_view) const;

// Makes this the search the worker runs, waking it when the search changed, and returns what
// `find` holds for it now.
std::vector<cs::SharedMessage> searched(Handle& handle, const cs::SearchScope& scope,
                                        std::string_view text, Finder find) {
    bool wake = false;
    std::vector<cs::SharedMessage> found;
    {
        auto engine = handle.change();
        wake = engine->set_search(scope, text);
        found = ((*engine).*find)(scope, text);
    }
    if (wake) {
        handle.wake();
    }
    return found;
}

} // namespace

cs::LinkState source_link_state(const sync::LinkState& state) {
    return std::visit(
        [](const auto& s) -> cs::LinkState {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, sync::link_state::Connected>) {
                return cs::link_state::Ready{};
            } else if constexpr (std::is_same_v<T, sync::link_state::Connecting>) {
                return cs::link_state::Connecting{};
            } else if constexpr (std::is_same_v<T, sync::link_state::Syncing>) {
                return cs::link_state::Syncing{};
            } else if constexpr (std::is_same_v<T, sync::link_state::Offline>) {
                return cs::link_state::Offline{s.since};
            } else if constexpr (std::is_same_v<T, sync::link_state::SignInRequired>) {
                return cs::link_state::SignedOut{};
            } else if constexpr (std::is_same_v<T, sync::link_state::NotConfigured>) {
                return cs::link_state::NotConfigured{};
            } else {
                return cs::link_state::Failing{};
            }
        },
        state);
}

EngineMailStore::EngineMailStore(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}

// ---- queries ----

std::vector<cs::Account> EngineMailStore::accounts() const {
    return handle_->read()->accounts();
}

std::vector<cs::Folder> EngineMailStore::folders(const cs::AccountId& account) const {
    std::vector<cs::Folder> out;
    auto engine = handle_->read();
    for (const auto& e : engine->state().folders) {
        if (e.folder.account == account) {
            out.push_back(plain(e));
        }
    }
    return out;
}

std::vector<cs::Message> EngineMailStore::folder_messages(const cs::FolderId& folder) const {
    return handle_->read()->folder_messages(folder);
}

cs::SharedList EngineMailStore::message_list(const cs::FolderId& folder) const {
    return handle_->read()->message_list(folder);
}

std::optional<cs::Message> EngineMailStore::message(const cs::MessageId& id) const {
    return handle_->read()->message(id);
}

std::optional<cs::MessageBody> EngineMailStore::body(const cs::MessageId& id) const {
    return handle_->read()->body(id);
}

std::optional<cs::MessageBody> EngineMailStore::open_message(const cs::MessageId& id) const {
    std::optional<cs::MessageBody> body;
    sync::BodyRequest request = sync::BodyRequest::Nothing;
    {
        auto engine = handle_->change();
        body = engine->body(id);
        if (!body || engine->state().stale_bodies.contains(id)) {
            request = engine->request_body(id, true);
        }
        engine->touch_message(id);
    }
    handle_->request_fetch(request, id);
    return body;
}

void EngineMailStore::request_bodies(cs::Ids ids) const {
    std::vector<std::pair<sync::BodyRequest, Id>> requests;
    {
        auto engine = handle_->read();
        for (const Id& id : ids) {
            requests.emplace_back(engine->request_body(id, false), id);
        }
    }
    for (const auto& [request, id] : requests) {
        handle_->request_fetch(request, id);
    }
}

std::optional<cs::Draft> EngineMailStore::draft(const cs::MessageId& id) const {
    return handle_->read()->draft_of(id);
}

std::vector<cs::Message> EngineMailStore::search_messages(const cs::SearchScope& scope,
                                                          std::string_view text) const {
    return copies(search_shared(scope, text));
}

std::vector<cs::Message> EngineMailStore::server_results(const cs::SearchScope& scope,
                                                         std::string_view text) const {
    return copies(server_results_shared(scope, text));
}

std::vector<cs::SharedMessage> EngineMailStore::search_shared(const cs::SearchScope& scope,
                                                              std::string_view text) const {
    return searched(*handle_, scope, text, &sync::Engine::search);
}

std::vector<cs::SharedMessage> EngineMailStore::server_results_shared(const cs::SearchScope& scope,
                                                                      std::string_view text) const {
    return searched(*handle_, scope, text, &sync::Engine::search_hits);
}

std::vector<cs::SharedMessage> EngineMailStore::messages_by_id(cs::Ids ids) const {
    return handle_->read()->messages_by_id(ids);
}

cs::LinkState EngineMailStore::link_state() const {
    return source_link_state(handle_->link_state());
}

std::optional<cs::SendState> EngineMailStore::send_state(const cs::MessageId& id) const {
    return handle_->read()->delivery_state(id);
}

cs::AttachmentData EngineMailStore::attachment_data(const cs::MessageId& message,
                                                    std::string_view attachment) const {
    sync::AttachmentData data;
    {
        auto engine = handle_->change();
        data = engine->attachment_data(message, attachment);
    }
    if (data.queued) {
        handle_->wake();
    }
    if (const auto* ready = std::get_if<sync::attachment_state::Ready>(&data.state)) {
        return cs::attachment_data::Ready{ready->bytes};
    }
    if (std::holds_alternative<sync::attachment_state::Pending>(data.state)) {
        return cs::attachment_data::Pending{};
    }
    return cs::attachment_data::Unavailable{};
}

cs::FolderActions EngineMailStore::folder_actions(const cs::FolderId& folder) const {
    return handle_->read()->folder_capabilities(folder);
}

std::optional<cs::AccountLimits> EngineMailStore::limits(const cs::AccountId& account) const {
    const std::optional<sync::AccountLimits> l = handle_->read()->capabilities(account);
    if (!l) {
        return std::nullopt;
    }
    return cs::AccountLimits{l->max_size_upload, l->max_size_attachments_per_email,
                             l->max_delayed_send, l->receipts_supported};
}

std::optional<cs::Quota> EngineMailStore::quota(const cs::AccountId& account) const {
    return handle_->read()->quota(account);
}

std::optional<cs::Vacation> EngineMailStore::vacation(const cs::AccountId& account) const {
    return handle_->read()->vacation(account);
}

std::vector<cs::IdentityEntry> EngineMailStore::identities(const cs::AccountId& account) const {
    std::vector<cs::IdentityEntry> out;
    for (const cs::Identity& i : handle_->read()->identities(account)) {
        out.push_back(cs::IdentityEntry{i.name, i.address, i.id, account});
    }
    return out;
}

// ---- commands ----

template <class F>
cs::R<void> EngineMailStore::queue_each(cs::Ids ids, bool stop_at_refusal, F&& queue) const {
    bool wake = false;
    cs::R<void> result;
    {
        auto engine = handle_->change();
        for (const Id& id : ids) {
            auto r = queue(*engine, id);
            if (!r && stop_at_refusal) {
                result = std::unexpected(r.error());
                break;
            }
            wake = (r && *r) || wake;
        }
    }
    if (wake) {
        handle_->wake();
    }
    return result;
}

void EngineMailStore::set_unread(cs::Ids ids, bool unread) const {
    (void)queue_each(ids, false,
                     [&](sync::Engine& e, const Id& id) { return e.queue_set_unread(id, unread); });
}

void EngineMailStore::set_flagged(cs::Ids ids, bool flagged) const {
    (void)queue_each(ids, false, [&](sync::Engine& e, const Id& id) {
        return e.queue_set_flagged(id, flagged);
    });
}

void EngineMailStore::set_categories(cs::Ids ids,
                                     const std::vector<std::string>& categories) const {
    (void)queue_each(ids, false, [&](sync::Engine& e, const Id& id) {
        return e.queue_set_categories(id, categories);
    });
}

cs::R<void> EngineMailStore::move_messages(cs::Ids ids, const cs::FolderId& target) const {
    return queue_each(ids, true,
                      [&](sync::Engine& e, const Id& id) { return e.queue_move(id, target); });
}

cs::R<void> EngineMailStore::delete_messages(cs::Ids ids) const {
    return queue_each(ids, true, [](sync::Engine& e, const Id& id) { return e.queue_delete(id); });
}

template <class F> auto EngineMailStore::command(F&& f) const {
    auto result = [&] {
        auto engine = handle_->change();
        return f(*engine);
    }();
    if (result) {
        handle_->wake();
    }
    return result;
}

cs::R<cs::MessageId> EngineMailStore::save_draft(const cs::Draft& draft, cs::Instant now) const {
    return command([&](sync::Engine& e) { return e.queue_save_draft(draft, now); });
}

cs::R<cs::MessageId> EngineMailStore::send_message(const cs::Draft& draft, cs::Instant now) const {
    return command([&](sync::Engine& e) { return e.queue_send(draft, now); });
}

cs::R<cs::MessageId> EngineMailStore::edit_failed_send(const cs::MessageId& id) const {
    return command([&](sync::Engine& e) { return e.failed_send_to_draft(id); });
}

cs::R<void> EngineMailStore::retry_send(const cs::MessageId& id) const {
    return command([&](sync::Engine& e) { return e.retry_failed_send(id); });
}

void EngineMailStore::sync_now() const {
    handle_->sync_now();
}

void EngineMailStore::set_receipt_answered(const cs::MessageId& id) const {
    (void)command([&](sync::Engine& e) { return e.queue_set_receipt_answered(id); });
}

cs::R<void> EngineMailStore::send_receipt(const cs::MessageId& id, cs::ReceiptMode mode,
                                          const cs::ReceiptText& text) const {
    auto r = command([&](sync::Engine& e) { return e.queue_send_receipt(id, mode, text); });
    if (!r) {
        return std::unexpected(r.error());
    }
    return {};
}

cs::R<cs::MessageId> EngineMailStore::cancel_scheduled(const cs::MessageId& id) const {
    return command([&](sync::Engine& e) { return e.queue_cancel_scheduled(id); });
}

cs::R<void> EngineMailStore::set_vacation(const cs::AccountId& account,
                                          const cs::Vacation& vacation) const {
    return command([&](sync::Engine& e) { return e.set_vacation(account, vacation); });
}

namespace {

template <class R> R folders_changed(Handle& handle, R result) {
    if (result) {
        handle.wake();
        handle.broadcast(sync::engine_event::FoldersChanged{});
    }
    return result;
}

} // namespace

cs::R<cs::FolderId> EngineMailStore::create_folder(const cs::AccountId& account,
                                                   const std::optional<cs::FolderId>& parent,
                                                   std::string_view name) const {
    return folders_changed(*handle_, handle_->change()->queue_create_folder(account, parent, name));
}

cs::R<void> EngineMailStore::rename_folder(const cs::FolderId& folder,
                                           std::string_view name) const {
    return folders_changed(*handle_, handle_->change()->queue_rename_folder(folder, name));
}

cs::R<void> EngineMailStore::move_folder(const cs::FolderId& folder,
                                         const std::optional<cs::FolderId>& parent) const {
    return folders_changed(*handle_, handle_->change()->queue_move_folder(folder, parent));
}

cs::R<bool> EngineMailStore::delete_folder(const cs::FolderId& folder) const {
    return folders_changed(*handle_, handle_->change()->queue_delete_folder(folder));
}

cs::R<void> EngineMailStore::mark_folder_read(const cs::FolderId& folder) const {
    return folders_changed(*handle_, handle_->change()->queue_mark_folder_read(folder));
}

cs::R<void> EngineMailStore::empty_folder(const cs::FolderId& folder) const {
    return folders_changed(*handle_, handle_->change()->queue_empty_folder(folder));
}

cs::R<std::vector<cs::MessageId>> EngineMailStore::copy_messages(cs::Ids ids,
                                                                 const cs::FolderId& target) const {
    std::vector<cs::MessageId> made;
    std::optional<cs::MailSourceError> failed;
    {
        auto engine = handle_->change();
        for (const Id& id : ids) {
            auto r = engine->queue_copy(id, target);
            if (!r) {
                failed = r.error();
                break;
            }
            made.push_back(*r);
        }
    }
    if (!made.empty()) {
        handle_->wake();
        handle_->broadcast(sync::engine_event::FoldersChanged{});
    }
    if (failed) {
        return std::unexpected(*failed);
    }
    return made;
}

} // namespace ostrel_jmap::client
