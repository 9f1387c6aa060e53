/*
 * Turns a parsed Fluent resource into JSON by walking it from the top: the entries, their
 * patterns, the expressions in those and, through calls and select variants, further expressions
 * and patterns. The functions read the tree without changing it and keep the order of its lists.
 * An optional part that is absent is written as null, since a whole comparison tells a missing
 * member from a null one.
 */
#pragma once

// The syntax tree as JSON in the shape of the reference parser's tree (without spans; junk
// annotations reduced to code and message), so the two can be compared whole.

#include <nlohmann/json.hpp>
#include <ostrel_i18n/fluent/syntax.hpp>

namespace ostrel_i18n::fluent::json_form {

using nlohmann::json;

// nlohmann::json reads a braced list of pairs that each start with a string as an object, not as
// an array; the nodes below rely on this as well.
inline json identifier(const std::string& name) {
    return {{"type", "Identifier"}, {"name", name}};
}

inline json optional_identifier(const std::optional<std::string>& name) {
    // Both branches must be json for the conditional to compile, hence the explicit null.
    return name ? identifier(*name) : json(nullptr);
}

// Declared ahead because the two call each other: a pattern holds placeables with expressions, and
// a select expression holds variants with patterns.
json to_json(const Pattern& p);
json to_json(const Expression& e);

inline json to_json(const Literal& l) {
    if (const auto* s = std::get_if<StringLiteral>(&l))
        return {{"type", "StringLiteral"}, {"value", s->value}};
    return {{"type", "NumberLiteral"}, {"value", std::get<NumberLiteral>(l).value}};
}

inline json to_json(const CallArguments& a) {
    // A default json is null, so json::array() is needed for an empty list to come out as [].
    json positional = json::array();
    for (const auto& p : a.positional)
        positional.push_back(to_json(p));
    json named = json::array();
    for (const auto& n : a.named)
        named.push_back(
            {{"type", "NamedArgument"}, {"name", identifier(n.name)}, {"value", to_json(n.value)}});
    return {{"type", "CallArguments"}, {"positional", positional}, {"named", named}};
}

inline json to_json(const Expression& e) {
    // One overload for each kind of expression; std::visit does not compile while a kind has none.
    // Nested expressions and patterns go back through to_json, so the recursion is as deep as the
    // tree.
    struct Visitor {
        json operator()(const StringLiteral& s) const {
            return {{"type", "StringLiteral"}, {"value", s.value}};
        }
        json operator()(const NumberLiteral& n) const {
            return {{"type", "NumberLiteral"}, {"value", n.value}};
        }
        json operator()(const MessageReference& m) const {
            return {{"type", "MessageReference"},
                    {"id", identifier(m.id)},
                    {"attribute", optional_identifier(m.attribute)}};
        }
        json operator()(const TermReference& t) const {
            // A term without an argument list gets null, while one with an empty list gets a
            // CallArguments object holding two empty arrays.
            return {{"type", "TermReference"},
                    {"id", identifier(t.id)},
                    {"attribute", optional_identifier(t.attribute)},
                    {"arguments", t.arguments ? to_json(*t.arguments) : json(nullptr)}};
        }
        json operator()(const VariableReference& v) const {
            return {{"type", "VariableReference"}, {"id", identifier(v.id)}};
        }
        json operator()(const FunctionReference& f) const {
            return {{"type", "FunctionReference"},
                    {"id", identifier(f.id)},
                    {"arguments", to_json(f.arguments)}};
        }
        json operator()(const SelectExpression& s) const {
            json variants = json::array();
            for (const auto& v : s.variants) {
                // A key held as a string is a name, such as other; the remaining kind is a number
                // literal.
                json key = std::holds_alternative<std::string>(v.key)
                               ? identifier(std::get<std::string>(v.key))
                               : json{{"type", "NumberLiteral"},
                                      {"value", std::get<NumberLiteral>(v.key).value}};
                variants.push_back({{"type", "Variant"},
                                    {"key", key},
                                    {"value", to_json(*v.value)},
                                    {"default", v.is_default}});
            }
            return {{"type", "SelectExpression"},
                    {"selector", to_json(*s.selector)},
                    {"variants", variants}};
        }
        // Reached for a placeable inside another: for { { $x } } the pattern writes the outer one
        // and this overload the inner.
        json operator()(const Placeable& p) const {
            return {{"type", "Placeable"}, {"expression", to_json(*p.expression)}};
        }
    };
    return std::visit(Visitor{}, e.value);
}

inline json to_json(const Pattern& p) {
    json elements = json::array();
    // The text b {$c} gives a TextElement with b and its space, then a Placeable around a
    // VariableReference to c.
    for (const auto& el : p.elements) {
        if (const auto* t = std::get_if<TextElement>(&el))
            elements.push_back({{"type", "TextElement"}, {"value", t->value}});
        else
            elements.push_back({{"type", "Placeable"},
                                {"expression", to_json(*std::get<Placeable>(el).expression)}});
    }
    return {{"type", "Pattern"}, {"elements", elements}};
}

inline json attributes_json(const std::vector<Attribute>& attrs) {
    json out = json::array();
    for (const auto& a : attrs)
        out.push_back(
            {{"type", "Attribute"}, {"id", identifier(a.id)}, {"value", to_json(a.value)}});
    return out;
}

inline json comment_json(const std::optional<std::string>& c) {
    return c ? json{{"type", "Comment"}, {"content", *c}} : json(nullptr);
}

inline json to_json(const Resource& r) {
    json body = json::array();
    for (const auto& entry : r.body) {
        if (const auto* m = std::get_if<Message>(&entry)) {
            // A message made of attributes alone has no value and gets null; a term's value is not
            // optional.
            body.push_back({{"type", "Message"},
                            {"id", identifier(m->id)},
                            {"value", m->value ? to_json(*m->value) : json(nullptr)},
                            {"attributes", attributes_json(m->attributes)},
                            {"comment", comment_json(m->comment)}});
        } else if (const auto* t = std::get_if<Term>(&entry)) {
            body.push_back({{"type", "Term"},
                            {"id", identifier(t->id)},
                            {"value", to_json(t->value)},
                            {"attributes", attributes_json(t->attributes)},
                            {"comment", comment_json(t->comment)}});
        } else if (const auto* c = std::get_if<Comment>(&entry)) {
            const char* type = c->level == CommentLevel::Comment ? "Comment"
                               : c->level == CommentLevel::Group ? "GroupComment"
                                                                 : "ResourceComment";
            body.push_back({{"type", type}, {"content", c->content}});
        } else {
            // The last kind is taken without a test, so a new kind of entry would make std::get
            // throw here.
            const auto& j = std::get<Junk>(entry);
            json annotations = json::array();
            for (const auto& a : j.annotations)
                annotations.push_back({{"code", a.code}, {"message", a.message}});
            body.push_back(
                {{"type", "Junk"}, {"content", j.content}, {"annotations", annotations}});
        }
    }
    return {{"type", "Resource"}, {"body", body}};
}

} // namespace ostrel_i18n::fluent::json_form
