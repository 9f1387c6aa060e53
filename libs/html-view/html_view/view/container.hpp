#pragma once

// The document container litehtml lays out and paints through: fonts and text measurement with
// Qt, painting with a QPainter into a QImage, images only from the layout's resource provider.
// Nothing here touches a network or a file; `import_css` loads nothing.
//
// Coordinates handed to litehtml are logical pixels; painting scales the painter, so the layout
// is the same at every scale.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <html_view/extract.hpp>
#include <html_view/view/colour.hpp>
#include <litehtml/litehtml.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace html_view::view {

inline constexpr const char* default_font_family = "DejaVu Sans";
inline constexpr int default_font_size = 16;

// One font handed out to litehtml (its uint_ptr points to this).
struct ContainerFont {
    QFont font;
    int ascent = 0;
    int size = 0;
    unsigned decoration = 0;
    // The width of each word measured in this font: litehtml asks for every word of the
    // document, and mails repeat their words.
    std::unordered_map<std::string, int> widths;
};

// The colour-adapting painter's settings and per-strip state.
struct PaintAdaptation {
    ViewColours colours;
    double small_fill = 3; // device pixels
    std::vector<BackgroundRegion> regions;
};

class Container final : public litehtml::document_container {
public:
    Container(std::shared_ptr<extract::ResourceProvider> provider, int width, int viewport_height,
              double scale);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The state of one paint: the painter is passed to litehtml as its hdc.
    void begin_paint(QPainter* painter, std::optional<PaintAdaptation> adaptation);
    void end_paint();

    // Documents without a standards-mode doctype get the quirks-mode rules (the default).
    void set_quirks_mode(bool quirks) { quirks_ = quirks; }
    bool quirks_mode() const { return quirks_; }
    // Documents with a limited-quirks doctype: standards mode, but a line holding only pictures
    // has no strut.
    void set_limited_quirks_mode(bool limited) { limited_quirks_ = limited; }
    bool limited_quirks_mode() const { return limited_quirks_; }

    // How many times table cells were laid out in this document's layout.
    void count_cell_layout() { ++cell_layouts_; }
    std::uint64_t cell_layouts() const { return cell_layouts_; }

    // The grid cells litehtml may make for this document's tables beyond one for each cell of
    // the mail: it keeps a cell for every column a cell spans and pads every row to the widest,
    // so a few kilobytes of mail took hundreds of megabytes. The allowance grows with the
    // elements of the mail by less than an element itself takes (a grid cell is 64 bytes, an
    // element over a kilobyte), from a floor no ordinary mail's tables reach; litehtml also lays
    // out and paints every one, so the floor is kept low. Whether `cells` were left (and are now
    // taken).
    static constexpr std::uint64_t grid_cells_floor = 1 << 14;
    static constexpr std::uint64_t grid_cells_per_element = 16;
    bool take_grid_cells(std::uint64_t cells) {
        const std::uint64_t allowed = grid_cells_floor + grid_cells_per_element * elements_;
        if (cells > allowed - grid_cells_taken_)
            return false;
        grid_cells_taken_ += cells;
        return true;
    }

    // The font of text set at size 0, which takes no room; litehtml asks for its default
    // size instead.
    litehtml::uint_ptr empty_font(litehtml::font_metrics* fm);

    // Whether the picture of `url` was delivered and decodes.
    bool has_image(const std::string& url) const { return image(url) != nullptr; }
    // The size `get_image_size` answers for a picture without data while set.
    void set_missing_picture_size(std::optional<litehtml::size> size) { missing_size_ = size; }
    // The placeholder of a picture without data in its box: the grey frame and the
    // alternative text, clipped to the box.
    void draw_missing_picture(litehtml::uint_ptr hdc, const litehtml::position& box,
                              const std::string& alt);

    // Litehtml interface.
    litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                    bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& draw_pos, bool root) override;
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius,
                  bool valid_x, bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    // The elements whose presentational attributes litehtml leaves without meaning.
    std::shared_ptr<litehtml::element>
    create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                   const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    const QImage* image(const std::string& url) const;
    // The colour-adapting rules; identity when painting without adaptation.
    QColor fill_colour(const QRectF& box, litehtml::web_color colour);
    QColor small_colour(const QRectF& box, litehtml::web_color colour);
    QColor text_colour(QPointF anchor, litehtml::web_color colour);
    QRectF device_box(const QRectF& logical) const;

    std::shared_ptr<extract::ResourceProvider> provider_;
    int width_;
    int viewport_height_;
    double scale_;
    std::map<std::string, QImage> images_; // decoded deliveries; a null image for empty ones
    std::vector<std::unique_ptr<ContainerFont>> fonts_;
    litehtml::uint_ptr empty_font_ = 0;
    QPainter* painter_ = nullptr;
    std::optional<PaintAdaptation> adapt_;
    int clips_ = 0;
    bool quirks_ = true;
    bool limited_quirks_ = false;
    std::uint64_t cell_layouts_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t grid_cells_taken_ = 0;
    std::optional<litehtml::size> missing_size_;
};

// The quirks-mode rules added to the master style sheet for a document without a standards
// doctype.
const char* quirks_style_sheet();

// Our user-agent style sheet: the default presentation of HTML elements.
const char* master_style_sheet();

} // namespace html_view::view
