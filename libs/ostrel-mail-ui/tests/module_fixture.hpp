#pragma once

// What the mail module's tests share: the program's Application on the offscreen platform for
// the whole run (DejaVu Sans, the mail texts, the icons), a mail store with the folders the
// module's cases need, and a relay over a real source that reports a chosen connection state and
// counts the requests to synchronise now.

#include <QApplication>
#include <QFont>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <relay_store.hpp>
#include <string>
#include <two_sources.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace module_fixture {

namespace cs = ostrel_core::store;

class QtEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "ostrel_mail_ui_test";
        static char* argv[] = {name, nullptr};
        ui_kit::widgets::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<ui_kit::widgets::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
        ostrel_ui::icons::install_icon_assets();
        ostrel_mail_ui::texts::register_resources();
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<ui_kit::widgets::Application> application_;
};

inline testing::Environment* const qt_environment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

inline void use_language(const char* language) {
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

using two_sources::message;

// A folder of the shared test accounts, under its own display name when one is given.
inline cs::Folder folder(std::string id, cs::FolderRole role, std::string name = "",
                         std::string parent = "") {
    cs::Folder f = two_sources::folder(std::move(id), role, std::move(parent));
    if (!name.empty())
        f.name = std::move(name);
    return f;
}

// The texts of the window's notices, oldest first; the list is emptied.
inline std::vector<std::string> take_notice_texts(ui_kit::widgets::Notifications& notices) {
    std::vector<std::string> out;
    for (auto id : notices.ids())
        out.push_back(notices.find(id)->text);
    notices.clear();
    return out;
}

// Account "a" (Anna): Inbox with a1…a3 (a1 unread), Drafts with three read drafts, Sent with
// one message, Projekte with p1 and p2. Account "b" (Bert): Inbox with b1 (unread).
struct Mail {
    std::vector<cs::Account> accounts = {{"Anna", "anna@example.org", cs::AccountId("a")},
                                         {"Bert", "bert@example.org", cs::AccountId("b")}};
    std::vector<cs::Folder> folders = {
        folder("a/inbox", cs::FolderRole::Inbox, "Inbox"),
        folder("a/drafts", cs::FolderRole::Drafts, "Drafts"),
        folder("a/sent", cs::FolderRole::Sent, "Sent"),
        folder("a/trash", cs::FolderRole::Trash, "Trash"),
        folder("a/projekte", cs::FolderRole::Other, "Projekte"),
        folder("b/inbox", cs::FolderRole::Inbox, "Inbox"),
    };
    std::vector<cs::Message> messages = [] {
        std::vector<cs::Message> all = {
            message("a1", "a/inbox", 1'800'000'300),    message("a2", "a/inbox", 1'800'000'200),
            message("a3", "a/inbox", 1'800'000'100),    message("d1", "a/drafts", 1'800'000'030),
            message("d2", "a/drafts", 1'800'000'020),   message("d3", "a/drafts", 1'800'000'010),
            message("s1", "a/sent", 1'800'000'000),     message("p1", "a/projekte", 1'700'000'200),
            message("p2", "a/projekte", 1'700'000'100), message("b1", "b/inbox", 1'800'000'000)};
        all[0].unread = true;
        all[9].unread = true;
        return all;
    }();

    std::shared_ptr<cs::Store> store() const {
        auto store = std::make_shared<cs::Store>();
        for (const cs::Account& a : accounts)
            store->insert_account(a);
        for (const cs::Folder& f : folders)
            store->insert_folder(f);
        for (const cs::Message& m : messages)
            store->insert_message(m, {});
        return store;
    }
};

// A real source reporting `state` as its connection; everything else goes to it.
class Relay final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;

    cs::LinkState state = cs::link_state::Ready{};
    mutable std::atomic<int> sync_requests{0};

    cs::LinkState link_state() const override { return state; }
    void sync_now() const override { ++sync_requests; }
};

inline ui_kit::Handle<ostrel_mail_ui::module::MailModule>
make_module(std::shared_ptr<const cs::MailStore> source,
            ostrel_mail_ui::list::DisplaySettings display = {}) {
    return ostrel_mail_ui::module::MailModule::create(ui_kit::App::current(), std::move(source),
                                                      std::move(display));
}

} // namespace module_fixture
