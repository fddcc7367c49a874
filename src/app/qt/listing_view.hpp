// The child window's listing: a text grid drawn in the listing styles, plain or graphic.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

namespace klt {

// Colour of listing style 1..6 (0 or out of range: black).
QColor listing_style_colour(int style);
// Graphic-mode face of a style for a cell of the given size: an Arial-like face (proportional,
// italic or bold) or a Courier-like one (fixed pitch, bold), widened or narrowed to the cell.
QFont listing_style_font(int style, int cell_width, int cell_height);
// Plain mode: one fixed-pitch face for every style; only the colour changes.
QFont listing_plain_font(int cell_width, int cell_height);

class ListingView : public QWidget {
    Q_OBJECT
public:
    // Text drawn at a 1-based screen line and column with the style in force.
    struct DrawnText {
        int line = 1;
        int column = 1;
        QString text;
        int style = 0;
        bool graphic = false;
    };

    explicit ListingView(QWidget* parent = nullptr);

    // Text grid and pixel size of the virtual page; a fitted view stretches it to the window.
    void configure(int text_rows, int text_columns, QSize pixel_size);
    int text_rows() const { return rows_; }
    int text_columns() const { return columns_; }
    QSize page_size() const { return page_size_; }
    void set_fit_to_window(bool fit);
    bool fit_to_window() const { return fit_; }

    void clear();
    void set_style(int style);
    void erase_line(int line);
    // Graphic text is drawn where asked, over what is there; plain text replaces the cells it covers.
    void draw_text(int line, int column, const QString& text, bool graphic);
    void show_bitmap(const QImage& image);  // at the top left corner, until the next clear

    int style() const { return style_; }
    const std::vector<DrawnText>& graphic_texts() const { return drawn_; }
    // Everything visible on a line, plain cells and graphic texts merged by column.
    QString line_text(int line) const;
    // The style of the text that covers a line's column, 0 when blank.
    int style_at(int line, int column) const;

    QSize sizeHint() const override { return page_size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int rows_ = 25;
    int columns_ = 96;
    QSize page_size_{1056, 650};
    bool fit_ = false;
    int style_ = 0;
    std::vector<DrawnText> drawn_;     // graphic texts in drawing order
    std::vector<QString> plain_text_;  // plain mode: one string of cells per line
    std::vector<std::vector<int>> plain_style_;
    QImage bitmap_;
};

}  // namespace klt
