#pragma once

// Core mail records, the address and message-order rules, and `preview_text`. Nothing else: the
// mail source interface is in ostrel_core/store/source.hpp, the in-memory store in
// ostrel_core/store/memory.hpp and the folder rules in ostrel_core/store/folders.hpp.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ostrel_core {

// A shared immutable UTF-8 text: copies share one reference-counted buffer (atomic count), so
// cloning a record does not copy its ids. Equality and order are byte-wise; the empty text
// needs no buffer.
class SharedString {
    template <class T>
    static constexpr bool TextLike =
        std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, SharedString>;

public:
    SharedString() = default;
    SharedString(std::string_view text)
        : rep_(text.empty() ? nullptr : std::make_shared<const std::string>(text)) {}
    SharedString(const std::string& text) : SharedString(std::string_view(text)) {}
    SharedString(std::string&& text)
        : rep_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedString(const char* text) : SharedString(std::string_view(text)) {}

    std::string_view view() const noexcept {
        return rep_ ? std::string_view(*rep_) : std::string_view();
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const noexcept { return rep_ ? rep_->data() : ""; }
    std::size_t size() const noexcept { return rep_ ? rep_->size() : 0; }
    bool empty() const noexcept { return !rep_; }

    // True when both hold the very same buffer (or are both empty).
    bool same_buffer(const SharedString& other) const noexcept { return rep_ == other.rep_; }

    friend bool operator==(const SharedString& a, const SharedString& b) noexcept {
        return a.rep_ == b.rep_ || a.view() == b.view();
    }
    // Any other text (literal, std::string, string_view) compares by its bytes.
    template <class T>
    requires TextLike<T>
    friend bool operator==(const SharedString& a, const T& b) noexcept {
        return a.view() == std::string_view(b);
    }
    // Byte-wise (char_traits<char> compares as unsigned char); a prefix comes first.
    friend std::strong_ordering operator<=>(const SharedString& a, const SharedString& b) noexcept {
        return a.view() <=> b.view();
    }
    template <class T>
    requires TextLike<T>
    friend std::strong_ordering operator<=>(const SharedString& a, const T& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

private:
    std::shared_ptr<const std::string> rep_;
};

// One mail address.
struct Address {
    std::string email;               // as given, no case folding
    std::optional<std::string> name; // display name

    // Display text: the bare address, or "name <email>"; not for headers.
    std::string fmt() const;

    bool operator==(const Address&) const = default;
};

} // namespace ostrel_core

template <> struct std::hash<ostrel_core::SharedString> {
    std::size_t operator()(const ostrel_core::SharedString& s) const noexcept {
        return std::hash<std::string_view>{}(s.view());
    }
};

namespace ostrel_core::store {

using ostrel_core::Address;

// The one id type: message, folder and account ids are opaque shared texts.
using Id = SharedString;
using MessageId = Id;
using FolderId = Id;
using AccountId = Id;

// A moment in UTC: whole seconds since 1970-01-01T00:00:00Z and nanoseconds 0–999,999,999.
struct Instant {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;

    friend auto operator<=>(const Instant&, const Instant&) = default;
    friend bool operator==(const Instant&, const Instant&) = default;
};

struct Account {
    std::string name;
    std::string email; // may be empty
    AccountId id;
    bool operator==(const Account&) const = default;
};

struct Identity {
    std::string name;
    std::string address;
    Id id;
    bool operator==(const Identity&) const = default;
};

// An identity as listed per account.
struct IdentityEntry {
    std::string name;
    std::string address;
    Id id;
    AccountId account;

