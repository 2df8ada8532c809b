#include "zo/admission/refusal.h"

#include <QDebug>

namespace zo {

bool refuse(const char* function, const QString& name, const QString& why)
{
    qWarning().noquote() << QString("%1 refuses to load %2: %3").arg(QString::fromLatin1(function), name, why);
    return false;
}

} // namespace zo
