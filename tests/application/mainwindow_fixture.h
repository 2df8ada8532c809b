#pragma once

// Shared by the window's tests: a window on an emptied settings store, and small image files.

#include "mainwindow.h"

#include <QColor>
#include <QImage>
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace zo_test {

// A window on a settings store emptied first, laid out at its built size (the test screen is
// smaller, and the window shrinks to fit it when it is built).
inline std::unique_ptr<MainWindow> fresh_window()
{
    QSettings().clear();
    auto w = std::make_unique<MainWindow>();
    w->resize(1050, 897);
    (void)w->grab();   // the containers place their children when they paint
    (void)w->grab();
    return w;
}

// A one-colour PNG (whatever the suffix says) of width × height at dir/name; its path.
inline QString write_image(const QString& dir, const QString& name, int width = 24, int height = 16)
{
    const QString path = dir + "/" + name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(180, 120, 90));
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

} // namespace zo_test
