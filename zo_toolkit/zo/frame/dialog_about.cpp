/*
 * Builds the about window from top to bottom in its constructor and fixes its size once the
 * content is in place. The logo is painted by a callback into a label whose size logo_label_size
 * computes beforehand. The library link runs libraries_handler, which is looked up at the click,
 * so default_3rdparty_libs or a caller can set it after construction. exec_centered then places
 * the window and runs it modally.
 */
#include "zo/frame/dialog_about.h"

#include "zo/frame/build_revision.h"
#include "zo/frame/dialog_3rd_part_lib_info.h"
#include "zo/widgets/label.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zo {

// A reserved name, like the organisation domain: the link leads nowhere real.
const char* const dialog_about::web_address = "https://orvanta.invalid/";

namespace {

// Loaded on the first construction, kept until exit; a missing resource gives an empty image.
const QImage& logo_image()
{
    static const QImage logo(QStringLiteral(":/images/logo.png"));
    return logo;
}

} // namespace

// Height comes first and width follows from the aspect: a 400x100 logo with height 80 and margin
// 20 gives h = 60, a = 4 and a label of 240x60.
QSize dialog_about::logo_label_size(QSize logo, int logo_height, int logo_margin)
{
    const int h = logo_height - logo_margin;
    // Without a logo the aspect would be 0/0, and without height the cap divides by zero.
    if (logo.isEmpty() || h <= 0)
        return QSize(0, std::max(h, 0));
    const double a = double(logo.width()) / double(logo.height());
    // Same test as a * h > 999999, made before the product is converted to int. For a 20000x1 logo
    // and h = 60 the limit is 16666.65, so the result is 999999 wide and 49 high.
    if (a > 999999.0 / h)
        return QSize(999999, static_cast<int>(999999.0 / a));
    return QSize(static_cast<int>(a * h), h);
}

// The unnamed bool is ignored. The size arguments affect only the logo band and the label in it.
dialog_about::dialog_about(QWidget* parent, bool, const QString& logo_style, int logo_height, int logo_margin)
    : QDialog(parent)
    , main_layout(new QVBoxLayout)
{
    setFont(QFont(QStringLiteral("FreeSans"), 9));
    const QFont caption_font(QStringLiteral("FreeSansBold"), 11, 75);

    // The sheet below selects the window by this name, so the two must stay the same. The
    // background then applies to the window alone, while the text colour reaches its children too.
    setObjectName(QStringLiteral("dialog_about"));
    setStyleSheet(QStringLiteral("#dialog_about{ background-color:rgb(47,47,47); }*{ color:rgb(198,213,210); }"));
    setWindowTitle(tr("About"));
    setWindowFlags(windowFlags()
                   & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    main_layout->setContentsMargins(0, 0, 0, 0);
    setLayout(main_layout);

    auto* band = new QWidget;
    band->setFixedHeight(logo_height);
    band->setObjectName(QStringLiteral("logobg"));
    band->setStyleSheet(logo_style);
    auto* band_layout = new QHBoxLayout(band);
    band_layout->setContentsMargins(0, 0, 0, 0);
    band_layout->setSpacing(0);
    auto* logo = new label;
    logo->setStyleSheet(QStringLiteral("background-image:none; background-color:none;"));
    // The callback is held by the label it captures, so the raw pointer does not outlive its
    // target. The image is stretched to the whole label; its proportions hold because the label
    // was sized from the logo's aspect.
    logo->on_paint = [logo](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(logo->rect(), logo_image());
    };
    // Without a logo the label is 0 px wide, and the band still keeps its full height.
    logo->setFixedSize(logo_label_size(logo_image().size(), logo_height, logo_margin));
    band_layout->addStretch();
    band_layout->addWidget(logo);
    band_layout->addStretch();
    main_layout->addWidget(band);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 20, 0);
    main_layout->addLayout(grid, 1);
    main_layout->addSpacing(20);

    auto* version_caption = new QLabel(tr("Version:"));
    version_caption->setFont(caption_font);
    grid->addWidget(version_caption, 0, 0);
    grid->addWidget(new QLabel(QCoreApplication::applicationVersion() + QStringLiteral(" - ")
                               + QString::number(QSysInfo::WordSize) + QStringLiteral(" Bit")),
                    0, 1);

    auto* site_caption = new QLabel(tr("Webseite:"));
    site_caption->setFont(caption_font);
    grid->addWidget(site_caption, 1, 0);
    const QString address = QString::fromLatin1(web_address);
    // One arg call fills both places of %1, the link target and the visible text.
    auto* site = new QLabel(QStringLiteral("<a style=\"color:#728a84;\" href=\"%1\">%1</a>").arg(address));
    site->setTextFormat(Qt::RichText);
    site->setOpenExternalLinks(true);
    grid->addWidget(site, 1, 1);

    auto* libraries = new clickable_label(tr("Click here for 3rd party library information"));
    libraries->setStyleSheet(clickable_label::sheet(QStringLiteral("none")));
    main_layout->addWidget(libraries, 0, Qt::AlignCenter);
    // Passing this as the context ends the connection with the dialog. The handler is tested at
    // each click because it may be empty.
    connect(libraries, &clickable_label::clicked, this, [this] {
        if (libraries_handler)
            libraries_handler(this);
    });

    // Taken in UTC, so around New Year the notice may differ from the local year.
    const int year = QDateTime::currentDateTimeUtc().date().year();
    auto* notice = new QLabel(tr("Copyright %1 Orvanta. All rights reserved.").arg(year) + QStringLiteral(" (")
                              + QString::fromStdString(application_revision()) + QStringLiteral(")"));
    main_layout->addWidget(notice, 0, Qt::AlignCenter);

    // Has to follow the last widget, or the hint would miss some of the content. The width is
    // truncated: a natural 333 px becomes 399.
    const QSize natural = sizeHint();
    setFixedHeight(natural.height());
    setFixedWidth(static_cast<int>(natural.width() * 1.2));
}

