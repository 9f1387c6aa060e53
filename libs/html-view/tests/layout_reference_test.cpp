// Our layout beside headless Chromium's, the reference, at 800 px: for every body in
// tests/data/layout, each element whose id begins with "ref-" has its left, top and width within
// 4 px of Chromium's, and its own text breaks into as many lines, give or take one. The quirks
// body and its doctype twin differ where Chromium's two layouts of them differ.
//
// Chromium runs live (tests/chromium_layout.py); the tests skip when it is not installed.

#include "gui_app.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <html_view/view/boxes.hpp>
#include <html_view/view/render.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using html_view::view::ElementBox;

constexpr const char* chromium = "/usr/bin/chromium";
constexpr float page_width = 800;
constexpr float tolerance_px = 4;
constexpr int tolerance_lines = 1;
constexpr const char* marker = "ref-";

std::string layout_path(const std::string& name) {
    return std::string(OSTREL_TEST_DATA) + "/layout/" + name;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Reference {
    std::string mode; // document.compatMode: "BackCompat" or "CSS1Compat"
    double viewport = 0;
    std::vector<ElementBox> boxes;
};

// Chromium's boxes of the fixtures, by file name; an error text when the script failed.
struct Measured {
    std::map<std::string, Reference> fixtures;
    std::string error;
};

Measured measure_in_chromium(const std::vector<std::string>& names) {
    Measured out;
    char errors[] = "/tmp/layout-reference-XXXXXX";
    const int fd = mkstemp(errors);
    if (fd < 0) {
        out.error = "no temporary file for the script's errors";
        return out;
    }
    close(fd);
    // The script bounds every Chromium run; `timeout` bounds the script.
    std::string command = "timeout -k 10 240 python3 " + std::string(OSTREL_TEST_DATA) +
                          "/../chromium_layout.py measure";
    for (const auto& name : names)
        command += " '" + layout_path(name) + "'";
    command += std::string(" 2>") + errors;
    std::string text;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
            text.append(buffer.data(), n);
        status = pclose(pipe);
    }
    const std::string stderr_text = read_file(errors);
    std::filesystem::remove(errors);
    if (status != 0) {
        out.error = fmt::format("chromium_layout.py failed ({}): {}", status, stderr_text);
        return out;
    }
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        out.error = "chromium_layout.py wrote no JSON object: " + text.substr(0, 200);
        return out;
    }
    for (const auto& [name, fixture] : json.items()) {
        Reference ref;
        ref.mode = fixture.value("mode", "");
        ref.viewport = fixture.value("viewport", 0.0);
        for (const auto& b : fixture.value("boxes", nlohmann::json::array()))
            ref.boxes.push_back({b.value("id", ""), b.value("left", 0.0F), b.value("top", 0.0F),
                                 b.value("width", 0.0F), b.value("height", 0.0F),
                                 b.value("lines", std::size_t(0))});
        out.fixtures.emplace(name, std::move(ref));
    }
    return out;
}

// Our boxes of a fixture, laid out as the render worker lays out a body: sanitised, at 800
// logical pixels, scale 1, its data: pictures shown.
std::optional<std::vector<ElementBox>> our_boxes(const std::string& name) {
    html_view_test::ensure_app();
    html_view::view::LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(read_file(layout_path(name)));
    request.params = {page_width, 1};
    html_view::view::LayoutReady ready;
    const auto layout = html_view::view::Layout::create(request, ready);
    if (!layout)
        return std::nullopt;
    return html_view::view::marked_boxes(*layout, marker);
}

std::map<std::string, ElementBox> by_id(const std::vector<ElementBox>& boxes) {
    std::map<std::string, ElementBox> out;
    for (const auto& b : boxes)
        out.emplace(b.id, b);
    return out;
}

std::string describe(const ElementBox& b) {
    return fmt::format("left {:.1f} top {:.1f} width {:.1f} lines {}", b.left, b.top, b.width,
                       b.lines);
}

bool chromium_missing() {
    return access(chromium, X_OK) != 0;
}

class LayoutReference : public testing::TestWithParam<const char*> {};

