// Fuzz driver for what the list and the reading pane read from a sender's own texts: the preview
// of a message, made text when it is markup, and an address written into a display name. Any
// input is read in linear time; a preview never shows a tag, and a found address stands in the
// name as found.

#include <gtest/gtest.h>
#include <ostrel_core/sender_risk/text.hpp>
#include <ostrel_mail_ui/mail_rows.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/sender_check.hpp>
#include <string>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;

TEST(SenderTextsFuzz, PreviewsAndNamesReadInLinearTime) {
    fuzz::Options options;
    options.tokens = {"<",  ">",     "</", "<!--", "-->", "<style>", "</style>", "&amp;", "&",
                      "@",  " ",     "(",  ")",    "\"",  ".",       "<b>",      "&nbsp;",
                      "\n", "\xFF"};
    options.nesting = {{"<div>", "</div>"}, {"<style>", "</style>"}};
    const std::vector<std::string> corpus = {
        "<html><head><style>p{}</style></head><body><p>Hallo &amp; gut</p>",
        "a < b > c",
        "Chef (chef@example.org)",
        "\"Bank <service@bank.example>\"",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const std::string shown = ostrel_mail_ui::list::row_preview(in);
        if (shown != in) {
            EXPECT_LE(shown.size(), 140u * 4);
        }
        if (const auto found = ostrel_mail_ui::sender_warning::foreign_address_in_name(
                in, "someone@example.org")) {
            // The address as the name reads: after NFKC.
            EXPECT_NE(ostrel_core::sender_risk::text::nfkc(in).find(*found), std::string::npos);
        }
    }));
}

TEST(SenderTextsFuzz, CostGrowsLinearly) {
    const double tags = fuzz::growth(
        [](std::size_t n) {
            std::string s;
            while (s.size() < n)
                s += "<b";
            return s + ">";
        },
        [](std::string_view in) { (void)ostrel_mail_ui::list::row_preview(in); }, 20'000);
    EXPECT_LT(tags, 20.0) << "tags opened and never closed";
    const double unclosed = fuzz::growth(
        [](std::size_t n) {
            std::string s;
            while (s.size() < n)
                s += "<!--<style>&am";
            return s;
        },
        [](std::string_view in) { (void)ostrel_mail_ui::list::row_preview(in); }, 20'000);
    EXPECT_LT(unclosed, 20.0) << "comments and style blocks never closed";
    const double names = fuzz::growth(
        [](std::size_t n) {
            std::string s;
            while (s.size() < n)
                s += "a@b a@ @b.c ";
            return s;
        },
        [](std::string_view in) {
            (void)ostrel_mail_ui::sender_warning::foreign_address_in_name(in, "x@y.z");
        },
        20'000);
    EXPECT_LT(names, 20.0) << "many almost-addresses in one name";
}

// The people of a reply to all (and of a meeting from a message) cost one look-up each, however
// many recipients a message names.
TEST(SenderTextsFuzz, ReplyAllRecipientsGrowLinearly) {
    const double many = fuzz::growth(
        [](std::size_t n) { return std::string(n / 16, 'x'); },
        [](std::string_view in) {
            std::vector<ostrel_core::Address> to;
            to.reserve(in.size());
            for (std::size_t i = 0; i < in.size(); ++i)
                to.push_back({"r" + std::to_string(i) + "@example.org", std::nullopt});
            (void)ostrel_mail_ui::session::reply_all_recipients(std::nullopt, to, to);
        },
        160'000);
    EXPECT_LT(many, 20.0) << "distinct recipients, each named twice";
}
