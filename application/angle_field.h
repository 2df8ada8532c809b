#pragma once

// The rotation angle field of the sidebar.

#include "zo/widgets/spinbox.h"

#include <QLocale>

// Shows the angle with the decimal mark of the interface's language and reads either mark, the
// point and the comma, as the decimal mark in every language: an angle has no thousands, so a
// comma never groups digits ("12,5" is 12.5, also in English). Typing the other mark shows the
// language's own.
class angle_field : public zo::spinbox_double {
public:
    explicit angle_field(const QLocale& language, QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;

    // The locale of the interface's language: the setting "lang", as at start-up.
    static QLocale interface_locale();

private:
    QString with_own_mark(QString text) const;
};
