// Selecting a message in the mail module over an account of 1,000, 8,000 and 20,000 folders in
// the core store, the module's view open in a 1300 x 760 window: the selection moves between two
// messages of the Inbox and everything the selection makes happen runs (body, reading pane,
// ribbon, folder tree). The floor does the least the same result needs: the same selection over
// an account of eight folders, plus one copy of the large account's folder list, which is all
// the folder count has to add. The ratio stays flat from size to size when selecting costs time
// linear in the number of folders.
#include "list_frame.hpp"
#include "offscreen_app.hpp"

#include <QApplication>
#include <QFont>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using list_frame::Clock;
using list_frame::ms;
using ostrel_mail_ui::module::MailModule;

struct Gui {
    bench_app::OffscreenApp app;
    Gui() {
        ostrel_ui::icons::install_icon_assets();
        ostrel_mail_ui::texts::register_resources();
        (void)ostrel_i18n::set_language("de");
    }
};

Gui& gui() {
    static Gui g;
    return g;
}

cs::Folder folder(std::string id, cs::FolderRole role, std::optional<std::string> parent = {}) {
    cs::Folder f;
    f.id = cs::FolderId(id);
    f.account = cs::AccountId("a");
    f.name = id;
    f.role = role;
    if (parent)
        f.parent = cs::FolderId(*parent);
    return f;
}

// Inbox, Drafts, Sent, Trash and `folders` - 4 others, a quarter of them below another one;
// two messages in the Inbox.
std::shared_ptr<cs::Store> store_with(std::size_t folders) {
    auto s = std::make_shared<cs::Store>();
    s->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    s->insert_folder(folder("a/inbox", cs::FolderRole::Inbox));
    s->insert_folder(folder("a/drafts", cs::FolderRole::Drafts));
    s->insert_folder(folder("a/sent", cs::FolderRole::Sent));
    s->insert_folder(folder("a/trash", cs::FolderRole::Trash));
    for (std::size_t i = 4; i < folders; ++i) {
        std::optional<std::string> parent;
        if (i % 4 == 0 && i > 4)
            parent = "a/ordner" + std::to_string(i - 1);
        s->insert_folder(folder("a/ordner" + std::to_string(i), cs::FolderRole::Other, parent));
    }
    for (int i = 0; i < 2; ++i) {
        cs::Message m;
        m.id = cs::MessageId("m" + std::to_string(i));
        m.folder = cs::FolderId("a/inbox");
        m.date = cs::Instant{1'800'000'000 - i * 60, 0};
        m.from = {"carl@example.org", "Carl"};
        m.subject = "Betreff " + std::to_string(i);
        cs::MessageBody body;
        body.text = "Hallo " + std::to_string(i);
        s->insert_message(std::move(m), std::move(body));
    }
    return s;
}

// The module over a store and its view in a window, the Inbox shown.
struct Mail {
    explicit Mail(std::shared_ptr<cs::Store> s) : store(std::move(s)) {
        module.emplace(MailModule::create(ui_kit::App::current(), store, {}));
        window = kit::open_window(
            {}, [&](kit::Root&) { return new ostrel_mail_ui::module::MailModuleView(*module); });
        window.window()->resize(1300, 760);
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            m.select_folder(cs::FolderId("a/inbox"), window, ctx);
        });
        kit::testing::run_pending();
    }
    ~Mail() {
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }
    void select(const char* id) {
        module->read().message_list().update(
            [&](ml::MessageListState& list, auto& ctx) { list.select_id(id, ctx); });
        kit::testing::run_pending();
    }

    std::shared_ptr<cs::Store> store;
    std::optional<ui_kit::Handle<MailModule>> module;
    kit::WindowHandle window;
};

void BM_SelectAmongManyFolders(benchmark::State& state) {
    gui();
    const auto folders = static_cast<std::size_t>(state.range(0));
    Mail big(store_with(folders));
    Mail small(store_with(8));
    double ours = 0;
    double floor = 0;
    int rounds = 0;
    bool selected = true;
    for (auto _ : state) {
        const char* id = rounds % 2 == 0 ? "m0" : "m1";
        auto t0 = Clock::now();
        big.select(id);
        auto t1 = Clock::now();
        selected = selected && big.module->read().selected_message() == cs::MessageId(id);
        small.select(id);
        benchmark::DoNotOptimize(big.store->folders(cs::AccountId("a")));
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    if (!selected)
        state.SkipWithError("the selection did not take");
    state.counters["folders"] = double(folders);
    state.counters["ours_ms"] = ours / rounds;
    state.counters["floor_ms"] = floor / rounds;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_SelectAmongManyFolders)
    ->Arg(1'000)
    ->Arg(8'000)
    ->Arg(20'000)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

} // namespace
