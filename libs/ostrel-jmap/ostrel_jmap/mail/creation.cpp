/*
 * A draft becomes the arguments of an Email/set here, and the server's answer is read back into a
 * local message id. Along the way the sender is resolved from the account's identities, the
 * threading headers are fetched from the original message, and files and inline images are
 * uploaded to get blob ids. Limits are checked before any upload starts. The MailClient carries
 * the shared state: known identities and a cache of finished uploads, so that a repeated attempt
 * can reuse blobs. The create entry is called "e" both where it is written and where the answer is
 * read.
 */
#include "ostrel_jmap/mail/creation.hpp"

#include "ostrel_jmap/mail/fragments.hpp"
#include "ostrel_jmap/mail/identities.hpp"
#include "ostrel_jmap/mail/mapping.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <ostrel_core/store/send.hpp>
#include <ostrel_core/text.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_jmap::mail::submit {

namespace {

using api::MailError;
using client::json::Value;
using K = MailError::Kind;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Nanoseconds since the epoch overflow 64 bits in the year 2262.
__extension__ using Int128 = __int128;
__extension__ using Uint128 = unsigned __int128;

// Sizes come partly from the server; a sum that would wrap counts as too large.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    // Compared by subtraction because a + b itself could wrap. With a = kMax - 1 and b = 5, a is
    // greater than kMax - 5, so the result is kMax.
    return a > kMax - b ? kMax : a + b;
}

// One error for a file that cannot be opened or examined, is not a regular file, or fails during
// reading.
MailError unreadable() {
    return MailError::failed("Datei nicht lesbar");
}

MailError too_large() {
    return MailError::method("tooLarge");
}

// A member that is missing, null or not an array gives an empty list, and entries that are not
// strings are skipped, so a message without these headers is no error.
std::vector<std::string> string_entries(const Value& email, std::string_view member) {
    std::vector<std::string> out;
    const auto it = email.find(member);
    if (it == email.end() || !it->is_array())
        return out;
    for (const auto& v : *it)
        if (v.is_string())
            out.push_back(v.get<std::string>());
    return out;
}

// The threading headers of the message a reply answers; none for a forward or a new message,
// and none when the original is gone.
MailResult<std::optional<ReplyReferences>> reply_references(MailClient& mail,
                                                            const model::Draft& draft) {
    if (draft.relation == model::Relation::Forward || !draft.in_reply_to)
        return std::optional<ReplyReferences>{};
    const auto original = mapping::split_scoped_id(*draft.in_reply_to);
    // An id that cannot be split is an error, unlike an original that no longer exists, which
    // gives a reply without threading headers.
    if (!original)
        return std::unexpected(MailError::of(K::NotFound));
    auto request = api::new_request(api::kMailCapabilities);
    const auto call = request.add_call(
        "Email/get", Value{{"accountId", original->first},
                           {"ids", Value::array({std::string(original->second)})},
                           {"properties", Value::array({"messageId", "references"})}});
    auto response = api::execute(mail, request);
    if (!response)
        return std::unexpected(std::move(response.error()));
    auto answer = client::decode_emails(*response, call);
    if (!answer)
        return std::unexpected(api::classify_error(std::move(answer.error())));
    if (answer->list.empty())
        return std::optional<ReplyReferences>{};
    const Value& email = answer->list.front();
    ReplyReferences refs{string_entries(email, "messageId"), string_entries(email, "references")};
    // The original's own id goes after its references, which keeps the chain in order from oldest
    // to newest. An original with references a, b and message id c gives in-reply-to c and
    // references a, b, c.
    refs.references.insert(refs.references.end(), refs.in_reply_to.begin(), refs.in_reply_to.end());
    return refs;
}

// Checks the sum of attachments and inline images first, then each item against the upload limit.
// A limit the server did not give is not tested, and a size equal to the limit passes: 60 and 40
// fit a limit of 100, 60 and 41 do not. Attachment sizes are those recorded in the draft, so
// upload_attachment_file tests the real file again.
std::optional<MailError> check_limits(const model::Draft& draft, const api::AccountLimits& limits) {
    std::uint64_t total = 0;
    for (const auto& a : draft.attachments)
        total = add_saturating(total, a.size);
    for (const auto& image : draft.inline_images)
        total = add_saturating(total, image.data.size());
    if (limits.max_size_attachments_per_email && total > *limits.max_size_attachments_per_email)
        return too_large();
    if (const auto upload = limits.max_size_upload) {
        for (const auto& a : draft.attachments)
            if (a.size > *upload)
                return too_large();
        for (const auto& image : draft.inline_images)
            if (image.data.size() > *upload)
                return too_large();
    }
    return std::nullopt;
}

