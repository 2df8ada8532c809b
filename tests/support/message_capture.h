#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace zo_test {

// Collects every Qt message while it lives, as "<Level>: <text>" (Debug, Info, Warning,
// Critical), from every thread; captures alive at once each collect them all.
class message_capture {
public:
    message_capture();
    ~message_capture();
    message_capture(const message_capture&) = delete;
    message_capture& operator=(const message_capture&) = delete;

    [[nodiscard]] QStringList messages() const;
    [[nodiscard]] int count_containing(const QString& part) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    QStringList messages_;
};

} // namespace zo_test
