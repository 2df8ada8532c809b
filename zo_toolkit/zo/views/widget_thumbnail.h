#pragma once

// zo::widget_thumbnail: one tile of a thumbnail strip: a fixed-size widget that paints its image
// with the aspect kept into the middle of a clickable label, with a caption label below. The
// owner sets path, the caption's text and image, connects label_image's clicked() and repaints.

#include <QImage>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace zo {

class clickable_label;
class label;

class widget_thumbnail : public QWidget {
    Q_OBJECT
public:
    // No parent; the tile's fixed size.
    widget_thumbnail(int width, int height);
    ~widget_thumbnail() override;

    // Margins 4, spacing 0: label_top, label_image (at least 112 x 80, takes the free height),
    // label_caption; inside a container named "widget_thumbnail" for the owner's style sheets.
    QVBoxLayout* layout_inner;
    label* label_top;
    clickable_label* label_image;
    label* label_caption;
    QString path;
    // Null draws nothing.
    QImage image;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace zo
