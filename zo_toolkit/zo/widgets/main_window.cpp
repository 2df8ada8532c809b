/*
 * Passes the parent and window flags straight on to QMainWindow.
 */
#include "zo/widgets/main_window.h"

namespace zo {

main_window::main_window(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
}

} // namespace zo
