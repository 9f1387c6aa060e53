#include <algorithm>
#include <cstdint>
#include <html_tokens/entities.hpp>
#include <html_tokens/tokenizer.hpp>
#include <ostrel_core/text.hpp>
#include <unordered_set>

namespace html_tokens {

std::string preprocess_input(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    if (text.starts_with("\xEF\xBB\xBF")) {
        i = 3;
    }
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out.push_back('\n');
            ++i;
            if (i < text.size() && text[i] == '\n') {
                ++i;
            }
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            ostrel_core::text::append_utf8(out, ostrel_core::text::next_char(text, i));
        }
    }
    return out;
}

namespace {

constexpr int eof = -1;
constexpr std::string_view replacement = "\xEF\xBF\xBD";

enum class State {
    Data,
    Rcdata,
    Rawtext,
    ScriptData,
    Plaintext,
    TagOpen,
    EndTagOpen,
    TagName,
    RcdataLessThan,
    RcdataEndTagOpen,
    RcdataEndTagName,
    RawtextLessThan,
    RawtextEndTagOpen,
    RawtextEndTagName,
    ScriptDataLessThan,
    ScriptDataEndTagOpen,
    ScriptDataEndTagName,
    ScriptDataEscapeStart,
    ScriptDataEscapeStartDash,
    ScriptDataEscaped,
    ScriptDataEscapedDash,
    ScriptDataEscapedDashDash,
    ScriptDataEscapedLessThan,
    ScriptDataEscapedEndTagOpen,
    ScriptDataEscapedEndTagName,
    ScriptDataDoubleEscapeStart,
    ScriptDataDoubleEscaped,
    ScriptDataDoubleEscapedDash,
    ScriptDataDoubleEscapedDashDash,
    ScriptDataDoubleEscapedLessThan,
    ScriptDataDoubleEscapeEnd,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueDoubleQuoted,
    AttributeValueSingleQuoted,
    AttributeValueUnquoted,
    AfterAttributeValueQuoted,
    SelfClosingStartTag,
    BogusComment,
    MarkupDeclarationOpen,
    CommentStart,
    CommentStartDash,
    Comment,
    CommentLessThan,
    CommentLessThanBang,
    CommentLessThanBangDash,
    CommentLessThanBangDashDash,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    Doctype,
    BeforeDoctypeName,
    DoctypeName,
    AfterDoctypeName,
    AfterDoctypePublicKeyword,
    BeforeDoctypePublicIdentifier,
    DoctypePublicIdentifierDoubleQuoted,
    DoctypePublicIdentifierSingleQuoted,
    AfterDoctypePublicIdentifier,
    BetweenDoctypePublicAndSystemIdentifiers,
    AfterDoctypeSystemKeyword,
    BeforeDoctypeSystemIdentifier,
    DoctypeSystemIdentifierDoubleQuoted,
    DoctypeSystemIdentifierSingleQuoted,
    AfterDoctypeSystemIdentifier,
    BogusDoctype,
    CdataSection,
    CdataSectionBracket,
    CdataSectionEnd,
    CharacterReference,
    NamedCharacterReference,
    AmbiguousAmpersand,
    NumericCharacterReference,
    HexadecimalCharacterReferenceStart,
    DecimalCharacterReferenceStart,
    HexadecimalCharacterReference,
    DecimalCharacterReference,
    NumericCharacterReferenceEnd,
};

bool is_space(int c) {
    return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}
bool is_upper(int c) {
    return c >= 'A' && c <= 'Z';
}
bool is_lower(int c) {
    return c >= 'a' && c <= 'z';
}
bool is_alpha(int c) {
    return is_upper(c) || is_lower(c);
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_alnum(int c) {
    return is_alpha(c) || is_digit(c);
}
bool is_hex(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(int c) {
    return static_cast<char>(is_upper(c) ? c + 0x20 : c);
}

// Numbers 0x80–0x9F of a numeric reference name the characters of windows-1252.
constexpr char32_t c1_replacements[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

class Tokenizer {
public:
    Tokenizer(std::string_view in, Sink& sink) : in_(in), sink_(sink) {}

    void run();

private:
    int peek() const { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : eof; }

    bool lookahead_ci(std::string_view word) const {
        if (in_.size() - pos_ < word.size()) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (lower(static_cast<unsigned char>(in_[pos_ + i])) != word[i]) {
                return false;
            }
        }
        return true;
    }

    void emit_char(int c) { text_.push_back(static_cast<char>(c)); }
    void emit_text(std::string_view s) { text_.append(s); }

    void flush_text() {
        if (!text_.empty()) {
            sink_.characters(text_);
            text_.clear();
        }
    }

    void new_tag(bool end) {
        is_end_tag_ = end;
        tag_ = StartTag{};
        has_attr_ = false;
        names_.clear();
    }

    void new_attribute() {
        finish_attribute();
        attr_ = Attribute{};
        has_attr_ = true;
    }

    // A later attribute of a name already on the tag is dropped. A set takes over from the
    // linear scan once a tag has many attributes, so hostile tags stay linear.
    void finish_attribute() {
        if (!has_attr_) {
            return;
        }
        has_attr_ = false;
        if (tag_.attributes.size() < 16) {
            for (const auto& a : tag_.attributes) {
                if (a.name == attr_.name) {
                    return;
                }
            }
            tag_.attributes.push_back(std::move(attr_));
            return;
        }
        if (names_.empty()) {
            for (const auto& a : tag_.attributes) {
                names_.insert(a.name);
            }
        }
        if (names_.insert(attr_.name).second) {
            tag_.attributes.push_back(std::move(attr_));
        }
    }

    void emit_tag() {
        finish_attribute();
        flush_text();
        state_ = State::Data;
        if (is_end_tag_) {
            sink_.end_tag(tag_.name);
            return;
        }
        last_start_tag_ = tag_.name;
        switch (sink_.start_tag(tag_)) {
        case TextState::Data:
            break;
        case TextState::Rcdata:
            state_ = State::Rcdata;
            break;
        case TextState::Rawtext:
            state_ = State::Rawtext;
            break;
        case TextState::ScriptData:
            state_ = State::ScriptData;
            break;
        case TextState::Plaintext:
            state_ = State::Plaintext;
            break;
        }
    }

    bool appropriate_end_tag() const { return is_end_tag_ && tag_.name == last_start_tag_; }

    void emit_comment() {
        flush_text();
        sink_.comment(comment_);
        comment_.clear();
    }

    void emit_doctype() {
        flush_text();
        sink_.doctype(doctype_);
        doctype_ = Doctype{};
    }

    bool in_attribute() const {
        return return_state_ == State::AttributeValueDoubleQuoted ||
               return_state_ == State::AttributeValueSingleQuoted ||
               return_state_ == State::AttributeValueUnquoted;
    }

    void flush_reference(std::string_view s) {
        if (in_attribute()) {
            attr_.value.append(s);
        } else {
            emit_text(s);
        }
    }

    void emit_or_append(char32_t c) {
        std::string s;
        ostrel_core::text::append_utf8(s, c);
        flush_reference(s);
    }

    // Shared by the three end-tag-name states of RCDATA, RAWTEXT and script data.
    void text_end_tag_name(int c, State text_state);

    std::string_view in_;
    Sink& sink_;
    std::size_t pos_ = 0;
    State state_ = State::Data;
    State return_state_ = State::Data;
    std::string text_;
    StartTag tag_;
    bool is_end_tag_ = false;
    Attribute attr_;
    bool has_attr_ = false;
    std::unordered_set<std::string> names_;
    std::string last_start_tag_;
    std::string temp_;
    std::string comment_;
    Doctype doctype_;
    std::uint32_t ref_code_ = 0;
};

void Tokenizer::text_end_tag_name(int c, State text_state) {
    if ((is_space(c) || c == '/' || c == '>') && appropriate_end_tag()) {
        ++pos_;
        if (c == '>') {
            emit_tag();
        } else {
            state_ = c == '/' ? State::SelfClosingStartTag : State::BeforeAttributeName;
        }
        return;
    }
    if (is_alpha(c)) {
        tag_.name.push_back(lower(c));
        temp_.push_back(static_cast<char>(c));
        ++pos_;
        return;
    }
    emit_text("</");
    emit_text(temp_);
    state_ = text_state;
}

void Tokenizer::run() {
    for (;;) {
        const int c = peek();
        switch (state_) {
        case State::Data:
            if (c == '&') {
                ++pos_;
                return_state_ = State::Data;
                state_ = State::CharacterReference;
            } else if (c == '<') {
                ++pos_;
                state_ = State::TagOpen;
            } else if (c == eof) {
                flush_text();
                return;
            } else {
                // NUL goes out as it is; the sink decides what to do with it.
                ++pos_;
                emit_char(c);
            }
            break;

        case State::Rcdata:
        case State::Rawtext:
        case State::ScriptData:
        case State::Plaintext:
            if (c == eof) {
                flush_text();
                return;
            }
            ++pos_;
            if (c == '&' && state_ == State::Rcdata) {
                return_state_ = State::Rcdata;
                state_ = State::CharacterReference;
            } else if (c == '<' && state_ == State::Rcdata) {
                state_ = State::RcdataLessThan;
            } else if (c == '<' && state_ == State::Rawtext) {
                state_ = State::RawtextLessThan;
            } else if (c == '<' && state_ == State::ScriptData) {
                state_ = State::ScriptDataLessThan;
            } else if (c == 0) {
                emit_text(replacement);
            } else {
                emit_char(c);
            }
            break;

        case State::TagOpen:
            if (c == '!') {
                ++pos_;
                state_ = State::MarkupDeclarationOpen;
            } else if (c == '/') {
                ++pos_;
                state_ = State::EndTagOpen;
            } else if (is_alpha(c)) {
                new_tag(false);
                state_ = State::TagName;
            } else if (c == '?') {
                comment_.clear();
                state_ = State::BogusComment;
            } else {
                emit_char('<');
                state_ = State::Data;
            }
            break;

        case State::EndTagOpen:
            if (is_alpha(c)) {
                new_tag(true);
                state_ = State::TagName;
            } else if (c == '>') {
                ++pos_;
                state_ = State::Data;
            } else if (c == eof) {
                emit_text("</");
                state_ = State::Data;
            } else {
                comment_.clear();
                state_ = State::BogusComment;
            }
            break;

        case State::TagName:
            ++pos_;
            if (is_space(c)) {
                state_ = State::BeforeAttributeName;
            } else if (c == '/') {
                state_ = State::SelfClosingStartTag;
            } else if (c == '>') {
                emit_tag();
            } else if (c == 0) {
                tag_.name.append(replacement);
            } else if (c == eof) {
                flush_text();
                return;
            } else {
                tag_.name.push_back(lower(c));
            }
            break;

        case State::RcdataLessThan:
        case State::RawtextLessThan:
            if (c == '/') {
                ++pos_;
                temp_.clear();
                state_ = state_ == State::RcdataLessThan ? State::RcdataEndTagOpen
                                                         : State::RawtextEndTagOpen;
            } else {
                emit_char('<');
                state_ = state_ == State::RcdataLessThan ? State::Rcdata : State::Rawtext;
            }
            break;

        case State::RcdataEndTagOpen:
        case State::RawtextEndTagOpen:
        case State::ScriptDataEndTagOpen:
        case State::ScriptDataEscapedEndTagOpen: {
            const State text_state = state_ == State::RcdataEndTagOpen    ? State::Rcdata
                                     : state_ == State::RawtextEndTagOpen ? State::Rawtext
                                     : state_ == State::ScriptDataEndTagOpen
                                         ? State::ScriptData
                                         : State::ScriptDataEscaped;
            if (is_alpha(c)) {
                new_tag(true);
                state_ = text_state == State::Rcdata       ? State::RcdataEndTagName
                         : text_state == State::Rawtext    ? State::RawtextEndTagName
                         : text_state == State::ScriptData ? State::ScriptDataEndTagName
                                                           : State::ScriptDataEscapedEndTagName;
            } else {
                emit_text("</");
                state_ = text_state;
            }
            break;
        }

        case State::RcdataEndTagName:
            text_end_tag_name(c, State::Rcdata);
            break;
        case State::RawtextEndTagName:
            text_end_tag_name(c, State::Rawtext);
            break;
        case State::ScriptDataEndTagName:
            text_end_tag_name(c, State::ScriptData);
            break;
        case State::ScriptDataEscapedEndTagName:
            text_end_tag_name(c, State::ScriptDataEscaped);
            break;

        case State::ScriptDataLessThan:
            if (c == '/') {
                ++pos_;
                temp_.clear();
                state_ = State::ScriptDataEndTagOpen;
            } else if (c == '!') {
                ++pos_;
                emit_text("<!");
                state_ = State::ScriptDataEscapeStart;
            } else {
                emit_char('<');
                state_ = State::ScriptData;
            }
            break;

        case State::ScriptDataEscapeStart:
        case State::ScriptDataEscapeStartDash:
            if (c == '-') {
                ++pos_;
                emit_char('-');
                state_ = state_ == State::ScriptDataEscapeStart ? State::ScriptDataEscapeStartDash
                                                                : State::ScriptDataEscapedDashDash;
            } else {
                state_ = State::ScriptData;
            }
            break;

        case State::ScriptDataEscaped:
        case State::ScriptDataEscapedDash:
        case State::ScriptDataEscapedDashDash:
            if (c == eof) {
                flush_text();
                return;
            }
            ++pos_;
            if (c == '-') {
                emit_char('-');
                if (state_ == State::ScriptDataEscaped) {
                    state_ = State::ScriptDataEscapedDash;
                } else {
                    state_ = State::ScriptDataEscapedDashDash;
                }
            } else if (c == '<') {
                state_ = State::ScriptDataEscapedLessThan;
            } else if (c == '>' && state_ == State::ScriptDataEscapedDashDash) {
                emit_char('>');
                state_ = State::ScriptData;
            } else {
                if (c == 0) {
                    emit_text(replacement);
                } else {
                    emit_char(c);
                }
                state_ = State::ScriptDataEscaped;
            }
            break;

        case State::ScriptDataEscapedLessThan:
            if (c == '/') {
                ++pos_;
                temp_.clear();
                state_ = State::ScriptDataEscapedEndTagOpen;
            } else if (is_alpha(c)) {
                temp_.clear();
                emit_char('<');
                state_ = State::ScriptDataDoubleEscapeStart;
            } else {
                emit_char('<');
                state_ = State::ScriptDataEscaped;
            }
            break;

        case State::ScriptDataDoubleEscapeStart:
        case State::ScriptDataDoubleEscapeEnd: {
            const bool start = state_ == State::ScriptDataDoubleEscapeStart;
            if (is_space(c) || c == '/' || c == '>') {
                ++pos_;
                emit_char(c);
                if (temp_ == "script") {
                    state_ = start ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
                } else {
                    state_ = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
                }
            } else if (is_alpha(c)) {
                ++pos_;
                temp_.push_back(lower(c));
                emit_char(c);
            } else {
                state_ = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
            }
            break;
        }

        case State::ScriptDataDoubleEscaped:
        case State::ScriptDataDoubleEscapedDash:
        case State::ScriptDataDoubleEscapedDashDash:
            if (c == eof) {
                flush_text();
                return;
            }
            ++pos_;
            if (c == '-') {
                emit_char('-');
                state_ = state_ == State::ScriptDataDoubleEscaped
                             ? State::ScriptDataDoubleEscapedDash
                             : State::ScriptDataDoubleEscapedDashDash;
            } else if (c == '<') {
                emit_char('<');
                state_ = State::ScriptDataDoubleEscapedLessThan;
            } else if (c == '>' && state_ == State::ScriptDataDoubleEscapedDashDash) {
                emit_char('>');
                state_ = State::ScriptData;
            } else {
                if (c == 0) {
                    emit_text(replacement);
                } else {
                    emit_char(c);
                }
                state_ = State::ScriptDataDoubleEscaped;
            }
            break;

        case State::ScriptDataDoubleEscapedLessThan:
            if (c == '/') {
                ++pos_;
                temp_.clear();
                emit_char('/');
                state_ = State::ScriptDataDoubleEscapeEnd;
            } else {
                state_ = State::ScriptDataDoubleEscaped;
            }
            break;

        case State::BeforeAttributeName:
            if (is_space(c)) {
                ++pos_;
            } else if (c == '/' || c == '>' || c == eof) {
                state_ = State::AfterAttributeName;
            } else if (c == '=') {
                ++pos_;
                new_attribute();
                attr_.name.push_back('=');
                state_ = State::AttributeName;
            } else {
                new_attribute();
                state_ = State::AttributeName;
            }
            break;

        case State::AttributeName:
            if (is_space(c) || c == '/' || c == '>' || c == eof) {
                state_ = State::AfterAttributeName;
            } else if (c == '=') {
                ++pos_;
                state_ = State::BeforeAttributeValue;
            } else {
                ++pos_;
                if (c == 0) {
                    attr_.name.append(replacement);
                } else {
                    attr_.name.push_back(lower(c));
                }
            }
            break;

        case State::AfterAttributeName:
            if (is_space(c)) {
                ++pos_;
            } else if (c == '/') {
                ++pos_;
                state_ = State::SelfClosingStartTag;
            } else if (c == '=') {
                ++pos_;
                state_ = State::BeforeAttributeValue;
            } else if (c == '>') {
                ++pos_;
                emit_tag();
            } else if (c == eof) {
                flush_text();
                return;
            } else {
                new_attribute();
                state_ = State::AttributeName;
            }
            break;

        case State::BeforeAttributeValue:
            if (is_space(c)) {
                ++pos_;
            } else if (c == '"') {
                ++pos_;
                state_ = State::AttributeValueDoubleQuoted;
            } else if (c == '\'') {
                ++pos_;
                state_ = State::AttributeValueSingleQuoted;
            } else if (c == '>') {
                ++pos_;
                emit_tag();
            } else {
                state_ = State::AttributeValueUnquoted;
            }
            break;

        case State::AttributeValueDoubleQuoted:
        case State::AttributeValueSingleQuoted: {
            const int quote = state_ == State::AttributeValueDoubleQuoted ? '"' : '\'';
            if (c == eof) {
                flush_text();
                return;
            }
            ++pos_;
            if (c == quote) {
                state_ = State::AfterAttributeValueQuoted;
            } else if (c == '&') {
                return_state_ = state_;
                state_ = State::CharacterReference;
            } else if (c == 0) {
                attr_.value.append(replacement);
            } else {
                attr_.value.push_back(static_cast<char>(c));
            }
            break;
        }

        case State::AttributeValueUnquoted:
            if (c == eof) {
                flush_text();
                return;
            }
            ++pos_;
            if (is_space(c)) {
                state_ = State::BeforeAttributeName;
            } else if (c == '&') {
                return_state_ = State::AttributeValueUnquoted;
                state_ = State::CharacterReference;
            } else if (c == '>') {
                emit_tag();
            } else if (c == 0) {
                attr_.value.append(replacement);
            } else {
                attr_.value.push_back(static_cast<char>(c));
            }
            break;

        case State::AfterAttributeValueQuoted:
            if (is_space(c)) {
                ++pos_;
                state_ = State::BeforeAttributeName;
            } else if (c == '/') {
                ++pos_;
                state_ = State::SelfClosingStartTag;
            } else if (c == '>') {
                ++pos_;
                emit_tag();
            } else if (c == eof) {
                flush_text();
                return;
            } else {
                state_ = State::BeforeAttributeName;
            }
            break;

        case State::SelfClosingStartTag:
            if (c == '>') {
                ++pos_;
                tag_.self_closing = true;
                emit_tag();
            } else if (c == eof) {
                flush_text();
                return;
            } else {
                state_ = State::BeforeAttributeName;
            }
            break;

        case State::BogusComment:
            if (c == '>') {
                ++pos_;
                emit_comment();
                state_ = State::Data;
            } else if (c == eof) {
                emit_comment();
                flush_text();
                return;
            } else {
                ++pos_;
                if (c == 0) {
                    comment_.append(replacement);
                } else {
                    comment_.push_back(static_cast<char>(c));
                }
            }
            break;

        case State::MarkupDeclarationOpen:
            comment_.clear();
            if (lookahead_ci("--")) {
                pos_ += 2;
                state_ = State::CommentStart;
            } else if (lookahead_ci("doctype")) {
                pos_ += 7;
                state_ = State::Doctype;
            } else if (in_.substr(pos_).starts_with("[CDATA[")) {
                pos_ += 7;
                if (sink_.in_foreign_content()) {
                    state_ = State::CdataSection;
                } else {
                    comment_ = "[CDATA[";
                    state_ = State::BogusComment;
                }
            } else {
                state_ = State::BogusComment;
            }
            break;

        case State::CommentStart:
            if (c == '-') {
                ++pos_;
                state_ = State::CommentStartDash;
            } else if (c == '>') {
                ++pos_;
                emit_comment();
                state_ = State::Data;
            } else {
                state_ = State::Comment;
            }
            break;

        case State::CommentStartDash:
            if (c == '-') {
                ++pos_;
                state_ = State::CommentEnd;
            } else if (c == '>') {
                ++pos_;
                emit_comment();
                state_ = State::Data;
            } else if (c == eof) {
                emit_comment();
                flush_text();
                return;
            } else {
                comment_.push_back('-');
                state_ = State::Comment;
            }
            break;

        case State::Comment:
            if (c == eof) {
                emit_comment();
                flush_text();
                return;
            }
            ++pos_;
            if (c == '<') {
                comment_.push_back('<');
                state_ = State::CommentLessThan;
            } else if (c == '-') {
                state_ = State::CommentEndDash;
            } else if (c == 0) {
                comment_.append(replacement);
            } else {
                comment_.push_back(static_cast<char>(c));
            }
            break;

        case State::CommentLessThan:
            if (c == '!') {
                ++pos_;
                comment_.push_back('!');
                state_ = State::CommentLessThanBang;
            } else if (c == '<') {
                ++pos_;
                comment_.push_back('<');
            } else {
                state_ = State::Comment;
            }
            break;

        case State::CommentLessThanBang:
            if (c == '-') {
                ++pos_;
                state_ = State::CommentLessThanBangDash;
            } else {
                state_ = State::Comment;
            }
            break;

        case State::CommentLessThanBangDash:
            if (c == '-') {
                ++pos_;
                state_ = State::CommentLessThanBangDashDash;
            } else {
                state_ = State::CommentEndDash;
            }
            break;

        case State::CommentLessThanBangDashDash:
            // Nested "<!--" is only a parse error.
            state_ = State::CommentEnd;
            break;

        case State::CommentEndDash:
            if (c == '-') {
                ++pos_;
                state_ = State::CommentEnd;
            } else if (c == eof) {
                emit_comment();
                flush_text();
                return;
            } else {
                comment_.push_back('-');
                state_ = State::Comment;
            }
            break;

        case State::CommentEnd:
            if (c == '>') {
                ++pos_;
                emit_comment();
                state_ = State::Data;
            } else if (c == '!') {
                ++pos_;
                state_ = State::CommentEndBang;
            } else if (c == '-') {
                ++pos_;
                comment_.push_back('-');
            } else if (c == eof) {
                emit_comment();
                flush_text();
                return;
            } else {
                comment_.append("--");
                state_ = State::Comment;
            }
            break;

        case State::CommentEndBang:
            if (c == '-') {
                ++pos_;
                comment_.append("--!");
                state_ = State::CommentEndDash;
            } else if (c == '>') {
                ++pos_;
                emit_comment();
                state_ = State::Data;
            } else if (c == eof) {
                emit_comment();
                flush_text();
                return;
            } else {
                comment_.append("--!");
                state_ = State::Comment;
            }
            break;

        case State::Doctype:
            doctype_ = html_tokens::Doctype{};
            if (is_space(c)) {
                ++pos_;
            } else if (c == eof) {
                doctype_.force_quirks = true;
                emit_doctype();
                flush_text();
                return;
            }
            state_ = State::BeforeDoctypeName;
            break;

        case State::BeforeDoctypeName:
            if (is_space(c)) {
                ++pos_;
            } else if (c == '>') {
                ++pos_;
                doctype_.force_quirks = true;
                emit_doctype();
                state_ = State::Data;
            } else if (c == eof) {
                doctype_.force_quirks = true;
                emit_doctype();
                flush_text();
                return;
            } else {
                state_ = State::DoctypeName;
            }
            break;

        case State::DoctypeName:
            if (c == eof) {
                doctype_.force_quirks = true;
                emit_doctype();
                flush_text();
                return;
            }
            ++pos_;
            if (is_space(c)) {
                state_ = State::AfterDoctypeName;
            } else if (c == '>') {
                emit_doctype();
                state_ = State::Data;
            } else if (c == 0) {
                doctype_.name.append(replacement);
            } else {
                doctype_.name.push_back(lower(c));
            }
            break;

        case State::AfterDoctypeName:
            if (is_space(c)) {
                ++pos_;
            } else if (c == '>') {
                ++pos_;
                emit_doctype();
                state_ = State::Data;
            } else if (c == eof) {
                doctype_.force_quirks = true;
                emit_doctype();
                flush_text();
                return;
            } else if (lookahead_ci("public")) {
                pos_ += 6;
                state_ = State::AfterDoctypePublicKeyword;
            } else if (lookahead_ci("system")) {
                pos_ += 6;
                state_ = State::AfterDoctypeSystemKeyword;
            } else {
                doctype_.force_quirks = true;
                state_ = State::BogusDoctype;
            }
            break;

        case State::AfterDoctypePublicKeyword:
        case State::BeforeDoctypePublicIdentifier:
        case State::AfterDoctypeSystemKeyword:
        case State::BeforeDoctypeSystemIdentifier: {
            const bool is_public = state_ == State::AfterDoctypePublicKeyword ||
                                   state_ == State::BeforeDoctypePublicIdentifier;
            const bool after_keyword = state_ == State::AfterDoctypePublicKeyword ||
                                       state_ == State::AfterDoctypeSystemKeyword;
            if (is_space(c)) {
                ++pos_;
                if (after_keyword) {
                    state_ = is_public ? State::BeforeDoctypePublicIdentifier
                                       : State::BeforeDoctypeSystemIdentifier;
                }
            } else if (c == '"' || c == '\'') {
                ++pos_;
                if (is_public) {
                    doctype_.public_id.emplace();
                    state_ = c == '"' ? State::DoctypePublicIdentifierDoubleQuoted
                                      : State::DoctypePublicIdentifierSingleQuoted;
                } else {
                    doctype_.system_id.emplace();
                    state_ = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted
                                      : State::DoctypeSystemIdentifierSingleQuoted;
                }
            } else if (c == '>') {
                ++pos_;
                doctype_.force_quirks = true;
                emit_doctype();
                state_ = State::Data;
            } else if (c == eof) {
                doctype_.force_quirks = true;
                emit_doctype();
                flush_text();
                return;
            } else {
                doctype_.force_quirks = true;
                state_ = State::BogusDoctype;
            }
            break;
        }

        case State::DoctypePublicIdentifierDoubleQuoted:
        case State::DoctypePublicIdentifierSingleQuoted:
        case State::DoctypeSystemIdentifierDoubleQuoted:
        case State::DoctypeSystemIdentifierSingleQuoted: {
            const bool is_public = state_ == State::DoctypePublicIdentifierDoubleQuoted ||
                                   state_ == State::DoctypePublicIdentifierSingleQuoted;
            const int quote = state_ == State::DoctypePublicIdentifierDoubleQuoted ||
                                      state_ == State::DoctypeSystemIdentifierDoubleQuoted
                                  ? '"'
                                  : '\'';
            std::string& id = is_public ? *doctype_.public_id : *doctype_.system_id;
            if (c == eof) {
                doctype_.force_quirks = true;
                emit_doctype();
                flush_text();
                return;
            }
            ++pos_;
            if (c == quote) {
                state_ = is_public ? State::AfterDoctypePublicIdentifier
                                   : State::AfterDoctypeSystemIdentifier;
            } else if (c == '>') {
                doctype_.force_quirks = true;
                emit_doctype();
                state_ = State::Data;
            } else if (c == 0) {
                id.append(replacement);
            } else {
                id.push_back(static_cast<char>(c));
            }
            break;
        }

        case State::AfterDoctypePublicIdentifier:
        case State::BetweenDoctypePublicAndSystemIdentifiers:
            if (is_space(c)) {
                ++pos_;
                state_ = State::BetweenDoctypePublicAndSystemIdentifiers;
            } else if (c == '>') {
                ++pos_;
                emit_doctype();
                state_ = State::Data;
            } else if (c == '"' || c == '\'') {
                ++pos_;
                doctype_.system_id.emplace();
                state_ = c == '"' ? State::DoctypeSystemIdentifierDoubleQuoted
                                  : State::DoctypeSystemIdentifierSingleQuoted;
            } else if (c == eof) {
                doctype_.force_quirks = true;
                emit_doctype();
                flush_text();
                return;
            } else {
                doctype_.force_quirks = true;
                state_ = State::BogusDoctype;
            }
            break;

        case State::AfterDoctypeSystemIdentifier:
            if (is_space(c)) {
                ++pos_;
            } else if (c == '>') {
                ++pos_;
                emit_doctype();
                state_ = State::Data;
            } else if (c == eof) {
                doctype_.force_quirks = true;
                emit_doctype();
                flush_text();
                return;
            } else {
                state_ = State::BogusDoctype;
            }
            break;

        case State::BogusDoctype:
            if (c == '>') {
                ++pos_;
                emit_doctype();
                state_ = State::Data;
            } else if (c == eof) {
                emit_doctype();
                flush_text();
                return;
            } else {
                ++pos_;
            }
            break;

        case State::CdataSection:
            if (c == eof) {
                flush_text();
                return;
            }
            ++pos_;
            if (c == ']') {
                state_ = State::CdataSectionBracket;
            } else {
                emit_char(c);
            }
            break;

        case State::CdataSectionBracket:
            if (c == ']') {
                ++pos_;
                state_ = State::CdataSectionEnd;
            } else {
                emit_char(']');
                state_ = State::CdataSection;
            }
            break;

        case State::CdataSectionEnd:
            if (c == ']') {
                ++pos_;
                emit_char(']');
            } else if (c == '>') {
                ++pos_;
                state_ = State::Data;
            } else {
                emit_text("]]");
                state_ = State::CdataSection;
            }
            break;

        case State::CharacterReference:
            if (is_alnum(c)) {
                state_ = State::NamedCharacterReference;
            } else if (c == '#') {
                ++pos_;
                state_ = State::NumericCharacterReference;
            } else {
                flush_reference("&");
                state_ = return_state_;
            }
            break;

        case State::NamedCharacterReference: {
            const auto match = match_named_reference(in_.substr(pos_));
            if (match.name.empty()) {
                flush_reference("&");
                state_ = State::AmbiguousAmpersand;
                break;
            }
            pos_ += match.name.size();
            const int next = peek();
            if (in_attribute() && !match.name.ends_with(';') && (next == '=' || is_alnum(next))) {
                // Legacy references without ";" stay literal inside attribute values
                // ("?a=1&copy=2").
                flush_reference("&");
                flush_reference(match.name);
            } else {
                flush_reference(match.value);
            }
            state_ = return_state_;
            break;
        }

        case State::AmbiguousAmpersand:
            if (is_alnum(c)) {
                ++pos_;
                if (in_attribute()) {
                    attr_.value.push_back(static_cast<char>(c));
                } else {
                    emit_char(c);
                }
            } else {
                state_ = return_state_;
            }
            break;

        case State::NumericCharacterReference:
            ref_code_ = 0;
            if (c == 'x' || c == 'X') {
                ++pos_;
                state_ = State::HexadecimalCharacterReferenceStart;
            } else {
                state_ = State::DecimalCharacterReferenceStart;
            }
            break;

        case State::HexadecimalCharacterReferenceStart:
        case State::DecimalCharacterReferenceStart: {
            const bool hex = state_ == State::HexadecimalCharacterReferenceStart;
            if (hex ? is_hex(c) : is_digit(c)) {
                state_ =
                    hex ? State::HexadecimalCharacterReference : State::DecimalCharacterReference;
            } else {
                flush_reference("&#");
                if (hex) {
                    flush_reference(std::string_view(in_.data() + pos_ - 1, 1));
                }
                state_ = return_state_;
            }
            break;
        }

        case State::HexadecimalCharacterReference:
        case State::DecimalCharacterReference: {
            const bool hex = state_ == State::HexadecimalCharacterReference;
            if (hex ? is_hex(c) : is_digit(c)) {
                ++pos_;
                const std::uint32_t digit = is_digit(c)
                                                ? static_cast<std::uint32_t>(c - '0')
                                                : static_cast<std::uint32_t>(lower(c) - 'a' + 10);
                // Saturate above the last code point: the value only has to stay out of range.
                ref_code_ = std::min<std::uint32_t>(ref_code_ * (hex ? 16 : 10) + digit, 0x110000);
            } else {
                if (c == ';') {
                    ++pos_;
                }
                state_ = State::NumericCharacterReferenceEnd;
            }
            break;
        }

        case State::NumericCharacterReferenceEnd: {
            char32_t code = ref_code_;
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                code = 0xFFFD;
            } else if (code >= 0x80 && code <= 0x9F) {
                code = c1_replacements[code - 0x80];
            }
            emit_or_append(code);
            state_ = return_state_;
            break;
        }
        }
    }
}

} // namespace

void tokenize(std::string_view text, Sink& sink) {
    const std::string input = preprocess_input(text);
    Tokenizer tokenizer(input, sink);
    tokenizer.run();
}

} // namespace html_tokens
