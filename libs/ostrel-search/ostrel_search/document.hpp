#pragma once

// What the index holds of one message: the body text, the attachment names that count, the
// change hash and the Xapian document.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_search/schema.hpp>
#include <string>
#include <string_view>
#include <vector>
#include <xapian.h>

namespace ostrel_search::document {

inline constexpr std::size_t max_body_bytes = 262'144;
inline constexpr std::size_t max_excerpt_bytes = 16'384;

struct BodyText {
    std::string text;                     // at most max_body_bytes
    std::vector<std::string> attachments; // names of those not embedded in the HTML, in order
    bool operator==(const BodyText&) const = default;
};

BodyText body_text(const ostrel_core::store::MessageBody& body);

// `text` cut to at most `limit` bytes, the cut moved back to a character boundary.
std::string_view cut_at_boundary(std::string_view text, std::size_t limit);

// 64-bit FNV-1a.
class Fnv1a {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Changes with every field the index holds of the record; not with its id, importance or
// receipt flag.
std::uint64_t record_hash(const ostrel_core::store::Message& message);

Xapian::Document build_document(const schema::Fields& fields,
                                const ostrel_core::store::Message& message,
                                const std::optional<BodyText>& body);

// Value slot encodings, read back when the index opens and for every hit.
std::string encode_u64(std::uint64_t value);
std::optional<std::uint64_t> decode_u64(std::string_view bytes);

// An excerpt (at most max_excerpt_bytes) as its value slot holds it: deflated at zlib's fastest
// level when that makes it shorter, else as it is, behind one byte that says which. Xapian's
// own compression of document data cost a fifth of the indexing; this costs a small part of it.
std::string pack_excerpt(std::string_view excerpt);
// The excerpt back; nullopt for a value that is no packed excerpt of at most max_excerpt_bytes.
std::optional<std::string> unpack_excerpt(std::string_view stored);

} // namespace ostrel_search::document
