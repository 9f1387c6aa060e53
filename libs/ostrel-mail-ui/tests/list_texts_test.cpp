/*
 * Compares message_list_texts() with a ListTexts filled by position, first under German and then
 * under British English, so a swapped field, a missing translation or a text kept from the earlier
 * language fails the test.
 */
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/list_texts.hpp>
#include <ostrel_mail_ui/texts.hpp>

using ostrel_mail_ui::list::ListTexts;
using ostrel_mail_ui::list::message_list_texts;

TEST(MessageListTexts, InBothLanguagesInFieldOrder) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    EXPECT_EQ(message_list_texts(),
              (ListTexts{"Nachrichten", "Ungelesen", "Anhang", "Markiert", "Keine Nachrichten"}));
    ASSERT_TRUE(ostrel_i18n::set_language("en-GB").has_value());
    EXPECT_EQ(message_list_texts(),
              (ListTexts{"Messages", "Unread", "Attachment", "Flagged", "No messages"}));
}