    Identity identity() const { return Identity{name, address, id}; }
    bool operator==(const IdentityEntry&) const = default;
};

enum class FolderRole : std::uint8_t { Inbox, Drafts, Sent, Trash, Archive, Junk, Outbox, Other };

struct Folder {
    std::string name;
    FolderId id;
    AccountId account;
    std::optional<FolderId> parent; // absent for a top-level folder
    std::uint32_t unread = 0;       // derived: recounted from the messages
    std::uint32_t total = 0;        // derived: recounted from the messages
    FolderRole role = FolderRole::Other;
    bool operator==(const Folder&) const = default;
};

enum class Importance : std::uint8_t { Low, Normal, High };

struct Message {
    Address from;
    std::vector<Address> to; // header order
    std::vector<Address> cc;
    std::string subject;
    std::string preview; // see preview_text
    std::vector<std::string> categories;
    MessageId id;
    FolderId folder;
    Instant date;
    bool unread = false;
    bool flagged = false;
    bool has_attachment = false;
    bool receipt_answered = false;
    Importance importance = Importance::Normal;
    bool operator==(const Message&) const = default;
};

struct Attachment {
    std::string id; // key of its bytes within the message
    std::string name;
    std::string mime_type;
    std::optional<std::string> content_id;
    std::uint64_t size = 0;
    bool inline_ = false; // JSON "inline": shown inside the body
    bool operator==(const Attachment&) const = default;
};

enum class AuthResult : std::uint8_t {
    None,
    Pass,
    Fail,
    SoftFail,
    Neutral,
    Policy,
    TempError,
    PermError
};

struct SenderAuth {
    AuthResult dkim = AuthResult::None;
    AuthResult spf = AuthResult::None;
    AuthResult dmarc = AuthResult::None;
    bool operator==(const SenderAuth&) const = default;
};

enum class Arrival : std::uint8_t { Unknown, Internal, External };

enum class SignatureVerdict : std::uint8_t {
    None,
    SignedUnverified,
    SignedValid,
    SignedInvalid,
    Encrypted
};
enum class SignatureKind : std::uint8_t { Smime, Pgp };

// The cryptographic state of a body. `kind` is present exactly for the three signed verdicts;
// build values with the functions below to keep that so.
struct Signature {
    SignatureVerdict verdict = SignatureVerdict::None;
    std::optional<SignatureKind> kind;

