#pragma once

// The main window. This first form carries only what start-up and shut-down rely on:
// delete-on-close friendly close handling, the stored geometry and opening a file on request.

#include <QMainWindow>
#include <QString>

class QLabel;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    bool event(QEvent* e) override;

    // Opens the file as if the user had chosen it; stores it as "loaded_image".
    void load_image(const QString& path);

    const QString& loaded_image() const { return loaded_image_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* image_label_ = nullptr;
    QString loaded_image_;
};
