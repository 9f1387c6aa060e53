// The mail module's message list over a folder of 100,000 messages in the core store, every
// tenth with an attachment or a category, five minutes apart (a year of date groups). Each
// figure stands beside a floor that does the least the same result needs, with the ratio of the
// two and, where a frame is at stake, its share of a 16.7 ms frame:
//
// - reload: rows, row source and date groups built and handed to the list state, which keeps the
//   selection by id and lays the entries out; the floor flattens the same groups and writes one
//   height per entry from a ready array of tall flags. Counters: messages copied (0) and how much
//   the use count of the folder's shared listing rose while the content is held;
// - filtered reload (unread): a new array of the same records; counters: records copied (0) and
//   the rise of one record's use count;
// - step and paint: the 600 x 900 list scrolled by three rows or by a page and painted at scale 1
//   or 2, the rows fetched through a counting row source; the floor paints as many plain rows
//   (a rectangle and three lines of text) into the same image. Counters: rows built per step and
//   rows visible, so a page step builds only what shows (the list keeps no overscan).
#include "list_frame.hpp"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/list_reload.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace ml = ostrel_ui::message_list;
namespace list = ostrel_mail_ui::list;
using list_frame::Clock;
using list_frame::ms;

constexpr std::size_t kMessages = 100'000;
constexpr double kFrameMs = 16.7;

struct Gui {
    Gui() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(QFont("DejaVu Sans"));
        ui = ui_kit::App::for_tests();
        ostrel_mail_ui::texts::register_resources();
        (void)ostrel_i18n::set_language("de");
    }
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<ui_kit::App> ui;
};

Gui& gui() {
    static Gui g;
    return g;
}

cs::Folder folder(const char* id, const char* account, cs::FolderRole role) {
    cs::Folder f;
    f.id = cs::FolderId(id);
    f.account = cs::AccountId(account);
    f.name = id;
    f.role = role;
    return f;
}

std::shared_ptr<cs::Store> big_store() {
    static std::shared_ptr<cs::Store> store = [] {
        auto s = std::make_shared<cs::Store>();
        s->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
        s->insert_folder(folder("a/inbox", "a", cs::FolderRole::Inbox));
        s->insert_folder(folder("a/drafts", "a", cs::FolderRole::Drafts));
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        for (std::size_t i = 0; i < kMessages; ++i) {
            cs::Message m;
            m.id = cs::MessageId("m" + std::to_string(i));
            m.folder = cs::FolderId("a/inbox");
            m.date = cs::Instant{now - 60 - std::int64_t(i) * 300, 0};
            m.from = {"absender" + std::to_string(i % 977) + "@example.org",
                      "Absender " + std::to_string(i % 977)};
            m.subject = "Rechnung " + std::to_string(i);
            m.preview = "Sehr geehrte Damen und Herren, anbei die Rechnung";
            m.unread = i % 3 == 0;
            m.has_attachment = i % 20 == 0;
            if (i % 20 == 10)
                m.categories = {"projekt"};
            s->insert_message(std::move(m), {});
        }
        return s;
    }();
    return store;
}

list::DisplaySettings display() {
    list::DisplaySettings d;
    d.categories = std::make_shared<const std::vector<ostrel_mail_ui::categories::Category>>(
        std::vector<ostrel_mail_ui::categories::Category>{{"projekt", "Projekt", 3}});
    return d;
}

// The module's fields for one reload of the inbox.
struct Module {
    std::shared_ptr<cs::Store> source = big_store();
    list::DisplaySettings settings = display();
    std::optional<cs::Folder> current = source->folder(cs::FolderId("a/inbox"));
    list::SearchState search;
    list::IdSet answered;
    list::ListFilter filter = list::ListFilter::All;

    list::Reload reload() {
        list::ListInputs in{.source = *source,
                            .display = settings,
                            .current_folder = current,
                            .search_text = "",
                            .filter = filter,
                            .search = search,
                            .answered = answered};
        return list::reload_rows(in);
    }
};

void BM_Reload(benchmark::State& state) {
    gui();
    Module module;
    auto list_state = ui_kit::App::current().make<ml::MessageListState>();
    auto show = [&](const list::ListContent& c) {
        list_state.update([&](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
            list::show_content(c, s, ctx);
            s.set_rem_size(16);
        });
    };
    // Three rows selected, kept by id through every reload.
    show(*module.reload().content);
    list_state.update([](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
        for (ml::RowIndex r : {5, 50, 500})
            s.click_row(r, ml::Click{.secondary = true}, ctx);
    });
    const cs::SharedList listing = module.source->message_list(cs::FolderId("a/inbox"));
    std::vector<std::uint8_t> tall(kMessages);
    for (std::size_t i = 0; i < kMessages; ++i)
        tall[i] = (*listing)[i]->has_attachment || !(*listing)[i]->categories.empty();

    double ours = 0, floor = 0;
    int rounds = 0;
    std::vector<std::size_t> counts;
    for (auto _ : state) {
        auto t0 = Clock::now();
        list::Reload r = module.reload();
        show(*r.content);
        auto t1 = Clock::now();
        counts = r.content->counts;
        ml::Flattened flat = ml::flatten_groups(counts);
        std::vector<float> heights(flat.entries.size());
        for (std::size_t i = 0; i < flat.entries.size(); ++i) {
            const auto& e = flat.entries[i];
            heights[i] = e.kind == ml::MessageListEntry::Kind::Header ? 28
                         : tall[e.index]                              ? 96
                                                                      : 72;
        }
        benchmark::DoNotOptimize(heights.data());
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);

    const long before = listing.use_count();
    list::Reload held = module.reload();
    std::size_t copied = 0;
    for (std::size_t i = 0; i < held.content->rows->size(); ++i)
        copied += (*held.content->rows)[i] != (*listing)[i];
    state.counters["messages_copied"] = double(copied);
    state.counters["listing_use_count_rise"] = double(listing.use_count() - before);
    state.counters["groups"] = double(counts.size());
    state.counters["selected_kept"] = double(list_state.read().selected_rows().size());
}