    static Signature none() { return {}; }
    static Signature encrypted() { return {SignatureVerdict::Encrypted, std::nullopt}; }
    // `verdict` must be one of the signed verdicts.
    static Signature signed_with(SignatureVerdict verdict, SignatureKind kind) {
        return {verdict, kind};
    }
    bool is_signed() const noexcept {
        return verdict == SignatureVerdict::SignedUnverified ||
               verdict == SignatureVerdict::SignedValid ||
               verdict == SignatureVerdict::SignedInvalid;
    }
    bool operator==(const Signature&) const = default;
};

struct MessageBody {
    std::string text;
    std::vector<Attachment> attachments; // MIME order
    std::optional<std::string> html;
    std::optional<Address> receipt_to; // Disposition-Notification-To
    std::optional<std::string> return_path;
    Signature signature;
    bool truncated = false;
    bool encoding_problem = false;
    Arrival arrival = Arrival::Unknown;
    SenderAuth sender_auth;
    bool operator==(const MessageBody&) const = default;
};

namespace attachment_source {
struct File {
    std::filesystem::path path; // read when the message is sent or saved
    bool operator==(const File&) const = default;
};
struct Existing {
    MessageId message;
    std::string attachment; // attachment id within that message
    bool operator==(const Existing&) const = default;
};
} // namespace attachment_source

using AttachmentSource = std::variant<attachment_source::File, attachment_source::Existing>;

struct DraftAttachment {
    std::string name;
    std::string mime_type;
    std::uint64_t size = 0;
    AttachmentSource source;
    // Set for an image that the HTML shows inline as "cid:" and this id: it is sent inline
    // beside the HTML, not as a file to open.
    std::optional<std::string> content_id = std::nullopt;
    bool operator==(const DraftAttachment&) const = default;
};

struct InlineImage {
    std::string content_id; // the id the HTML uses
    std::string mime_type;
    std::string name;
    std::vector<std::byte> data;
    bool operator==(const InlineImage&) const = default;
};

enum class Relation : std::uint8_t { Reply, Forward };

struct Draft {
    std::optional<Instant> send_at; // send later at this moment
    std::vector<Address> to;
    std::vector<Address> cc;
    std::vector<Address> bcc;
    std::string subject;
    std::string html;
    std::string text;
    std::vector<DraftAttachment> attachments;
    std::vector<InlineImage> inline_images;
    AccountId account;
    std::optional<Id> identity;
    std::optional<MessageId> in_reply_to;
    std::optional<MessageId> draft;      // the saved draft message this was opened from
    Relation relation = Relation::Reply; // meaningful only with in_reply_to
    bool request_read_receipt = false;
    Importance importance = Importance::Normal;
    bool operator==(const Draft&) const = default;
};

struct AccountLimits {
    std::optional<std::uint64_t> max_attachment_size; // bytes; absent = no known limit
    std::optional<std::uint64_t> max_total_size;      // bytes; absent = no known limit
    std::uint64_t max_send_delay = 0;                 // seconds; 0 = no scheduled sending
    bool read_receipts = false;
    bool operator==(const AccountLimits&) const = default;
};

struct Quota {
    std::uint64_t used = 0;
    std::uint64_t limit = 0;
    bool operator==(const Quota&) const = default;
};

struct Vacation {
    std::optional<Instant> from;
    std::optional<Instant> until;
    std::string subject;
    std::string text;
    bool enabled = false;
    bool operator==(const Vacation&) const = default;
};

namespace send_problem {
struct NoRecipient {
    bool operator==(const NoRecipient&) const = default;
};
struct InvalidRecipients {
    std::vector<Address> addresses; // in the order To, Cc, Bcc
    bool operator==(const InvalidRecipients&) const = default;
};
struct TooLarge {
    std::uint64_t limit = 0; // bytes
    bool operator==(const TooLarge&) const = default;
};
} // namespace send_problem

using SendProblem = std::variant<send_problem::NoRecipient, send_problem::InvalidRecipients,
                                 send_problem::TooLarge>;

namespace mail_error {
struct UnknownMessage {
    MessageId message;
    bool operator==(const UnknownMessage&) const = default;
};
struct UnknownFolder {
    FolderId folder;
    bool operator==(const UnknownFolder&) const = default;
};
struct UnknownAccount {
    AccountId account;
    bool operator==(const UnknownAccount&) const = default;
};
struct MissingFolder {
    AccountId account;
    FolderRole role = FolderRole::Inbox;
    bool operator==(const MissingFolder&) const = default;
};
struct NotSendable {
    SendProblem problem;
    bool operator==(const NotSendable&) const = default;
};
struct Offline {
    bool operator==(const Offline&) const = default;
};
struct Rejected {
    bool operator==(const Rejected&) const = default;
};
struct Unsupported {
    bool operator==(const Unsupported&) const = default;
};
struct InvalidFolderName {
    bool operator==(const InvalidFolderName&) const = default;
};
struct FolderExists {
    bool operator==(const FolderExists&) const = default;
};
struct ProtectedFolder {
    FolderId folder;
    bool operator==(const ProtectedFolder&) const = default;
};
struct InvalidMove {
    bool operator==(const InvalidMove&) const = default;
};
struct SenderNotAllowed {
    bool operator==(const SenderNotAllowed&) const = default;
};
} // namespace mail_error

// The error of every mail operation; `index()` is its number 0–12.
using MailSourceError =
    std::variant<mail_error::UnknownMessage, mail_error::UnknownFolder, mail_error::UnknownAccount,
                 mail_error::MissingFolder, mail_error::NotSendable, mail_error::Offline,
                 mail_error::Rejected, mail_error::Unsupported, mail_error::InvalidFolderName,
                 mail_error::FolderExists, mail_error::ProtectedFolder, mail_error::InvalidMove,
                 mail_error::SenderNotAllowed>;

namespace send_state {
struct Sending {
    bool operator==(const Sending&) const = default;
};
struct Failed {
    MailSourceError error;
    bool operator==(const Failed&) const = default;
};
struct Scheduled {
    Instant at;
    bool operator==(const Scheduled&) const = default;
};
} // namespace send_state

using SendState = std::variant<send_state::Sending, send_state::Failed, send_state::Scheduled>;

// The preview of a plain-text body — whitespace runs collapsed to single spaces,
// trimmed, cut to 140 characters.
std::string preview_text(std::string_view text);

// ---- addresses ----

// `email` unchanged; `name` trimmed, absent when empty after trimming.
Address normalized_address(std::string_view name, std::string_view email);

// Whether the e-mail text (not trimmed) is acceptable as a recipient.
bool is_valid_address(const Address& address);

// ---- outgoing messages ----

// The recipients of a draft in the order To, Cc, Bcc, each list in its own order.
class RecipientRange {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Address;
        using difference_type = std::ptrdiff_t;
        using pointer = const Address*;
        using reference = const Address&;