// Gives back the known blob id when the same key was uploaded before, and otherwise uploads and
// remembers it. A failed upload is not recorded, so the next attempt sends the bytes again.
MailResult<std::string> upload(MailClient& mail, std::string_view account_id, UploadKey key,
                               std::string bytes) {
    if (auto cached = mail.uploads().find(key))
        return std::move(*cached);
    auto blob = mail.client().upload(account_id, "application/octet-stream", std::move(bytes));
    if (!blob)
        return std::unexpected(api::classify_error(std::move(blob.error())));
    // The cache has to get the blob id before the return below moves it out.
    mail.uploads().insert(std::move(key), blob->blob_id);
    return std::move(blob->blob_id);
}

// Digits come out lowest first and are reversed at the end: 26 gives "a", then "1", and so "1a".
// Zero needs its own case because the loop would produce no digit at all.
std::string hex(Uint128 n) {
    if (n == 0)
        return "0";
    std::string out;
    while (n != 0) {
        out.push_back("0123456789abcdef"[static_cast<unsigned>(n & 15)]);
        n >>= 4;
    }
    return {out.rbegin(), out.rend()};
}

} // namespace

// Gives an empty string for an account that is not among the client's mail accounts.
std::string account_address(const MailClient& mail, std::string_view account_id) {
    for (const auto& account : mail.client().mail_accounts())
        if (*account.id == account_id)
            return account.address;
    return {};
}

// Asks the server only when the client holds no list for the account, so the result may be older
// than the server's state. resolve_sender allows for that.
MailResult<std::vector<client::Identity>> account_identities(MailClient& mail,
                                                             std::string_view account_id) {
    if (auto cached = mail.identities(account_id))
        return std::move(*cached);
    return api::get_identities(mail, account_id);
}

// Picks the first identity whose address equals the account's, ignoring ASCII case. Finding none
// is not an error: the result is then empty, and resolve_sender uses the bare account address.
MailResult<std::optional<client::Identity>> default_identity(MailClient& mail,
                                                             std::string_view account_id) {
    auto identities = account_identities(mail, account_id);
    if (!identities)
        return std::unexpected(std::move(identities.error()));
    const std::string address = account_address(mail, account_id);
    for (auto& identity : *identities)
        if (ostrel_core::text::ascii_iequals(identity.email, address))
            return std::optional<client::Identity>(std::move(identity));
    return std::optional<client::Identity>{};
}

model::Address identity_address(const client::Identity& identity) {
    model::Address address{identity.email, std::nullopt};
    // A name of nothing but white space counts as no name.
    if (const auto name = ostrel_core::text::trim(identity.name); !name.empty())
        address.name = std::string(name);
    return address;
}

// A requested identity has to exist, or the result is SenderNotAllowed. Without a request the
// default identity is used, and failing that the account's address with neither name nor identity.
MailResult<Sender> resolve_sender(MailClient& mail, std::string_view account_id,
                                  std::optional<std::string_view> identity_id) {
    std::optional<client::Identity> identity;
    if (identity_id) {
        // Moves the match out of the list, so a list must not be used again after a hit. Each list
        // here is searched once.
        const auto with_id = [&](std::vector<client::Identity>& list) {
            for (auto& i : list)
                if (i.id == *identity_id)
                    return std::optional<client::Identity>(std::move(i));
            return std::optional<client::Identity>{};
        };
        auto cached = account_identities(mail, account_id);
        if (!cached)
            return std::unexpected(std::move(cached.error()));
        identity = with_id(*cached);
        if (!identity) {
            // The identity may be new on the server since the list was taken.
            auto fresh = api::get_identities(mail, account_id);
            if (!fresh)
                return std::unexpected(std::move(fresh.error()));
            identity = with_id(*fresh);
        }
        if (!identity)
            return std::unexpected(MailError::of(K::SenderNotAllowed));
    } else {
        auto found = default_identity(mail, account_id);
        if (!found)
            return std::unexpected(std::move(found.error()));
        identity = std::move(*found);
    }
    // Braced initializers are evaluated from left to right, so the address is read before
    // `identity` is moved away. Swapping the two would read a moved-from value.
    if (identity)
        return Sender{identity_address(*identity), std::move(identity)};
    return Sender{model::Address{account_address(mail, account_id), std::nullopt}, std::nullopt};
}