TEST_P(LayoutReference, MarkedBoxesLieWithinFourPixelsAndOneLineOfChromiums) {
    if (chromium_missing())
        GTEST_SKIP() << chromium << " is not installed (Debian package chromium)";
    const std::string name = GetParam();
    const Measured measured = measure_in_chromium({name});
    ASSERT_EQ(measured.error, "");
    ASSERT_TRUE(measured.fixtures.contains(name));
    const Reference& reference = measured.fixtures.at(name);
    ASSERT_EQ(reference.viewport, page_width) << "Chromium's viewport is not 800 px wide";
    ASSERT_FALSE(reference.boxes.empty()) << name << " marks no element";

    const auto ours = our_boxes(name);
    ASSERT_TRUE(ours.has_value()) << "layout failed";
    const auto mine = by_id(*ours);
    for (const ElementBox& theirs : reference.boxes) {
        SCOPED_TRACE(theirs.id);
        const auto at = mine.find(theirs.id);
        if (at == mine.end()) {
            ADD_FAILURE() << theirs.id << " is missing from our layout";
            continue;
        }
        const ElementBox& b = at->second;
        // One row per element, ours beside Chromium's, for reading the run's output.
        std::printf("| %s | %s | %.0f, %.0f, %.0f, %zu | %.1f, %.1f, %.1f, %zu |\n", name.c_str(),
                    theirs.id.c_str(), b.left, b.top, b.width, b.lines, theirs.left, theirs.top,
                    theirs.width, theirs.lines);
        const std::string both = "ours " + describe(b) + "; Chromium's " + describe(theirs);
        EXPECT_LE(std::abs(b.left - theirs.left), tolerance_px) << both;
        EXPECT_LE(std::abs(b.top - theirs.top), tolerance_px) << both;
        EXPECT_LE(std::abs(b.width - theirs.width), tolerance_px) << both;
        EXPECT_LE(std::abs(int(b.lines) - int(theirs.lines)), tolerance_lines) << both;
    }
}

// Where a body loses its doctype, each measure of each marked element moves in our layout as it
// moves in Chromium's.
TEST(LayoutReferenceTwins, QuirksAndDoctypeDifferWhereChromiumsDiffer) {
    if (chromium_missing())
        GTEST_SKIP() << chromium << " is not installed (Debian package chromium)";
    const Measured measured = measure_in_chromium({"quirks.html", "doctype.html"});
    ASSERT_EQ(measured.error, "");
    ASSERT_TRUE(measured.fixtures.contains("quirks.html"));
    ASSERT_TRUE(measured.fixtures.contains("doctype.html"));
    const Reference& quirks = measured.fixtures.at("quirks.html");
    const Reference& doctype = measured.fixtures.at("doctype.html");
    ASSERT_EQ(quirks.mode, "BackCompat");
    ASSERT_EQ(doctype.mode, "CSS1Compat");

    const auto ours_quirks = our_boxes("quirks.html");
    const auto ours_doctype = our_boxes("doctype.html");
    ASSERT_TRUE(ours_quirks && ours_doctype) << "layout failed";
    const auto chromium_doctype = by_id(doctype.boxes);
    const auto mine_quirks = by_id(*ours_quirks);
    const auto mine_doctype = by_id(*ours_doctype);
    bool chromium_differs = false;
    for (const ElementBox& q : quirks.boxes) {
        SCOPED_TRACE(q.id);
        ASSERT_TRUE(chromium_doctype.contains(q.id));
        ASSERT_TRUE(mine_quirks.contains(q.id) && mine_doctype.contains(q.id))
            << q.id << " is missing from our layout";
        const ElementBox& d = chromium_doctype.at(q.id);
        const ElementBox& mq = mine_quirks.at(q.id);
        const ElementBox& md = mine_doctype.at(q.id);
        const std::string both = "ours: quirks " + describe(mq) + ", doctype " + describe(md) +
                                 "; Chromium's: quirks " + describe(q) + ", doctype " + describe(d);
        const auto moved = [](float a, float b) { return std::abs(a - b) > tolerance_px; };
        chromium_differs = chromium_differs || moved(q.left, d.left) || moved(q.top, d.top) ||
                           moved(q.width, d.width) || q.lines != d.lines;
        EXPECT_LE(std::abs((mq.left - md.left) - (q.left - d.left)), tolerance_px) << both;
        EXPECT_LE(std::abs((mq.top - md.top) - (q.top - d.top)), tolerance_px) << both;
        EXPECT_LE(std::abs((mq.width - md.width) - (q.width - d.width)), tolerance_px) << both;
        EXPECT_EQ(int(mq.lines) - int(md.lines), int(q.lines) - int(d.lines)) << both;
    }
    EXPECT_TRUE(chromium_differs) << "the twins are laid out alike by Chromium: they show nothing";
}

std::string fixture_test_name(const testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LayoutReference,
                         testing::Values("centred-wrapper.html", "buttons.html", "spacers.html",
                                         "nested-align.html", "lists-in-cells.html", "quirks.html",
                                         "doctype.html", "mjml-wrapper.html", "limits.html",
                                         "two-columns.html", "font-tags.html", "paragraphs.html",
                                         "mjml-group.html", "mjml-table.html", "margins.html",
                                         "max-width.html", "font-weights.html", "decoration.html",
                                         "centring.html", "centring-doctype.html",
                                         "table-growth.html", "almost-standards.html",
                                         "picture-lines-quirks.html",
                                         "picture-lines-standards.html",
                                         "line-heights.html", "max-width-doctype.html",
                                         "table-growth-doctype.html",
                                         "line-heights-doctype.html"),
                         fixture_test_name);

} // namespace