        iterator() = default;
        reference operator*() const { return list(list_)[index_]; }
        pointer operator->() const { return &**this; }
        iterator& operator++() {
            ++index_;
            settle();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) {
            return a.list_ == b.list_ && a.index_ == b.index_;
        }

    private:
        friend class RecipientRange;
        // Refers to the draft itself, not to the range, so an iterator outlives the range.
        iterator(const Draft* draft, std::size_t list) : draft_(draft), list_(list) { settle(); }
        const std::vector<Address>& list(std::size_t n) const {
            return n == 0 ? draft_->to : n == 1 ? draft_->cc : draft_->bcc;
        }
        void settle() {
            while (list_ < 3 && index_ >= list(list_).size()) {
                ++list_;
                index_ = 0;
            }
        }
        const Draft* draft_ = nullptr;
        std::size_t list_ = 3;
        std::size_t index_ = 0;
    };

    explicit RecipientRange(const Draft& draft) : draft_(&draft) {}
    iterator begin() const { return iterator(draft_, 0); }
    iterator end() const { return iterator(draft_, 3); }
    std::size_t size() const { return draft_->to.size() + draft_->cc.size() + draft_->bcc.size(); }
    bool empty() const { return size() == 0; }

private:
    const Draft* draft_;
};

// The draft must outlive the range.
inline RecipientRange recipients_iter(const Draft& draft) {
    return RecipientRange(draft);
}
RecipientRange recipients_iter(const Draft&& draft) = delete;

// True when the subject is non-empty after trimming.
bool has_subject(const Draft& draft);

// None, `NoRecipient` or `InvalidRecipients`.
std::optional<SendProblem> check_recipients(const Draft& draft);

// Whether a message may be handed over to be sent at `when`. Whole seconds count: a time less
// than a second ahead is in the past.
enum class SendTimeVerdict : std::uint8_t { Unavailable = 0, InPast = 1, TooFar = 2, Ok = 255 };
SendTimeVerdict check_send_time(Instant when, Instant now, std::uint64_t max_send_delay);

// ---- attachments and messages ----

// Whether a Content-ID reference (angle brackets optional) names this attachment.
bool attachment_has_content_id(const Attachment& attachment, std::string_view reference);
// The same test against a bare content id, for parts held outside an attachment record.
bool same_content_id(std::string_view reference, std::string_view content_id);

// Whether the HTML refers to this attachment through "cid:".
bool attachment_referenced_in(const Attachment& attachment, std::string_view html);

// The canonical list order: `less` when `a` is listed before `b`. Newest first (seconds, then
// nanoseconds), equal dates by id bytes ascending.
std::strong_ordering compare_messages(const Message& a, const Message& b) noexcept;

// `compare_messages` as a strict weak order for the standard algorithms.
struct CanonicalOrder {
    bool operator()(const Message& a, const Message& b) const noexcept {
        return compare_messages(a, b) < 0;
    }
    template <class P>
    requires requires(const P& p) { *p; }
    bool operator()(const P& a, const P& b) const noexcept { return compare_messages(*a, *b) < 0; }
};

} // namespace ostrel_core::store
