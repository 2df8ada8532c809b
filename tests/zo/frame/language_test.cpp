#include "zo/frame/language.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

TEST(language, tables_hold_the_fixed_codes)
{
    EXPECT_EQ(zo::language_code(QLocale(QLocale::German)), "de");
    EXPECT_EQ(zo::language_code(QLocale(QLocale::English)), "en");
    EXPECT_EQ(zo::language_code(QLocale(QLocale::French)), "fr");
    EXPECT_EQ(zo::language_code(QLocale(QLocale::Korean)), "kr");
    EXPECT_EQ(zo::language_code(QLocale(QLocale::Italian)), "");
    EXPECT_TRUE(zo::offered_locales.contains(QLocale(QLocale::German, QLocale::AnyCountry)));
    EXPECT_TRUE(zo::offered_locales.contains(QLocale(QLocale::English, QLocale::AnyCountry)));
}

TEST(language, a_stored_code_is_returned_unchanged)
{
    for (const char* code : {"de", "it", "xx-anything"}) {
        SCOPED_TRACE(code);
        QSettings().setValue("lang_test_key", QString(code));
        EXPECT_EQ(zo::language_from_settings("lang_test_key"), code);
    }
    QSettings().remove("lang_test_key");
}

} // namespace
