// The notices of the attachment flows: the policy's refusal with its reason, the reason alone
// for a file that may only be saved, and whether a file was saved, in both languages.

#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/attachment_notices.hpp>
#include <ostrel_mail_ui/texts.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_core::attachment_policy::Reason;

// A notice holds its finished text, so the language must be set before the notice is built. A
// failed ASSERT ends this helper but not the calling test.
void use_language(const char* language) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

TEST(AttachmentNotices, RefusalsCarryTheirReasonAndSavesTheirName) {
    struct Case {
        const char* language;
        // When set, the text is the reason by itself, without the file's name, and the notice is a
        // warning instead of an error.
        bool reason_only;
        // Without a reason the text ends after the sentence that names the file.
        std::optional<Reason> reason;
        kit::NotificationKind kind;
        const char* text;
    };
    const Case cases[] = {
        {"en", false, Reason::NoExtension, kit::NotificationKind::Error,
         "“README”: not permitted by your organization. The file name has no extension; its "
         "type is unclear."},
        {"en", false, std::nullopt, kit::NotificationKind::Error,
         "“README”: not permitted by your organization."},
        {"en", true, Reason::SaveOnly, kit::NotificationKind::Warning,
         "Your organization only permits saving files of this type."},
        {"de", false, Reason::NotAllowed, kit::NotificationKind::Error,
         "„README“: von Ihrer Organisation nicht zugelassen. Dateien dieses Typs lässt Ihre "
         "Organisation nicht zu."},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        const kit::Notification n =
            ostrel_mail_ui::source::attachment_policy_notice("README", c.reason_only, c.reason);
        // The expected text is added to the message because it tells which case failed.
        EXPECT_EQ(n.kind, c.kind) << c.text;
        EXPECT_EQ(n.text, c.text);
    }
    // Set again although the last case was German, so the checks below do not depend on the order
    // of the table.
    use_language("de");
    // The flag says whether the save worked. It decides both the kind and the sentence: true gives
    // a success, false an error, and both name the file.
    const kit::Notification saved = ostrel_mail_ui::reading::attachment_saved_notice(true, "a.pdf");
    EXPECT_EQ(saved.kind, kit::NotificationKind::Success);
    EXPECT_EQ(saved.text, "„a.pdf“ gespeichert");
    const kit::Notification failed =
        ostrel_mail_ui::reading::attachment_saved_notice(false, "a.pdf");
    EXPECT_EQ(failed.kind, kit::NotificationKind::Error);
    EXPECT_EQ(failed.text, "„a.pdf“ konnte nicht gespeichert werden.");
}

} // namespace
