#pragma once

// What a strip of a laid-out document needs painted. litehtml's draw walks the whole element tree
// for every strip, once per painting layer, so a strip of a long mail costs as much as the whole
// mail. The index keeps, per element, the rows that it and everything litehtml draws through it
// can touch. While a strip is drawn, the elements that cannot touch it are marked skipped, which
// litehtml's own walk honours like any invisible element: what is drawn, and in which order,
// stays litehtml's.

#include <cstdint>
#include <litehtml/litehtml.h>
#include <vector>

namespace html_view::view {

class PaintCull {
public:
    // Over a laid-out document; holds its elements by pointer, so it must not outlive it and is
    // rebuilt after a new layout.
    explicit PaintCull(litehtml::element& root);

    // While it lives, every element that cannot touch rows [top, bottom) (logical pixels) is
    // marked skipped; it unmarks them when it ends.
    class Scope {
    public:
        Scope(const PaintCull& cull, int top, int bottom);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::vector<litehtml::element*> hidden_;
    };

private:
    struct Node {
        litehtml::element* element = nullptr;
        int top = 0;             // the rows of the element and what is drawn through it
        int bottom = 0;          // exclusive
        std::uint32_t first = 0; // its children in children_
        std::uint32_t count = 0;
        bool gated = true; // litehtml asks whether it is visible before drawing it
        // An inline element's background follows its children's boxes, skipped ones left out,
        // so nothing under it is marked.
        bool inline_box = false;
    };

    std::uint32_t add(litehtml::element& element, int origin_y, bool gated);
    void hide(const Node& node, int top, int bottom, std::vector<litehtml::element*>& out) const;
    void hide_all(const Node& node, std::vector<litehtml::element*>& out) const;

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> children_;
};

} // namespace html_view::view
