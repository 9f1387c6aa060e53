#pragma once

// HTML tokenization as the HTML standard defines it, without tree construction: the tokens go
// to a sink, whose answer to a start tag may switch the tokenizer into one of the text states
// (what tree construction would do for `script`, `style`, `title`, `plaintext` …). Parse errors
// are recovered from as the standard says and not reported.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace html_tokens {

struct Attribute {
    std::string name; // ASCII lower case
    std::string value;
    bool operator==(const Attribute&) const = default;
};

struct StartTag {
    std::string name;                  // ASCII lower case
    std::vector<Attribute> attributes; // in source order; of duplicate names the first is kept
    bool self_closing = false;
    bool operator==(const StartTag&) const = default;
};

struct Doctype {
    std::string name; // empty when missing
    std::optional<std::string> public_id;
    std::optional<std::string> system_id;
    bool force_quirks = false;
    bool operator==(const Doctype&) const = default;
};

// The state a start tag leaves the tokenizer in.
enum class TextState { Data, Rcdata, Rawtext, ScriptData, Plaintext };

class Sink {
public:
    virtual ~Sink() = default;
    virtual TextState start_tag(const StartTag& tag) = 0;
    virtual void end_tag(std::string_view name) = 0;
    // Character data, references decoded. Adjacent calls may split one run of text anywhere
    // between characters.
    virtual void characters(std::string_view text) = 0;
    virtual void comment(std::string_view) {}
    virtual void doctype(const Doctype&) {}
    // True while tree construction would be in foreign content (SVG, MathML): only then is
    // "<![CDATA[" a CDATA section rather than a bogus comment.
    virtual bool in_foreign_content() const { return false; }
};

// The input text as the tokenizer reads it: a leading byte-order mark skipped, each malformed
// UTF-8 byte replaced by U+FFFD, CR LF and lone CR turned into LF.
std::string preprocess_input(std::string_view text);

// Tokenizes the whole text (raw bytes: it is preprocessed first) into `sink`.
void tokenize(std::string_view text, Sink& sink);

} // namespace html_tokens
