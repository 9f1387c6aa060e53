// "Open" on an attachment whose bytes are still on their way, on the virtual clock: the source is
// asked again every 300 ms, at most 200 times; bytes that come open the file once, a second
// "Open" joins the wait, and the written file lies in private storage for the user only. The
// module runs headless here, without a QApplication.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <relay_store.hpp>
#include <string>
#include <two_sources.hpp>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace fs = std::filesystem;
using ostrel_mail_ui::module::MailModule;

const std::string kPdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";

cs::Attachment pdf_attachment() {
    cs::Attachment a;
    a.id = "pdf";
    a.name = "Bericht.pdf";
    a.mime_type = "application/pdf";
    a.size = kPdf.size();
    return a;
}

std::shared_ptr<mail_ui_test::LateAttachments> late_mail() {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(two_sources::folder("a/inbox", cs::FolderRole::Inbox));
    cs::MessageBody body;
    body.text = "Anbei der Bericht";
    body.attachments = {pdf_attachment()};
    store->insert_message(two_sources::message("m1", "a/inbox", 1'800'000'000), body);
    const auto* bytes = reinterpret_cast<const std::byte*>(kPdf.data());
    store->insert_attachment(
        cs::MessageId("m1"), "pdf",
        std::make_shared<const std::vector<std::byte>>(bytes, bytes + kPdf.size()));
    return std::make_shared<mail_ui_test::LateAttachments>(store);
}

class AttachmentWait : public testing::Test {
protected:
    void SetUp() override {
        ostrel_mail_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
        std::string made = (fs::temp_directory_path() / "ostrel-open-XXXXXX").string();
        ASSERT_NE(::mkdtemp(made.data()), nullptr);
        runtime = made;
        ::setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
        module.emplace(MailModule::create(*app, source, {}));
        module->update([this](MailModule& m, MailModule::Ctx&) {
            m.set_file_opener([this](const fs::path& path) {
                opened.push_back(path);
                return true;
            });
        });
        app->manual().run_until_idle();
    }
    void TearDown() override {
        module.reset();
        fs::remove_all(runtime);
    }

    void open() {
        module->update([](MailModule& m, MailModule::Ctx& ctx) {
            m.open_attachment(cs::MessageId("m1"), pdf_attachment(), {}, ctx);
        });
        app->manual().run_until_idle();
    }
    // Moves the virtual clock to `ms` after the first "Open".
    void advance_to(int ms) {
        ASSERT_GE(ms, clock);
        app->manual().advance(ms - clock);
        app->manual().run_until_idle();
        clock = ms;
    }
    int queries() const { return source->queries["pdf"]; }
    std::size_t waits() const { return module->read().attachment_waits(); }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    std::shared_ptr<mail_ui_test::LateAttachments> source = late_mail();
    std::optional<ui_kit::Handle<MailModule>> module;
    std::vector<fs::path> opened;
    fs::path runtime;
    int clock = 0;
};

TEST_F(AttachmentWait, BytesAfterSevenTenthsOfASecondOpenOnceOnTheThirdPoll) {
    // On their way at "Open" and at the polls at 300 and 600 ms; there from 700 ms on.
    source->pending_for["pdf"] = 3;
    open();
    EXPECT_EQ(queries(), 1);
    EXPECT_EQ(waits(), 1u);
    advance_to(400);
    // Pressed again while waiting: it joins the wait, nothing is asked or opened twice.
    open();
    EXPECT_EQ(queries(), 2);
    EXPECT_EQ(waits(), 1u);
    advance_to(899);
    EXPECT_EQ(queries(), 3);
    EXPECT_TRUE(opened.empty());
    advance_to(900);
    EXPECT_EQ(queries(), 4);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(waits(), 0u);
    advance_to(3000);
    EXPECT_EQ(queries(), 4) << "no poll after the wait ended";
    EXPECT_EQ(opened.size(), 1u);

    // Written where only the user can enter, for the user only, whole.
    const fs::path& file = opened.front();
    EXPECT_EQ(file.filename(), "Bericht.pdf");
    EXPECT_EQ(file.string().rfind((runtime / "hovrin" / "anhaenge").string(), 0), 0u)
        << file.string();
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    for (fs::path dir = file.parent_path(); dir != runtime / "hovrin"; dir = dir.parent_path())
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all)
            << dir.string();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kPdf);
}

TEST_F(AttachmentWait, AWaitEndsAtTheFirstAbsentAnswerOrAfterTwoHundredPolls) {
    // Absent after one "on its way": the poll at 300 ms ends the wait.
    source->pending_for["pdf"] = 1;
    source->absent_after = {"pdf"};
    open();
    advance_to(300);
    EXPECT_EQ(queries(), 2);
    EXPECT_EQ(waits(), 0u);
    advance_to(1200);
    EXPECT_EQ(queries(), 2);

    // Never there: 200 polls over one minute, then no more and nothing opened.
    source->queries.clear();
    source->absent_after.clear();
    source->pending_for["pdf"] = 1'000'000;
    open();
    EXPECT_EQ(queries(), 1);
    advance_to(1200 + 59'700);
    EXPECT_EQ(queries(), 200);
    EXPECT_EQ(waits(), 1u);
    advance_to(1200 + 60'000);
    EXPECT_EQ(queries(), 201);
    EXPECT_EQ(waits(), 0u);
    advance_to(1200 + 120'000);
    EXPECT_EQ(queries(), 201);
    EXPECT_TRUE(opened.empty());
}

} // namespace
