/*
 * Lets the user pick the interface language in a small fixed-size window and stores the choice.
 * Each entry of the box carries its language code as item data, and that code links the two
 * halves: the constructor searches for the stored code to preselect an entry, and the Ok handler
 * reads the selected entry's code back into the settings.
 */
#include "dialog_settings.h"

#include "zo/frame/language.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/combobox.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>

dialog_settings::dialog_settings(QWidget* parent)
    : QDialog(parent)
{
    setStyleSheet(QStringLiteral("QDialog{background-color:rgb(47,47,47);}*{color:rgb(198,213,210);border-color:rgb("
                                 "99,99,99);font-size: 12px;font-family: FreeSans, sans-serif;}"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Settings"));

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(5);
    grid->setHorizontalSpacing(5);
    setLayout(grid);
    grid->setColumnStretch(1, 1);

    grid->addWidget(new QLabel(tr("Language")), 0, 0);

    // Each language under its own name, whatever the current one.
    language_box = new zo::combobox;
    language_box->addItem(QIcon(), QStringLiteral("English"), QStringLiteral("en"));
    language_box->addItem(QIcon(), QStringLiteral("Deutsch"), QStringLiteral("de"));
    language_box->setEditable(false);
    grid->addWidget(language_box, 0, 1, 1, 3);

    auto* ok = new zo::button_dark(QStringLiteral("Ok"));
    ok->setDefault(true);
    ok->setMinimumHeight(22);
    connect(ok, &zo::button_dark::clicked, this, &dialog_settings::ok_clicked);
    grid->addWidget(ok, 1, 0, 1, 4);

    // An exact match only; a code the dialog does not offer shows English.
    int current = language_box->findData(zo::language_from_settings(QStringLiteral("lang")));
    if (current < 0)
        current = language_box->findData(QStringLiteral("en"));
    language_box->setCurrentIndex(current);

    // The hint is taken last, when the grid holds all its widgets, because the size is fixed from
    // here on. The width gets a fifth more: a hint of 200 becomes 240.
    const QSize hint = sizeHint();
    setFixedSize(static_cast<int>(static_cast<float>(hint.width()) * 1.2f), hint.height());
}

void dialog_settings::ok_clicked()
{
    // Written before accept(), so code that runs after exec() returns already finds the new value.
    settings.setValue(QStringLiteral("lang"), language_box->currentData().toString());
    accept();
}
