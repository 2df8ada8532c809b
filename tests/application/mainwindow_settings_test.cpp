#include "dialog_settings.h"
#include "mainwindow.h"

#include "support/frame_dialogs.h"

#include "zo/widgets/button_dark.h"
#include "zo/widgets/combobox.h"
#include "zo/widgets/fader.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

const char* const restored_keys[] = {"values_low", "values_high", "black_point", "white_point",
                                     "values_desaturate", "gamma", "invert_colors"};

// The gamma fader's position of a value (logarithmic: 100000 per decade).
int gamma_position(double v)
{
    return static_cast<int>(100000.0 * std::log10(v));
}

} // namespace

TEST(mainwindow_settings, the_restore_brings_back_the_faders_and_the_invert_button)
{
    struct row {
        const char* name;
        std::map<QString, QVariant> stored;
        // Positions: Lo, Hi, Black, White, Vibrance; the gamma fader's value; invert.
        int lo, hi, black, white, vibrance;
        double gamma;
        bool invert;
        // Restored keys present afterwards, with their values.
        std::map<QString, QString> keys_after;
    };
    const row rows[] = {
        // 255 lies above White Point's range; Gamma 0.0 below its logarithmic range, Vibrance
        // 80 is where it stands: neither moves nor writes.
        {"first start", {}, 200, 200, 0, 200, 80, 10, true,
         {{"values_low", "200"}, {"values_high", "200"}, {"black_point", "0"}, {"white_point", "200"}}},
        {"stored values",
         {{"values_low", "50"}, {"values_high", "300"}, {"black_point", "120"}, {"white_point", "150"},
          {"values_desaturate", "30"}, {"gamma", "100"}, {"invert_colors", "false"}},
         50, 300, 120, 150, 30, 100, false,
         {{"values_low", "50"}, {"values_high", "300"}, {"black_point", "120"}, {"white_point", "150"},
          {"values_desaturate", "30"}, {"gamma", "100"}, {"invert_colors", "false"}}},
        // Outside the gamma fader's range: ignored, and the key keeps what the user had.
        {"gamma 0.5", {{"gamma", "0.5"}}, 200, 200, 0, 200, 80, 10, true,
         {{"values_low", "200"}, {"values_high", "200"}, {"black_point", "0"}, {"white_point", "200"},
          {"gamma", "0.5"}}},
        // No number, or none a fader can hold: 0, clamped or ignored like any other value.
        {"not numbers",
         {{"values_low", "abc"}, {"values_high", "nan"}, {"black_point", "inf"}, {"white_point", "-inf"},
          {"values_desaturate", "nan"}, {"gamma", "nan"}},
         0, 0, 0, 0, 0, 10, true,
         {{"values_low", "0"}, {"values_high", "0"}, {"black_point", "0"}, {"white_point", "0"},
          {"values_desaturate", "0"}, {"gamma", "nan"}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            QSettings s;
            s.clear();
            for (const auto& [key, value] : r.stored)
                s.setValue(key, value);
        }
        auto w = std::make_unique<MainWindow>();
        EXPECT_EQ(w->fader_lo_color->value(), r.lo);
        EXPECT_EQ(w->fader_hi_color->value(), r.hi);
        EXPECT_EQ(w->fader_black_point->value(), r.black);
        EXPECT_EQ(w->fader_white_point->value(), r.white);
        EXPECT_EQ(w->fader_vibrance->value(), r.vibrance);
        EXPECT_EQ(w->fader_gamma->value(), gamma_position(r.gamma));
        EXPECT_EQ(w->button_invert->isChecked(), r.invert);

        std::map<QString, QString> keys;
        for (const char* key : restored_keys)
            if (w->settings.contains(key))
                keys[key] = w->settings.value(key).toString();
        EXPECT_EQ(keys, r.keys_after);
    }
}

TEST(mainwindow_settings, the_settings_window_stores_the_language_and_offers_the_restart)
{
    QSettings().clear();
    QSettings().setValue("lang", "en");
    MainWindow w;
    // The window's centre on the screen's centre: a centred dialog lies inside the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    w.setGeometry(QRect(QPoint(0, 0), w.minimumSize()));
    w.move(screen.center() - w.rect().center());
    const auto centred_on_window = [&w](const QWidget* d) {
        const QRect g = w.geometry();
        return QPoint(g.x() + g.width() / 2 - d->width() / 2, g.y() + g.height() / 2 - d->height() / 2);
    };

    // Deutsch and Ok: stored, and the language changed, so the restart is offered; continuing
    // keeps the program running.
    QPoint dialog_at, centre;
    zo_test::box_facts question;
    zo_test::on_next_modal([&](QWidget* modal) {
        auto* d = qobject_cast<dialog_settings*>(modal);
        ASSERT_NE(d, nullptr);
        dialog_at = d->pos();
        centre = centred_on_window(d);
        d->language_box->setCurrentIndex(1);
        zo_test::on_next_box(
            [](QMessageBox* box) { zo_test::button_with_text(box, "Continue working")->click(); }, &question);
        d->findChild<zo::button_dark*>()->click();
    });
    bool quit_asked = false;
    const QMetaObject::Connection quit_watch =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit_asked = true; });
    w.show_settings();
    EXPECT_EQ(QSettings().value("lang").toString(), "de");
    EXPECT_EQ(question.title, "Application language changed");
    EXPECT_FALSE(quit_asked);
    QObject::disconnect(quit_watch);
    EXPECT_EQ(dialog_at, centre);

    // Escape: nothing stored, the language as before, so no question. The window's centre far
    // off the screen: the dialog stays where Qt puts it.
    w.move(screen.right() + 1000, 0);
    bool box_seen = false;
    zo_test::on_next_modal([&](QWidget* modal) {
        dialog_at = modal->pos();
        centre = centred_on_window(modal);
        zo_test::on_next_box([&](QMessageBox* box) { box_seen = true; box->reject(); }, nullptr, 300);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    w.show_settings();
    zo_test::wait_until([] { return false; }, 400);   // the box watcher gives up
    EXPECT_FALSE(box_seen);
    EXPECT_EQ(QSettings().value("lang").toString(), "de");
    EXPECT_NE(dialog_at, centre);
}
