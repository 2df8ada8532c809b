#include "zo/frame/language.h"

#include "zo/widgets/message_box.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace zo {

QMap<QLocale::Language, QString> language_codes = {
    {QLocale::English, QStringLiteral("en")},
    {QLocale::French, QStringLiteral("fr")},
    {QLocale::German, QStringLiteral("de")},
    {QLocale::Korean, QStringLiteral("kr")},
};

QList<QLocale> offered_locales = {
    QLocale(QLocale::German, QLocale::AnyCountry),
    QLocale(QLocale::English, QLocale::AnyCountry),
};

QString language_code(const QLocale& locale)
{
    return language_codes.value(locale.language());
}

QString language_from_settings(const QString& key)
{
    const QString stored = QSettings().value(key).toString();
    if (!stored.isEmpty())
        return stored;
    const QLocale::Language system = QLocale::system().language();
    if (language_codes.contains(system) && offered_locales.contains(QLocale(system, QLocale::AnyCountry)))
        return language_codes.value(system);
    return language_codes.value(QLocale::English);
}

bool ask_restart_on_language_change(QWidget* parent, const QString& previous)
{
    const QString current = language_from_settings(QStringLiteral("lang"));
    if (current == previous)
        return false;

    // The box is built here rather than through message_box::question_custom: Qt would take the
    // No button ("Quit now") as the escape button, and Escape must never end the program.
    message_box box(QMessageBox::Question, QObject::tr("Application language changed"),
                    QObject::tr("The application language has been changed.\n"
                                "The application needs to be restarted to use the new language."),
                    QMessageBox::NoButton, parent);
    box.set_buttons(QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    box.setButtonText(QMessageBox::Yes, QObject::tr("Continue working"));
    box.setButtonText(QMessageBox::No, QObject::tr("Quit now"));
    box.setEscapeButton(box.button(QMessageBox::Yes));
    if (box.exec() != QMessageBox::No)
        return false;
    QCoreApplication::quit();
    return true;
}

QString help_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/help");
}

void open_help(const QString& page_template)
{
    QString code = language_from_settings(QStringLiteral("lang"));
    if (!QFile::exists(page_template.arg(code)))
        code = QStringLiteral("en");

    QFile source(page_template.arg(code));
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open help file for language" << code << "with template" << page_template
                   << "resulting in" << source.fileName();
        return;
    }
    const QByteArray bytes = source.readAll();
    QString page = QString::fromUtf8(bytes.constData()); // up to the first zero byte
    page.replace(QLatin1String("StXrg"), QLatin1String("Strg"));
    page.replace(QLatin1String("CtXrl"), QLatin1String("Ctrl"));

    // A private folder of this user, not the shared temporary folder: there a fixed file name
    // could be taken over by another user (a planted file or symlink) before we write it.
    const QString folder = help_folder();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString name = QCoreApplication::applicationName().toLower().remove(QLatin1Char(' '));
    const QString target = folder + QStringLiteral("/%1_help_%2.html").arg(name, code);

    QSaveFile out(target);
    bool written = out.open(QIODevice::WriteOnly);
    if (written) {
        QTextStream stream(&out);
        stream.setCodec("UTF-8");
        stream << page;
        stream.flush();
        written = stream.status() == QTextStream::Ok && out.commit();
    }
    if (!written)
        qWarning().noquote() << QString("%1 could not write %2: %3").arg(Q_FUNC_INFO, target, out.errorString());

    // An older copy may still be there, so the page is opened even after a failed write.
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

} // namespace zo