// Reads the file whole, within the upload limit, and hands it to upload() under a key made from
// its path, size, time and content.
MailResult<std::string> upload_attachment_file(MailClient& mail, std::string_view account_id,
                                               const std::filesystem::path& path) {
    // Read through one descriptor, so the size and time belong to the bytes that were read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(unreadable());
    struct stat st {};
    std::string bytes;
    // Only a regular file has an st_size that can be relied on for the limit test and the
    // reservation below.
    bool read_all = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The limits were checked against the size the draft recorded; a file that has grown since
    // is refused before it is read into memory.
    const auto upload_limit = api::account_capabilities(mail, account_id).max_size_upload;
    if (read_all && upload_limit && static_cast<std::uint64_t>(st.st_size) > *upload_limit) {
        ::close(fd);
        return std::unexpected(too_large());
    }
    if (read_all)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    // Ends at end of file, on a read error or once the limit is passed. EINTR is no failure and
    // the read is repeated. The size is tested after each block, so at most one buffer of 65536
    // bytes is held beyond the limit.
    while (read_all) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            read_all = false;
        else
            bytes.append(buffer, static_cast<std::size_t>(n));
        if (upload_limit && bytes.size() > *upload_limit)
            break; // still growing while it is read
    }
    ::close(fd);
    if (!read_all)
        return std::unexpected(unreadable());
    // Leaving the loop at the limit keeps `read_all` true, so a file that grew is reported as too
    // large and not as unreadable.
    if (upload_limit && bytes.size() > *upload_limit)
        return std::unexpected(too_large());
    // The digest covers the bytes actually read, so content changed without a change of size or
    // time still gets a new key. The key must be finished before `bytes` is moved in the call
    // below.
    UploadKey key{std::string(account_id), path, static_cast<std::uint64_t>(st.st_size),
                  model::Instant{st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)},
                  content_digest(std::as_bytes(std::span(bytes.data(), bytes.size())))};
    return upload(mail, account_id, std::move(key), std::move(bytes));
}

// An image in memory has no path or time, so the prefixed content id stands in the path's place
// and the time stays empty. The digest tells apart two images that use the same content id.
MailResult<std::string> upload_attachment_bytes(MailClient& mail, std::string_view account_id,
                                                const model::InlineImage& image) {
    UploadKey key{std::string(account_id), "inline:" + image.content_id, image.data.size(),
                  std::nullopt, content_digest(image.data)};
    return upload(mail, account_id, std::move(key),
                  std::string(reinterpret_cast<const char*>(image.data.data()), image.data.size()));
}

// The order goes from cheap to costly: the folder id, the original's headers, the limits, then the
// uploads. A failure at any step returns before arguments exist. Blobs uploaded up to then stay in
// the cache, so a retry with unchanged files does not send them again.
MailResult<Value> create_message_arguments(MailClient& mail, std::string_view account_id,
                                           const model::Draft& draft, const model::Address& sender,
                                           std::string_view message_id,
                                           std::optional<std::string_view> replaces,
                                           std::string_view target_folder, model::Instant sent_at) {
    const auto target = mapping::split_scoped_id(target_folder);
    if (!target)
        return std::unexpected(MailError::of(K::NotFound));
    auto references = reply_references(mail, draft);
    if (!references)
        return std::unexpected(std::move(references.error()));
    if (auto problem = check_limits(draft, api::account_capabilities(mail, account_id)))
        return std::unexpected(std::move(*problem));

    auto attachment_ids =
        upload_attachments(draft.attachments, [&](const std::filesystem::path& path) {
            return upload_attachment_file(mail, account_id, path);
        });
    if (!attachment_ids)
        return std::unexpected(std::move(attachment_ids.error()));
    auto inline_ids = upload_inline_images(draft.inline_images, [&](const model::InlineImage& i) {
        return upload_attachment_bytes(mail, account_id, i);
    });
    if (!inline_ids)
        return std::unexpected(std::move(inline_ids.error()));

    Value arguments = Value::object();
    arguments["accountId"] = account_id;
    // created_message_id looks for this same key "e"; the two have to change together.
    arguments["create"] =
        Value{{"e", email_create_object(draft, sender, target->second, message_id, *references,
                                        *attachment_ids, *inline_ids, sent_at)}};
    // The replaced message is destroyed in the same Email/set that creates the new one, so no
    // second request is needed.
    if (replaces) {
        if (const auto replaced = mapping::split_scoped_id(*replaces))
            arguments["destroy"] = Value::array({std::string(replaced->second)});
    }
    return arguments;
}

