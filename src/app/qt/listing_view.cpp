// The child window's listing: a text grid drawn in the listing styles, plain or graphic.
#include "app/qt/listing_view.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace klt {

namespace {

// Paints a page of text as a grid of cells and keeps the contents, so a repaint can rebuild them.
// Callers set a style, then place text by line and column: plain text goes into one string per
// line with a parallel style array, graphic text into a list replayed in drawing order on top, and
// a bitmap lies beneath both. The line and style queries read the same text stores. Setting the
// grid size wipes the page, so it has to come before drawing; cell sizes are worked out at paint
// time from the widget's current size.
struct StyleLook {
    QColor colour;
    bool courier;  // Courier-like fixed pitch, else Arial-like proportional
    bool italic;
    bool bold;
};

const std::array<StyleLook, 7>& style_looks() {
    static const std::array<StyleLook, 7> looks{{
        {QColor(0, 0, 0), true, false, true},      // 0: nothing chosen yet
        {QColor(255, 0, 48), false, true, false},  // 1 red
        {QColor(0, 175, 0), false, true, false},   // 2 green
        {QColor(0, 0, 0), true, false, true},      // 3 black
        {QColor(0, 0, 128), true, false, true},    // 4 dark blue
        {QColor(0, 48, 255), false, false, true},  // 5 blue
        {QColor(0, 128, 48), false, true, false},  // 6 dark green
    }};
    return looks;
}

const StyleLook& look_of(int style) {
    const auto& looks = style_looks();
    // Styles outside 1..6 fall back to entry 0, so 7 or -1 gives black, bold, fixed pitch instead
    // of indexing past the table.
    return style >= 1 && style <= 6 ? looks[static_cast<std::size_t>(style)] : looks[0];
}

// A face whose glyphs fill a cell: the height sets the size, the stretch makes the average
// (or fixed) advance the cell width, as a best-fit font of that cell would.
QFont fitted(QFont font, int cell_width, int cell_height, bool fixed) {
    // Four fifths of the cell height, at least 4 pixels: a cell 26 high gives 20.8, rounded to 21.
    font.setPixelSize(std::max(4, static_cast<int>(std::lround(cell_height * 0.8))));
    const QFontMetricsF metrics(font);
    const double natural = fixed ? metrics.horizontalAdvance(QLatin1Char('M')) : metrics.averageCharWidth();
    // The stretch is a percentage of the unstretched advance: 13 pixels into a cell of 11 gives
    // 84.6, so 85. A zero advance is skipped to avoid dividing by it.
    if (natural > 0) font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * cell_width / natural)), 30, 400));
    return font;
}

}  // namespace

QColor listing_style_colour(int style) { return look_of(style).colour; }

QFont listing_style_font(int style, int cell_width, int cell_height) {
    const StyleLook& look = look_of(style);
    QFont font(look.courier ? QStringLiteral("Courier") : QStringLiteral("Arial"));
    font.setStyleHint(look.courier ? QFont::TypeWriter : QFont::SansSerif);
    font.setFixedPitch(look.courier);
    font.setItalic(look.italic);
    font.setBold(look.bold);
    return fitted(font, cell_width, cell_height, look.courier);
}

QFont listing_plain_font(int cell_width, int cell_height) {
    return fitted(QFontDatabase::systemFont(QFontDatabase::FixedFont), cell_width, cell_height, true);
}

ListingView::ListingView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background for this widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sizes the per-line stores for the default grid; without it the first paint would index empty
    // vectors.
    configure(rows_, columns_, page_size_);
}

void ListingView::configure(int text_rows, int text_columns, QSize pixel_size) {
    // The lower limits keep the divisors in paintEvent above zero.
    rows_ = std::max(1, text_rows);
    columns_ = std::max(2, text_columns);
    page_size_ = pixel_size;
    // A fitted view takes its size from the window, so the page size is only stored and applied
    // when fitting is switched off.
    if (!fit_) setFixedSize(page_size_);
    // Comes after rows_ is set, because clear sizes the line stores from it.
    clear();
}

void ListingView::set_fit_to_window(bool fit) {
    fit_ = fit;
    if (fit) {
        // setFixedSize pinned both the minimum and the maximum, so both must be released before
        // the view can stretch.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(page_size_);
    }
    updateGeometry();
    update();
}

void ListingView::clear() {
    drawn_.clear();
    bitmap_ = QImage();
    // One entry more than there are rows lets 1-based line numbers index directly; entry 0 stays
    // unused.
    plain_text_.assign(static_cast<std::size_t>(rows_) + 1, QString());
    plain_style_.assign(static_cast<std::size_t>(rows_) + 1, {});
    update();
}

void ListingView::set_style(int style) { style_ = style; }

