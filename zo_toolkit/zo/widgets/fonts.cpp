/*
 * Loads both embedded faces, going on after a failure so that each bad file gets its own warning;
 * the family substitution is registered whether or not the loads succeeded.
 */
#include "zo/widgets/fonts.h"

#include <QFont>
#include <QDebug>
#include <QFontDatabase>

namespace zo {

bool register_resource_fonts()
{
    bool ok = true;
    for (const char* path : {":/images/FreeSans.ttf", ":/images/FreeSansBold.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(path)) < 0) {
            qWarning().noquote() << QString("%1 could not add the font %2").arg(Q_FUNC_INFO, path);
            ok = false;
        }
    }
    QFont::insertSubstitution(QStringLiteral("FreeSansBold"), QStringLiteral("FreeSans"));
    return ok;
}

} // namespace zo
