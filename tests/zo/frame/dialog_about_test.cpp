/*
 * Checks the about dialog through its child widgets, together with the credits dialog that its
 * link opens. The logo's size is tested first as plain arithmetic, then on a built dialog with the
 * same band height and margin. For the credits, a handler is armed for the next modal window, the
 * link's signal is emitted, and the handler reads the entries and closes the window before the
 * names are compared.
 */
#include "zo/frame/dialog_about.h"

#include "zo/frame/build_revision.h"
#include "zo/frame/dialog_3rd_part_lib_info.h"
#include "zo/widgets/label.h"

#include "support/frame_dialogs.h"

#include <QDateTime>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using zo::dialog_about;
using zo::dialog_3rd_part_lib_info;

TEST(dialog_about, logo_label_size)
{
    struct row {
        const char* name;
        QSize logo;
        int height;
        int margin;
        QSize want;
    };
    // The logo gets the band's height less the margin and keeps its proportions: 97 - 10 = 87, and
    // 458 * 87 / 140 = 284.57 is cut to 284.
    for (const row& r : {row{"the main window's band", {458, 140}, 97, 10, {284, 87}},
                         row{"very wide logo is capped", {2000000, 1}, 97, 10, {999999, 0}},
                         row{"missing logo has no width", {0, 0}, 97, 10, {0, 87}},
                         row{"margin eats the band", {458, 140}, 10, 10, {0, 0}}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(dialog_about::logo_label_size(r.logo, r.height, r.margin), r.want);
    }
}

TEST(dialog_about, shows_version_notice_and_fixed_size)
{
    dialog_about about(nullptr, true, "#logobg{ background-image:url(:/images/Head.png);}", 97, 10);
    QStringList texts;
    QSize logo;
    for (QLabel* l : about.findChildren<QLabel*>()) {
        texts << l->text();
        if (dynamic_cast<zo::label*>(l))
            logo = l->size();
    }
    EXPECT_EQ(logo, QSize(284, 87));
    EXPECT_TRUE(texts.contains("1.0.0 - 64 Bit"));

    // The notice is recognised by the current UTC year and its revision suffix, so the wording
    // around them can change.
    const QString year = QString::number(QDateTime::currentDateTimeUtc().date().year());
    const QString revision = " (" + QString::fromStdString(zo::application_revision()) + ")";
    bool has_notice = false;
    for (const QString& t : texts)
        has_notice = has_notice || (t.contains(year) && t.endsWith(revision));
    EXPECT_TRUE(has_notice) << texts.join(" | ").toStdString();

    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    // The width is the hint plus a fifth, cut to whole pixels: a hint of 401 gives 481.
    EXPECT_EQ(about.maximumWidth(), static_cast<int>(about.sizeHint().width() * 1.2));
    EXPECT_EQ(about.maximumHeight(), about.sizeHint().height());
}

// The library names of the credits dialog opened by the about dialog's link, in order.
QStringList credits_for(dialog_about& about)
{
    QStringList names;
    // Must be armed before the click, because names is returned as soon as the emit comes back.
    zo_test::on_next_modal([&](QWidget* modal) {
        if (auto* credits = qobject_cast<dialog_3rd_part_lib_info*>(modal)) {
            for (int i = 0; i < credits->main_layout->count(); ++i) {
                // layout() is null for spacers and plain widgets, which are passed over. In an
                // entry the first item is the label with the name.
                auto* entry = credits->main_layout->itemAt(i)->layout();
                if (entry)
                    names << qobject_cast<QLabel*>(entry->itemAt(0)->widget())->text();
            }
        }
        modal->close();
    });
    auto* link = about.findChild<zo::clickable_label*>();
    emit link->clicked();
    return names;
}

TEST(dialog_about, credits_list_follows_the_flags_and_go_when_closed)
{
    const QString qt = QStringLiteral("Qt " QT_VERSION_STR);
    struct row {
        bool exiftool;
        bool freeimage;
        QStringList want;
    };
    dialog_about about(nullptr, true, "", 97, 10);
    emit about.findChild<zo::clickable_label*>()->clicked();   // no handler yet: returns at once, opens nothing

    for (const row& r : {row{true, true, {qt, "Exiftool", "FreeImage", "Little CMS"}},
                         row{false, true, {qt, "FreeImage", "Little CMS"}}, row{false, false, {qt}}}) {
        SCOPED_TRACE(r.want.join(", ").toStdString());
        // The same dialog takes all three calls, so each must replace the previous list. Little
        // CMS goes together with the FreeImage flag.
        about.default_3rdparty_libs(r.exiftool, r.freeimage);
        EXPECT_EQ(credits_for(about), r.want);
    }
    EXPECT_TRUE(about.findChildren<dialog_3rd_part_lib_info*>().isEmpty());
}

} // namespace
