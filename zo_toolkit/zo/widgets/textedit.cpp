/*
 * Builds a text editor by passing the parent to QTextEdit.
 */
#include "zo/widgets/textedit.h"

namespace zo {

textedit::textedit(QWidget* parent)
    : QTextEdit(parent)
{
}

} // namespace zo