void BM_ReloadFiltered(benchmark::State& state) {
    gui();
    Module module;
    module.filter = list::ListFilter::Unread;
    const cs::SharedList listing = module.source->message_list(cs::FolderId("a/inbox"));
    double ours = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        list::Reload r = module.reload();
        benchmark::DoNotOptimize(r.content->rows.get());
        ours += ms(Clock::now() - t0);
        ++rounds;
    }
    // The floor: the same filter over the shared records, nothing else.
    double floor = 0;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        std::vector<cs::SharedMessage> kept;
        for (const cs::SharedMessage& m : *listing)
            if (m->unread)
                kept.push_back(m);
        benchmark::DoNotOptimize(kept.data());
        floor += ms(Clock::now() - t0);
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);

    const cs::SharedMessage& first = listing->front(); // unread, so kept
    const long before = first.use_count();
    list::Reload held = module.reload();
    std::size_t copied = 0;
    std::size_t j = 0;
    for (const cs::SharedMessage& m : *listing)
        if (m->unread)
            copied += (*held.content->rows)[j++] != m;
    state.counters["messages_copied"] = double(copied);
    state.counters["record_use_count_rise"] = double(first.use_count() - before);
}

// The row source of a reload, counting the rows it builds.
class CountingRows final : public ml::MessageRowSource {
public:
    explicit CountingRows(std::shared_ptr<list::MailRows> rows) : rows_(std::move(rows)) {}
    std::size_t len() const override { return rows_->len(); }
    std::optional<std::string> row_id(ml::RowIndex r) const override { return rows_->row_id(r); }
    std::vector<std::optional<ml::RowIndex>>
    find_rows(const std::vector<std::string>& ids) const override {
        return rows_->find_rows(ids);
    }
    bool is_tall(ml::RowIndex r) const override { return rows_->is_tall(r); }
    ml::MessageRow row(ml::RowIndex r) const override {
        built.fetch_add(1, std::memory_order_relaxed);
        return rows_->row(r);
    }
    mutable std::atomic<std::size_t> built{0};

private:
    std::shared_ptr<list::MailRows> rows_;
};

// Args: 0 a three-row step, 1 a page step; the scale.
void BM_StepAndPaint(benchmark::State& state) {
    gui();
    const bool page = state.range(0) == 1;
    const int scale = int(state.range(1));
    Module module;
    list::Reload r = module.reload();
    auto counting = std::make_shared<CountingRows>(r.content->row_source);
    auto list_state = ui_kit::App::current().make<ml::MessageListState>();
    list_state.update([&](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
        s.replace_rows(counting, r.content->labels, r.content->counts, ctx);
        s.click_row(1, ml::Click{}, ctx);
    });
    ml::MessageListView view(list_state);
    view.resize(600, 900);
    QApplication::sendPostedEvents();
    QImage image(600 * scale, 900 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    {
        QPainter painter(&image);
        view.render(&painter);
    }
    const auto& s = list_state.read();
    const std::size_t entries = s.entries.size();
    std::size_t top = 0; // entry at the viewport's top
    double ours = 0, floor = 0;
    int rounds = 0;
    std::size_t built = 0, visible = 0;
    for (auto _ : state) {
        std::size_t next = top + 3;
        if (page) {
            const double target = s.entry_top(top) + 900;
            while (next < entries && s.entry_top(next) < target)
                ++next;
        }
        if (next + 20 >= entries)
            next = 0;
        const double y = s.entry_top(next);
        top = next;
        const std::size_t before = counting->built.load();
        auto t0 = Clock::now();
        s.scroll.set_offset({0, -y});
        view.rows()->relayout();
        {
            QPainter painter(&image);
            view.render(&painter);
        }
        auto t1 = Clock::now();
        built += counting->built.load() - before;
        auto range = view.rows()->visible_range();
        std::size_t rows_shown = 0;
        for (std::size_t e = range.begin; e < range.end; ++e)
            rows_shown += s.entries[e].kind == ml::MessageListEntry::Kind::Message;
        visible += rows_shown;
        list_frame::paint_plain_rows(image, font, range.end - range.begin);
        auto t2 = Clock::now();
        ours += ms(t1 - t0);
        floor += ms(t2 - t1);
        ++rounds;
    }
    list_frame::report(state, ours, floor, rounds, kFrameMs);
    state.counters["rows_built_per_step"] = double(built) / rounds;
    state.counters["rows_visible"] = double(visible) / rounds;
}

BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepAndPaint)
    ->ArgNames({"page", "scale"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace
