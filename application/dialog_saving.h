#pragma once

// The small window shown while "Save Image..." works. It shows itself, application-modal, as soon
// as it is built and lives only as long as the one save; the GUI thread is busy meanwhile, so it
// only needs to be painted once.

#include <QDialog>

class dialog_saving : public QDialog {
    Q_OBJECT
public:
    explicit dialog_saving(QWidget* parent);
};
