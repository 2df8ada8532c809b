#pragma once

// A foldable section: a header row with a fold button and a caption, the content below. It folds
// by animating the height of the row that holds it in its enclosing zo::qt::layout down to the
// header's height and back; outside such a layout a click only flips the state.

#include <QString>
#include <QWidget>

class QPushButton;

namespace zo::qt {

class cell;
class layout;

// While a fold button's click is delivered: the cell that holds that button in its panel's main
// layout. Null at every other time.
extern cell* current_cell;

class widget_fold : public QWidget {
    Q_OBJECT
public:
    // button: null makes an own button whose text follows the state ("fold"/"unfold"); a caller's
    // button keeps its text. duration_s: animation time, ≤ 0 jumps. header_height: height of the
    // header row and of the folded panel, px.
    widget_fold(const QString& caption, QPushButton* button, double duration_s, int header_height);

    zo::qt::layout* main_layout;   // two columns: button and header in row 0, content in row 1
    bool own_button = false;
    bool is_folded = false;
    int header_height;
    int saved_height = 25;   // row height to return to when unfolding, taken at each folding
    zo::qt::layout* header_layout;   // holds the caption
    zo::qt::layout* content_layout;  // where the caller adds the content
    double duration;         // seconds
    QPushButton* button;

    // The click handler: flips the state, animates the panel's row and emits folded.
    void toggle();
    // Gives the content cell the full height of the panel's row, so the content is clipped, not
    // squeezed, while the row folds.
    void sync_content_height();

signals:
    // After every toggle; true when the panel is now folded.
    void folded(bool closed);

private:
    // The cell holding this panel in its enclosing layout, with that layout's row heights long
    // enough for its row; null outside a layout.
    cell* enclosing_cell() const;
};

} // namespace zo::qt
