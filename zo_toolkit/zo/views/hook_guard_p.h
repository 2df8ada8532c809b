#pragma once

// The views hand their events to the owner's hooks. A hook that throws (a toolkit assertion in
// the owner's code) must not unwind through Qt's event delivery, which is undefined behaviour:
// every hook runs through this guard, which logs what escaped at critical level and goes on.

#include "zo/core/exception_text.h"

#include <QDebug>
#include <QString>

namespace zo {

// Runs call(); caller is the calling function's signature (Q_FUNC_INFO), hook the hook's name.
template <class Call>
void run_hook(const char* caller, const char* hook, Call&& call) noexcept
{
    try {
        call();
    } catch (...) {
        qCritical().noquote() << QString("%1 %2 threw: %3").arg(caller, hook, current_exception_text());
    }
}

} // namespace zo
