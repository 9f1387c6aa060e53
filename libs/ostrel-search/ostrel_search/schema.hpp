#pragma once

// The document layout of the mail index on Xapian: every field is a term prefix, and the columns
// read per document and the stored excerpt are value slots. The excerpt is no document data:
// Xapian compresses the data of every document it writes, at a fifth of the indexing's time;
// the slot holds it packed by a faster compression (`document::pack_excerpt`).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_search::schema {

using FieldHandle = std::uint32_t;

enum class FieldType : std::uint8_t { Text, I64, U64 };
// What the inverted list keeps of a text field.
enum class Record : std::uint8_t { None, Ids, Freqs, Positions };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    std::string analyzer; // "raw", "ostrel_fold", "ostrel_stem_de", "ostrel_stem_en" or empty
    Record record = Record::None;
    bool indexed = false;
    bool norms = false;
    bool stored = false;
    bool fast = false;
    std::string prefix;     // term prefix; empty when not indexed
    std::int32_t slot = -1; // value slot of a fast field
    bool operator==(const FieldDef&) const = default;
};

struct Schema {
    std::vector<FieldDef> fields; // indexed by FieldHandle
    // One line per field with every option, compared when an index is opened.
    std::string layout() const;
    bool operator==(const Schema&) const = default;
};

struct Fields {
    FieldHandle id = 0;
    FieldHandle folder = 1;
    FieldHandle subject = 2;
    FieldHandle from = 3;
    FieldHandle to = 4;
    FieldHandle body = 5;
    FieldHandle excerpt = 6;
    FieldHandle attachments = 7;
    FieldHandle stem_de = 8;
    FieldHandle stem_en = 9;
    FieldHandle date = 10;
    FieldHandle unread = 11;
    FieldHandle flagged = 12;
    FieldHandle has_attachment = 13;
    FieldHandle categories = 14;
    FieldHandle has_body = 15;
    FieldHandle hash = 16;
    bool operator==(const Fields&) const = default;
};

struct BuiltSchema {
    Schema schema;
    Fields fields;
};

// The same schema on every call.
BuiltSchema build_schema();

// Definition of a field of the built schema.
const FieldDef& field_def(FieldHandle field);

// `prefix` + `value` as one term; a value too long for Xapian keeps its start and a hash.
std::string raw_term(std::string_view prefix, std::string_view value);

// The unique term of a message id ("Q" + id), for replacing and deleting its document.
std::string id_term(std::string_view id);

// The boolean term of a flag field (`unread`, `flagged`, `has_attachment`, `has_body`).
std::string flag_term(FieldHandle field, bool value);

} // namespace ostrel_search::schema
