// "Always from this sender" outlasts the program: the choice made in the reading pane is kept in
// the profile, and a module built again from that profile loads the sender's pictures without
// asking. What the file holds is read back cleaned; a damaged file trusts nobody.
#include "event_loop.hpp"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <html_view/fetch.hpp>
#include <ostrel/shell/mail_slot.hpp>
#include <ostrel/wiring/picture_senders.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::wiring {
namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
using shell::mail_slot::MailModule;
using testing::ElementsAre;

// Two authenticated messages of the shop, each with a remote picture.
std::shared_ptr<cs::Store> mailbox() {
    auto s = std::make_shared<cs::Store>();
    s->insert_account({"Anna", "anna@firma.de", cs::AccountId("a")});
    s->insert_folder({"Inbox", cs::FolderId("a/inbox"), cs::AccountId("a"), std::nullopt, 0, 0,
                      cs::FolderRole::Inbox});
    for (const char* id : {"s1", "s2"}) {
        cs::Message m;
        m.id = cs::MessageId(id);
        m.folder = cs::FolderId("a/inbox");
        m.from = {"news@shop.example", "Shop"};
        m.subject = std::string("Angebot ") + id;
        m.date = {id[1] == '1' ? 200 : 100, 0};
        cs::MessageBody body;
        body.html = std::string("<p>Angebot ") + id +
                    R"(</p><img src="https://pictures.example/logo.png" width="4" height="4">)";
        body.sender_auth.dmarc = cs::AuthResult::Pass;
        s->insert_message(m, body);
    }
    return s;
}

// One run of the program's mail side: the module over a fresh store, kept senders from `path`,
// its view in a window, pictures counted instead of fetched.
struct ProgramRun {
    explicit ProgramRun(const std::filesystem::path& path) {
        mail.update([&](MailModule& m, MailModule::Ctx&) {
            m.set_image_loader(std::make_shared<const html_view::fetch::ImageLoader::element_type>(
                [loads = loads](std::string_view, const auto&, std::stop_token)
                    -> std::expected<std::string, html_view::fetch::FetchError> {
                    ++*loads;
                    return std::unexpected(html_view::fetch::FetchError{});
                }));
        });
        kept = keep_picture_senders(mail, path);
        window = kit::open_window({"velkMail", 1300, 760}, [&](kit::Root& r) {
            root = &r;
            return ostrel_mail_ui::module::module_view(mail);
        });
        fixtures::settle();
    }
    ~ProgramRun() {
        if (window.is_open())
            window.window()->close();
        fixtures::settle();
    }
    void select(const char* id) {
        mail.read().message_list().update(
            [&](ostrel_ui::message_list::MessageListState& list, auto& ctx) {
                list.select_id(id, ctx);
            });
        fixtures::settle();
    }
    bool shown(const char* id) const {
        auto* w = kit::testing::find(root, ui_kit::ElementId(id));
        return w != nullptr && w->isVisible();
    }
    bool allowed() const {
        const auto& view = mail.read().html_view();
        return view && view->read().remote_images_allowed();
    }
    // Waits until the body is laid out and either its pictures load or it offers them.
    bool settled_on(const char* id) {
        const std::string heading = std::string("Angebot ") + id;
        return test_support::eventually([&] {
            QCoreApplication::processEvents();
            fixtures::settle();
            const auto& view = mail.read().html_view();
            if (!view)
                return false;
            bool laid_out = false;
            for (const auto& block : view->read().layout().blocks)
                laid_out = laid_out || block.text.find(heading) != std::string::npos;
            return laid_out && (shown("notice-images") || loads->load() > 0);
        });
    }

    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    ui_kit::Handle<MailModule> mail = shell::mail_slot::create(
        ui_kit::App::current(), mailbox(), shell::mail_slot::display_settings(std::nullopt));
    ui_kit::Subscription kept;
    kit::WindowHandle window;
    kit::Root* root = nullptr;
};

class PictureSenders : public testing::Test {
protected:
    void SetUp() override {
        std::string made =
            (std::filesystem::temp_directory_path() / "ostrel-pictures-XXXXXX").string();
        ASSERT_NE(::mkdtemp(made.data()), nullptr);
        profile = made;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
    }
    std::filesystem::path profile;
};

TEST_F(PictureSenders, TheChoiceOutlastsTheProgramAndItsPicturesLoadUnasked) {
    const std::filesystem::path path = profile / "picture-senders.json";
    {
        ProgramRun first(path);
        first.select("s1");
        ASSERT_TRUE(first.settled_on("s1"));
        ASSERT_TRUE(first.shown("notice-images")) << "a stranger's pictures are asked for";
        EXPECT_EQ(first.loads->load(), 0);
        auto* bar = kit::testing::find(first.root, ui_kit::ElementId("notice-images"));
        ASSERT_NE(bar, nullptr);
        auto* always = kit::testing::find(bar, ui_kit::ElementId("images-always"));
        ASSERT_NE(always, nullptr);
        QTest::mouseClick(always, Qt::LeftButton);
        fixtures::settle();
        EXPECT_TRUE(first.allowed());
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_THAT(load_picture_senders(path), ElementsAre("news@shop.example"));

    // The program again, from the same profile: the other message of the sender loads its
    // pictures at once, and nothing asks.
    ProgramRun second(path);
    EXPECT_THAT(second.mail.read().trusted_picture_senders(), ElementsAre("news@shop.example"));
    second.select("s2");
    ASSERT_TRUE(second.settled_on("s2"));
    EXPECT_TRUE(second.allowed());
    EXPECT_GT(second.loads->load(), 0);
    EXPECT_FALSE(second.shown("notice-images"));
}

// What a file holds, read back: addresses trimmed, blank, repeated (in any letter case) and
// non-text entries left out; anything else trusts nobody. What is written reads back the same.
TEST(PictureSenderFile, ReadsCleanedAndTrustsNobodyWhenDamaged) {
    struct Row {
        const char* text;
        std::vector<std::string> senders;
    };
    const Row rows[] = {
        {R"({"version": 1, "senders": [" a@b.example ", "", "A@B.example", 7, "c@d.example"]})",
         {"a@b.example", "c@d.example"}},
        {R"({"senders": ["x@y.example"], "later": {"field": true}})", {"x@y.example"}},
        {R"({"senders": "a@b.example"})", {}},
        {R"(["a@b.example"])", {}},
        {R"({"senders": ["a@b.example")", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse_picture_senders(row.text), row.senders) << row.text;
        EXPECT_EQ(parse_picture_senders(render_picture_senders(row.senders)), row.senders);
    }
}

// The module appends each sender trusted: a full list keeps the newest, written and read back.
TEST(PictureSenderFile, AFullListKeepsTheNewestSenders) {
    std::vector<std::string> senders;
    for (std::size_t i = 0; i < kMaxPictureSenders + 2; ++i)
        senders.push_back("s" + std::to_string(i) + "@shop.example");
    for (const std::vector<std::string>& read :
         {parse_picture_senders(render_picture_senders(senders)),
          parse_picture_senders(R"({"version": 1, "senders": [")" + [&] {
              std::string joined;
              for (const std::string& s : senders)
                  joined += (joined.empty() ? "" : "\", \"") + s;
              return joined;
          }() + R"("]})")}) {
        ASSERT_EQ(read.size(), kMaxPictureSenders);
        EXPECT_EQ(read.front(), "s2@shop.example");
        EXPECT_EQ(read.back(), senders.back());
    }
}

} // namespace
} // namespace ostrel::wiring
