/*
 * Holds the field table of the mail index and turns field values into Xapian terms. The table is
 * built on first use and then shared: build_schema hands out a copy together with the matching
 * handles, while field_def looks rows up by handle and gives flag_term its prefix. raw_term joins
 * prefix and value within the length limit, and id_term goes through it.
 */
#include <fmt/format.h>
#include <ostrel_search/schema.hpp>

namespace ostrel_search::schema {

namespace {

// A row's position is its FieldHandle, so the order must match the defaults in Fields: unread is
// handle 11, the twelfth row. Slots 0 to 5 are used once each; excerpt has slot 5 without being
// marked fast.
Schema make_schema() {
    using enum FieldType;
    using enum Record;
    // Prefixes are upper case and none is the start of another followed by lower case, so a
    // folded word after a prefix never reads as another field's term.
    return Schema{{
        {"id", Text, "raw", Ids, true, true, true, true, "Q", 0},
        {"folder", Text, "raw", Ids, true, true, false, true, "XF", 1},
        {"subject", Text, "ostrel_fold", Positions, true, true, true, false, "S", -1},
        {"from", Text, "ostrel_fold", Positions, true, true, false, false, "A", -1},
        {"to", Text, "ostrel_fold", Positions, true, true, false, false, "XT", -1},
        {"body", Text, "ostrel_fold", Positions, true, true, false, false, "B", -1},
        {"excerpt", Text, "", None, false, false, true, false, "", 5},
        {"attachments", Text, "ostrel_fold", Positions, true, true, false, false, "XA", -1},
        {"stem_de", Text, "ostrel_stem_de", Freqs, true, true, false, false, "ZD", -1},
        {"stem_en", Text, "ostrel_stem_en", Freqs, true, true, false, false, "ZE", -1},
        {"date", I64, "", None, true, true, false, true, "", 2},
        {"unread", U64, "", None, true, true, false, false, "XU", -1},
        {"flagged", U64, "", None, true, true, false, false, "XL", -1},
        {"has_attachment", U64, "", None, true, true, false, false, "XH", -1},
        {"categories", Text, "raw", Ids, true, true, false, false, "K", -1},
        {"has_body", U64, "", None, true, true, false, true, "XB", 3},
        {"hash", U64, "", None, false, false, false, true, "", 4},
    }};
}

const Schema& the_schema() {
    static const Schema schema = make_schema();
    return schema;
}

} // namespace

// Enums are written as numbers, so reordering FieldType or Record changes this text just as an
// edited row does.
std::string Schema::layout() const {
    std::string out;
    for (const FieldDef& f : fields) {
        out += fmt::format("{} type={} analyzer={} record={} indexed={} norms={} stored={} "
                           "fast={} prefix={} slot={}\n",
                           f.name, static_cast<int>(f.type), f.analyzer, static_cast<int>(f.record),
                           f.indexed, f.norms, f.stored, f.fast, f.prefix, f.slot);
    }
    return out;
}

BuiltSchema build_schema() {
    return BuiltSchema{the_schema(), Fields{}};
}

const FieldDef& field_def(FieldHandle field) {
    // at() throws std::out_of_range for a handle beyond the table.
    return the_schema().fields.at(field);
}

std::string raw_term(std::string_view prefix, std::string_view value) {
    // Xapian refuses terms over 245 bytes: a longer value keeps its start and a hash of it.
    constexpr std::size_t max_term = 240;
    if (prefix.size() + value.size() <= max_term) {
        return std::string(prefix) + std::string(value);
    }
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The hash covers the whole value, so long values that share their first 200 bytes still get
    // different terms unless the hashes collide.
    for (const char c : value) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    // With prefix "Q" and a 300-byte value this gives 1 + 200 + 1 + 16 = 218 bytes.
    return fmt::format("{}{}#{:016x}", prefix, value.substr(0, 200), hash);
}

std::string id_term(std::string_view id) {
    return raw_term("Q", id);
}

std::string flag_term(FieldHandle field, bool value) {
    return field_def(field).prefix + (value ? "1" : "0");
}

} // namespace ostrel_search::schema
