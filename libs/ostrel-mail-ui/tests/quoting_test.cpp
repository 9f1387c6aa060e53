// Quote levels of plain text, read as a body and as the answered text of a reply, and the
// recipient suggestion filter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_mail_ui/quoting.hpp>

namespace {

namespace q = ostrel_mail_ui::quoting;

// The depth is stored in eight bits, and the cast would silently wrap a larger number: 256 would
// become 0. Expected depths must stay within 0 to 255.
q::Paragraph p(std::string text, int depth) {
    return q::Paragraph{std::move(text), static_cast<std::uint8_t>(depth)};
}

} // namespace

// The answered text sits one level deeper than the body, and both stop at 255: 254 markers give
// 254 and 255, 300 give 255 twice. They also split differently. The body drops a CR before a line
// feed and adds no paragraph for a final line feed. The answered text keeps that CR, has an empty
// last paragraph, and drops one leading space even from an unquoted line.
TEST(Quoting, BodyAndAnsweredTextOfTheSameInput) {
    struct Case {
        std::string text;
        std::vector<q::Paragraph> body;
        std::vector<q::Paragraph> answered;
    };
    const std::vector<Case> cases = {
        {">> Wort", {p("Wort", 2)}, {p("Wort", 3)}},
        {">Wort", {p("Wort", 1)}, {p("Wort", 2)}},
        {">  zwei", {p(" zwei", 1)}, {p(" zwei", 2)}},
        {" eingerückt", {p(" eingerückt", 0)}, {p("eingerückt", 1)}},
        {std::string(300, '>') + " tief", {p("tief", 255)}, {p("tief", 255)}},
        {std::string(254, '>'), {p("", 254)}, {p("", 255)}},
        {">>>", {p("", 3)}, {p("", 4)}},
        {"eins\r\nzwei", {p("eins", 0), p("zwei", 0)}, {p("eins\r", 1), p("zwei", 1)}},
        {"a\rb", {p("a\rb", 0)}, {p("a\rb", 1)}},
        {"ende\n", {p("ende", 0)}, {p("ende", 1), p("", 1)}},
        {"\n", {p("", 0)}, {p("", 1), p("", 1)}},
        {"", {}, {p("", 1)}},
        {"x > y\n> z", {p("x > y", 0), p("z", 1)}, {p("x > y", 1), p("z", 2)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(q::body_paragraphs(c.text), c.body) << testing::PrintToString(c.text);
        EXPECT_EQ(q::answered_paragraphs(c.text), c.answered) << testing::PrintToString(c.text);
    }
}

TEST(RecipientFilter, KeepsPersonalAddressesOncePerLowerCasedAddress) {
    struct Case {
        q::Candidate candidate;
        bool kept;
    };
    // The order of the rows matters, because a kept address blocks its later spellings. The third
    // row falls to the first, and the last row shows that lower-casing reaches beyond ASCII.
    const Case cases[] = {
        {{"Anna@Example.org", "Anna"}, true},
        {{"noreply@example.org", std::nullopt}, false},
        {{"anna@example.org", "Anna B."}, false},
        {{"bert@example.org", std::nullopt}, true},
        {{"zentral@example.org", "Zentrale"}, false},
        {{"ÄRGER@example.org", std::nullopt}, true},
        {{"ärger@example.org", "Ärger"}, false},
    };
    q::RecipientFilter filter;
    for (const Case& c : cases)
        EXPECT_EQ(filter.keep(c.candidate), c.kept) << c.candidate.address;
    // A new filter has seen no address, so this refusal cannot be a duplicate's, and a display
    // name does not lift it.
    EXPECT_FALSE(q::RecipientFilter().keep({"noreply@example.org", "Robot"}));
}