void ListingView::erase_line(int line) {
    // Graphic texts on the line go whole, whatever their column; the bitmap stays.
    std::erase_if(drawn_, [line](const DrawnText& d) { return d.line == line; });
    if (line >= 1 && line <= rows_) {
        plain_text_[static_cast<std::size_t>(line)].clear();
        plain_style_[static_cast<std::size_t>(line)].clear();
    }
    update();
}

void ListingView::draw_text(int line, int column, const QString& text, bool graphic) {
    // Text past the right edge is still stored, since only the line and the left edge are checked.
    if (line < 1 || line > rows_ || column < 1) return;
    if (graphic) {
        // The style is copied now, so a later set_style does not recolour this text.
        drawn_.push_back({line, column, text, style_, true});
    } else {
        QString& cells = plain_text_[static_cast<std::size_t>(line)];
        std::vector<int>& styles = plain_style_[static_cast<std::size_t>(line)];
        const int end = column - 1 + static_cast<int>(text.size());
        // Text and styles grow together so that each cell has a style. "AB" at column 5 of an
        // empty line gives end 6: four blanks of style 0, then the two letters.
        if (cells.size() < end) {
            cells.resize(end, QLatin1Char(' '));
            styles.resize(static_cast<std::size_t>(end), 0);
        }
        for (int i = 0; i < text.size(); ++i) {
            // Blanks in the text overwrite too, so writing spaces wipes earlier plain text.
            cells[column - 1 + i] = text[i];
            styles[static_cast<std::size_t>(column - 1 + i)] = style_;
        }
    }
    update();
}

void ListingView::show_bitmap(const QImage& image) {
    bitmap_ = image;
    update();
}

QString ListingView::line_text(int line) const {
    if (line < 1 || line > rows_) return {};
    QString merged = plain_text_[static_cast<std::size_t>(line)];
    for (const DrawnText& d : drawn_) {
        if (d.line != line) continue;
        const int at = d.column - 1;
        // Each graphic text replaces the characters it spans, its own blanks included, so the last
        // one drawn wins where they overlap.
        if (merged.size() < at + d.text.size()) merged.resize(at + d.text.size(), QLatin1Char(' '));
        merged.replace(at, d.text.size(), d.text);
    }
    while (merged.endsWith(QLatin1Char(' '))) merged.chop(1);
    return merged;
}

int ListingView::style_at(int line, int column) const {
    if (line < 1 || line > rows_) return 0;
    int style = 0;
    const auto& styles = plain_style_[static_cast<std::size_t>(line)];
    const auto& cells = plain_text_[static_cast<std::size_t>(line)];
    // A blank plain cell counts as uncovered even if it was written with a style.
    if (column >= 1 && column <= cells.size() && cells[column - 1] != QLatin1Char(' '))
        style = styles[static_cast<std::size_t>(column - 1)];
    for (const DrawnText& d : drawn_)
        if (d.line == line && column >= d.column && column < d.column + d.text.size()) style = d.style;
    return style;
}

void ListingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!bitmap_.isNull()) painter.drawImage(QPoint(0, 0), bitmap_);

    // One cell of left margin; line n occupies the band from (n - 1) to n cell heights.
    const int cell_width = std::max(1, width() / columns_);
    // The default page gives 1056 / 96 = 11 by 650 / 25 = 26. Division rounds down, so spare
    // pixels are left at the right and bottom.
    const int cell_height = std::max(1, height() / rows_);
    const int left = cell_width;

    const QFont plain = listing_plain_font(cell_width, cell_height);
    painter.setFont(plain);
    const int plain_ascent = QFontMetrics(plain).ascent();
    for (int line = 1; line <= rows_; ++line) {
        const QString& cells = plain_text_[static_cast<std::size_t>(line)];
        const auto& styles = plain_style_[static_cast<std::size_t>(line)];
        // drawText places text by its baseline, so the ascent is added to the top of the line's
        // band.
        const int baseline = (line - 1) * cell_height + plain_ascent;
        for (int i = 0; i < cells.size(); ++i) {
            if (cells[i] == QLatin1Char(' ')) continue;
            painter.setPen(listing_style_colour(styles[static_cast<std::size_t>(i)]));
            // Drawing one character at a time pins each to its cell, whatever advance the font
            // really has.
            painter.drawText(left + i * cell_width, baseline, QString(cells[i]));
        }
    }
    int font_style = -1;
    int ascent = 0;
    for (const DrawnText& d : drawn_) {
        // Fitting a font means measuring it, so it is redone only when the style changes from one
        // text to the next.
        if (d.style != font_style) {
            font_style = d.style;
            const QFont font = listing_style_font(d.style, cell_width, cell_height);
            painter.setFont(font);
            ascent = QFontMetrics(font).ascent();
        }
        painter.setPen(listing_style_colour(d.style));
        // Only the start is tied to a cell; the rest of the string follows the font's own
        // advances.
        painter.drawText(left + (d.column - 1) * cell_width, (d.line - 1) * cell_height + ascent, d.text);
    }
}

}  // namespace klt
