#pragma once

// The file dialog of "Save Image..." and "Save LUT...", and the reason a save failed, in words.

#include "zo/core/save_file.h"

#include <QCoreApplication>
#include <QString>

class QWidget;

class save_dialogs {
    Q_DECLARE_TR_FUNCTIONS(save_dialogs)

public:
    // Asks for the name to save under, starting at start (a folder and a proposed name). Qt's
    // own file dialog, the one shown on Linux, adds no suffix: a name typed without one takes the
    // first suffix of the filter selected, as the desktop dialogs of other systems do, before the
    // dialog asks whether to replace an existing file. Empty when cancelled.
    static QString ask_save_name(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filters);
    // The first suffix a filter names, "jpg" of "JPEG(*.jpg *.jpeg)"; empty for none.
    static QString first_suffix(const QString& filter);
    // The sentence for a box after a failed save: why the last save on this thread failed.
    static QString failure_reason(zo::save_failure failure);
    // The sentence for a name whose suffix names no type this program writes (suffixes: the
    // types' suffixes, each with its dot).
    static QString unknown_type_reason(const QStringList& suffixes);
    // Every suffix that filters name, "*.jpg" as ".jpg", in their order.
    static QStringList suffixes_of(const QString& filters);
};
