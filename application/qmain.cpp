#include "qmain.h"

#include "exiftool_warm_up.h"
#include "mainwindow.h"

#include "zo/core/message_handler.h"
#include "zo/frame/application.h"
#include "zo/frame/application_log.h"
#include "zo/frame/device_settings.h"
#include "zo/frame/dark_palette.h"
#include "zo/frame/fatal_box.h"
#include "zo/frame/language.h"
#include "zo/frame/out_of_memory_box.h"
#include "zo/frame/proxy_style.h"
#include "zo/image/image_crossbreed.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace {

const char* const organisation_name = "Orvanta";
// Nothing reads the domain back; a reserved name keeps it from pointing anywhere real.
const char* const organisation_domain = "orvanta.invalid";
const char* const application_name = "Sarnel Zoze Dazaruvor";
const char* const application_version = "1.0.0";

void install_translator(QCoreApplication& app, const QString& file, const QString& folder)
{
    auto* translator = new QTranslator(&app);
    // A missing file leaves the translator empty; texts then fall through to the next one.
    (void)translator->load(file, folder, QString(), QString());
    QCoreApplication::installTranslator(translator);
}

} // namespace

int qMain(int argc, char** argv)
{
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    zo::install_message_handler(true, false);
    zo::set_fatal_presenter(&zo::show_fatal_box);
    zo::image_crossbreed::set_out_of_memory_presenter(&zo::show_out_of_memory_box);
    QCoreApplication::setOrganizationName(QString::fromUtf8(organisation_name));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(organisation_domain));
    QCoreApplication::setApplicationName(QString::fromUtf8(application_name));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(application_version));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(application_name));
    zo::use_device_settings();
    (void)zo::refuse_irregular_settings_files();

    zo::application<MainWindow> app(argc, argv);

    auto* style = new zo::proxy_style();
    style->tooltip_delay = 2000;
    QApplication::setStyle(style);
    QApplication::setPalette(zo::dark_palette());

    zo::offered_locales.append(QLocale(QLocale::French, QLocale::AnyCountry));
    zo::offered_locales.append(QLocale(QLocale::Italian, QLocale::AnyCountry));
    zo::offered_locales.append(QLocale(QLocale::Spanish, QLocale::AnyCountry));
    const QString lang = zo::language_from_settings(QStringLiteral("lang"));

    install_translator(app, "qt_" + lang, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    install_translator(app, ":/translations/" + lang, QString());
    install_translator(app, ":/translations/toolkit_" + lang, QString());

    // From here on both standard streams are copied into the log; earlier console lines are not.
    zo::application_log::create(&app);

    // ExifTool takes a fifth of a second to start, and as long again to load its writing on the
    // first write: both run while the window is built, rather than when the first file is opened
    // and the first image saved. A file opened at once has its tags read while its pixels decode.
    warm_up_exiftool_writing();

    auto* window = new MainWindow(nullptr);
    app.main_window = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    window->show();

    return app.exec();
}
