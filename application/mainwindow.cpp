#include "mainwindow.h"

#include <QCloseEvent>
#include <QFileOpenEvent>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QSettings>

MainWindow::MainWindow(QWidget* parent)
    : zo::main_window(parent)
{
    image_label_ = new QLabel(this);
    image_label_->setAlignment(Qt::AlignCenter);
    image_label_->setMinimumSize(320, 240);
    setCentralWidget(image_label_);
    restoreGeometry(QSettings().value(QStringLiteral("window_geometry")).toByteArray());
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen)
        load_image(static_cast<QFileOpenEvent*>(e)->file());
    return zo::main_window::event(e);
}

void MainWindow::load_image(const QString& path)
{
    loaded_image_ = path;
    QSettings().setValue(QStringLiteral("loaded_image"), path);

    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning().noquote() << QString("%1 could not read %2: %3").arg(Q_FUNC_INFO, path, reader.errorString());
        image_label_->clear();
        return;
    }
    image_label_->setPixmap(QPixmap::fromImage(image.scaled(1024, 768, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    QSettings().setValue(QStringLiteral("window_geometry"), saveGeometry());
    zo::main_window::closeEvent(e);
}
