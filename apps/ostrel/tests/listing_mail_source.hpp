// A mail source for tests that only lists: the derived fake gives accounts, folders and their
// messages, and every other question has no answer.
#pragma once

#include <ostrel_core/store/source.hpp>

namespace ostrel_test {

namespace store = ostrel_core::store;

class ListingMailSource : public store::MailSource {
public:
    std::optional<store::Message> message(const store::MessageId&) const override { return {}; }
    std::optional<store::MessageBody> body(const store::MessageId&) const override { return {}; }
    std::optional<store::Draft> draft(const store::MessageId&) const override { return {}; }
    std::vector<store::Message> search_messages(const store::SearchScope&,
                                                std::string_view) const override {
        return {};
    }
    std::optional<store::SendState> send_state(const store::MessageId&) const override {
        return {};
    }
    store::AttachmentData attachment_data(const store::MessageId&,
                                          std::string_view) const override {
        return store::attachment_data::Unavailable{};
    }
    store::FolderActions folder_actions(const store::FolderId&) const override { return {}; }
    std::optional<store::AccountLimits> limits(const store::AccountId&) const override {
        return {};
    }
    std::optional<store::Quota> quota(const store::AccountId&) const override { return {}; }
    std::optional<store::Vacation> vacation(const store::AccountId&) const override { return {}; }
    std::vector<store::IdentityEntry> identities(const store::AccountId&) const override {
        return {};
    }
};

} // namespace ostrel_test
