/*
 * Builds a radio button by passing label and parent to QRadioButton.
 */
#include "zo/widgets/radio.h"

namespace zo {

radio::radio(const QString& text, QWidget* parent)
    : QRadioButton(text, parent)
{
}

} // namespace zo
