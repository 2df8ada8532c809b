#include "dialog_saving.h"

#include "zo/widgets/cell.h"
#include "zo/widgets/layout.h"
#include "zo/widgets/layout_properties.h"

#include <QLabel>

dialog_saving::dialog_saving(QWidget* parent)
    : QDialog(parent)
{
    setStyleSheet(QStringLiteral("background-color:rgb(47,47,47);                   color:rgb(198,213,210);                   border-color:rgb(99,99,99);                   font: 12px;                  "));
    resize(285, 70);
    setMinimumSize(285, 70);
    setMaximumSize(285, 70);

    auto* outer = new zo::qt::layout(1, false);
    setLayout(outer);
    auto* inner_widget = new QWidget;
    auto* inner = new zo::qt::layout(1, false);
    inner_widget->setLayout(inner);
    zo::qt::cell inner_cell(inner_widget);
    inner_cell.apply_properties(zo::qt::prop::margin(10, 10, 15, 10));
    outer->add(inner_cell);

    // A tool window with a title and no buttons: the save cannot be cancelled.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setSizeGripEnabled(false);
    setWindowTitle(tr("Saving..."));

    auto* label = new QLabel(tr("Saving... please wait..."));
    label->setAlignment(Qt::AlignCenter);
    zo::qt::cell label_cell(label);
    label_cell.apply_properties(zo::qt::prop::style(QStringLiteral("font-size:14px;")));
    inner->add(label_cell);

    // Qt takes a window's modality only when it is shown; set later, the dialog would stay
    // modeless while the save waits for ExifTool.
    setWindowModality(Qt::ApplicationModal);
    show();
}
