#pragma once

// The toolkit's dark look for scroll bars and progress bars. Each call gives the widget a new
// "fusion" style owned by the widget (the platform style would ignore parts of the sheets) and
// the dark sheets.

class QProgressBar;

namespace zo::qt {

// Both scroll bars of a QScrollArea, a QTextEdit or a QGraphicsView: 11 px wide, rgb(47,47,47)
// track, black rounded handle, no arrow buttons.
template <class ScrollArea>
void set_dark_scrollbars(ScrollArea* widget);

// A rounded progress bar with the toolkit's text colour and a grey chunk.
void set_dark_progressbar(QProgressBar* bar);

} // namespace zo::qt
