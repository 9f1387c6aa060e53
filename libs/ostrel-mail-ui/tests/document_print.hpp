#pragma once

// A compact form of rich-text blocks for the document builders' tests: the kind ("N", "S" for
// signature, "H" for quote header, "Q" and the depth), a colon, then the runs, bold ones in
// asterisks and the others in single quotes.

#include <rte_model/doc.hpp>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace document_print {

inline std::string print(const rte_model::doc::Block& b) {
    namespace doc = rte_model::doc;
    std::string out = std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, doc::Normal>)
                return "N";
            else if constexpr (std::is_same_v<K, doc::Signature>)
                return "S";
            else if constexpr (std::is_same_v<K, doc::QuoteHeader>)
                return "H";
            else
                return "Q" + std::to_string(k.depth);
        },
        b.kind);
    out += ':';
    for (const doc::Run& r : b.runs)
        out += r.style.bold ? "*" + r.text + "*" : "'" + r.text + "'";
    return out;
}

inline std::vector<std::string> print(const rte_model::doc::Document& d) {
    std::vector<std::string> out;
    for (const rte_model::doc::Block& b : d.blocks())
        out.push_back(print(b));
    return out;
}

} // namespace document_print
