#include "zo/frame/dark_palette.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

// Qt's own file dialog (what a desktop without a platform theme shows) follows the program's
// colours: its lists, fields and background are dark, its text light.
TEST(dark_palette, qt_file_dialog_is_dark)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(zo::dark_palette());
    {
        QTemporaryDir folder;
        QFileDialog dialog(nullptr, "Save Image", folder.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QApplication::processEvents();

        EXPECT_LT(dialog.palette().color(QPalette::Window).lightness(), 64);
        const auto views = dialog.findChildren<QAbstractItemView*>();
        ASSERT_FALSE(views.isEmpty());
        for (const QAbstractItemView* v : views) {
            EXPECT_LT(v->palette().color(QPalette::Base).lightness(), 64) << v->metaObject()->className();
            EXPECT_GT(v->palette().color(QPalette::Text).lightness(), 150);
        }
        for (const QLineEdit* e : dialog.findChildren<QLineEdit*>())
            EXPECT_LT(e->palette().color(QPalette::Base).lightness(), 64);

        // Nothing in the rendered dialog is near white (the text colour is lighter than the
        // background but well below this): no white list or field.
        const QImage shot = dialog.grab().toImage();
        int light = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                light += qGray(shot.pixel(x, y)) > 235;
        EXPECT_LT(light, shot.width() * shot.height() / 100);
    }
    QApplication::setPalette(before);
}
