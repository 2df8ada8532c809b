#pragma once

// The file dialog of "Save Image..." and "Save LUT...", and the reason a save failed, in words.

#include "zo/core/save_file.h"

#include <QCoreApplication>
#include <QString>

class QWidget;

class save_dialogs {
    Q_DECLARE_TR_FUNCTIONS(save_dialogs)

public:
    // Asks for the name to save under, starting at start (a folder and a proposed name). A name
    // that does not end in a suffix the filters offer gets the selected filter's first one, and
    // the dialog asks before replacing a file of that name. Empty when cancelled.
    static QString ask_save_name(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filters);
    // The sentence for a box after a failed save: why the last save on this thread failed.
    static QString failure_reason(zo::save_failure failure);
};