// When a list is built, it is filled greedily in the draft's order, and an attachment that does
// not fit is skipped without ending the search. With a total limit of 100, inline images of 30 and
// attachments of 50, 40 and 20, the sums are 80, 120 and 100, so the first and third are kept.
std::optional<std::vector<model::DraftAttachment>>
fit_attachments(const model::Draft& draft, const api::AccountLimits& limits) {
    const ostrel_core::store::AccountLimits core_limits{
        limits.max_size_upload, limits.max_size_attachments_per_email, limits.max_delayed_send,
        limits.receipts_supported};
    if (!ostrel_core::store::send::check_sendable(core_limits, draft))
        return std::nullopt;
    // Inline images are counted first and never dropped, so attachments share only what is left.
    std::uint64_t total = 0;
    for (const auto& image : draft.inline_images)
        total = add_saturating(total, image.data.size());
    std::vector<model::DraftAttachment> kept;
    for (const auto& a : draft.attachments) {
        // The limit per upload is applied only to attachments whose source is a file.
        const bool file = std::holds_alternative<model::attachment_source::File>(a.source);
        if (file && limits.max_size_upload && a.size > *limits.max_size_upload)
            continue;
        const std::uint64_t with = add_saturating(total, a.size);
        if (limits.max_size_attachments_per_email && with > *limits.max_size_attachments_per_email)
            continue;
        total = with;
        kept.push_back(a);
    }
    return kept;
}

// Wraps the error of a single set entry as a method error, so that it goes through the same
// classification as errors of whole calls.
MailError set_error_as_mail_error(const Value& set_error) {
    return api::classify_error(client::ClientError(
        client::ClientError::Method{client::MethodError::from_arguments(set_error)}));
}

// A refusal of "e" is looked for first, then the created entry and its id.
MailResult<ostrel_core::SharedString> created_message_id(std::string_view account_id,
                                                         const client::SetResponse& answer) {
    if (const auto refused = answer.error_for("e"))
        return std::unexpected(set_error_as_mail_error(*refused));
    if (answer.created) {
        if (const auto e = answer.created->find("e"); e != answer.created->end())
            if (const auto id = api::object_id(e->second))
                return mapping::scoped_id(account_id, *id);
    }
    // An answer with neither a refusal nor a usable id is reported as a failure, since there is no
    // id to hand back.
    return std::unexpected(MailError::failed("Email/set ohne created"));
}

// The last @ counts, because a quoted local part may contain one itself. An address without a
// domain, or with any character other than ASCII letters, digits, hyphen and dot, gives
// "localhost", so nothing unexpected gets into the message id.
std::string message_id_domain(std::string_view address) {
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at + 1 == address.size())
        return "localhost";
    const std::string_view domain = address.substr(at + 1);
    for (const char c : domain) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!plain)
            return "localhost";
    }
    return std::string(domain);
}

// The multiplication is done in 128 bits, hence the cast before it. One second and 5 nanoseconds
// give 1000000005, or "3b9aca05". A time before the epoch gets a minus sign in front of the hex of
// its absolute value.
std::string nanoseconds_hex(model::Instant time) {
    const Int128 ns = static_cast<Int128>(time.seconds) * 1'000'000'000 + time.nanoseconds;
    return ns < 0 ? "-" + hex(static_cast<Uint128>(-ns)) : hex(static_cast<Uint128>(ns));
}

// The parts are time, process and counter in hex, joined by dots: 1 second, process 26 and counter
// 10 give "3b9aca00.1a.a" before the @. Within one process the caller has to vary the counter,
// since two calls with the same time and counter give the same left part.
std::string counter_message_id(model::Instant time, std::uint64_t process_id, std::uint64_t counter,
                               std::string_view address) {
    return fmt::format("{}.{:x}.{:x}@{}", nanoseconds_hex(time), process_id, counter,
                       message_id_domain(address));
}

// Fills in the current process id, so that processes running at the same time on one machine get
// different ids even for equal times and counters.
std::string counter_message_id(model::Instant time, std::uint64_t counter,
                               std::string_view address) {
    return counter_message_id(time, static_cast<std::uint64_t>(::getpid()), counter, address);
}

} // namespace ostrel_jmap::mail::submit