// Shows nothing itself: it stores a handler with copies of both flags, replacing any handler set
// earlier.
void dialog_about::default_3rdparty_libs(bool exiftool, bool freeimage)
{
    libraries_handler = [exiftool, freeimage](QWidget* w) {
        // Closed means gone: a kept child would pile up one hidden dialog per click.
        std::unique_ptr<dialog_3rd_part_lib_info> credits(new dialog_3rd_part_lib_info(w));
        if (exiftool) {
            // Uses the tr of the credits dialog, so the translations are looked up under that
            // class and not under this one.
            credits->add_entry({QStringLiteral("Exiftool"),
                                dialog_3rd_part_lib_info::tr("This application uses ExifTool by Phil Harvey "
                                                             "(https://exiftool.org/) to read and write metadata."),
                                QString()});
        }
        if (freeimage) {
            credits->add_entry({QStringLiteral("FreeImage"),
                                dialog_3rd_part_lib_info::tr("This software uses the FreeImage open source image "
                                                             "library under the FreeImage Public License (FIPL), "
                                                             "version 1.0. See https://freeimage.sourceforge.io/."),
                                QString()});
            // Tied to the same flag as FreeImage, so the two entries appear together.
            credits->add_entry({QStringLiteral("Little CMS"),
                                dialog_3rd_part_lib_info::tr("This software uses the Little CMS open source colour "
                                                             "management library. See https://www.littlecms.com/."),
                                QString()});
        }
        // Runs after the entries are in, because exec fixes the size from the content present at
        // that moment.
        credits->exec();
    };
}

// Returns the result of exec. Without a parent the centring is skipped, but the dialog is still
// application-modal.
int dialog_about::exec_centered(QWidget* parent)
{
    if (parent) {
        QRect centred(QPoint(), size());
        // An 800x600 parent frame at (100,100) has its centre at (499,399), so a 400x300 dialog
        // goes to (300,250).
        centred.moveCenter(parent->frameGeometry().center());
        const QScreen* screen = QGuiApplication::primaryScreen();
        // If even part of the rectangle falls outside the primary screen, for instance over a
        // parent on a second monitor, no move is made here.
        if (screen && screen->geometry().contains(centred))
            move(centred.topLeft());
    }
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

} // namespace zo
