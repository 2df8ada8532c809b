// Shows one page of the widget gallery: widget_gallery [page]. For scripts/screenshots.sh and
// for a person; not part of the test suite.

#include "support/widget_gallery.h"

#include "zo/frame/proxy_style.h"
#include "zo/widgets/fonts.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion("1.0.0");
    QApplication::setApplicationDisplayName("Sarnel Zoze Dazaruvor");
    QApplication::setStyle(new zo::proxy_style);
    zo::register_resource_fonts();
    QApplication::setFont(QFont("FreeSans", 9));

    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("base");
    std::unique_ptr<QWidget> page(zo_test::make_gallery_page(name));
    if (!page) {
        std::fprintf(stderr, "unknown page %s; pages: %s\n", qPrintable(name),
                     qPrintable(zo_test::gallery_page_names().join(", ")));
        return 2;
    }
    page->setWindowTitle("widget gallery: " + name);
    page->move(0, 0);
    page->resize(1120, 800);
    page->show();
    return app.exec();
}
