/*
 * Checks the German, French, Italian and Spanish translations from two sides: QTranslator loads
 * the compiled files from the ":/translations" resources, and read_ts parses the .ts sources from
 * the directory in ZO_TRANSLATIONS_SOURCE_DIR. Some tests look up fixed rows of context and source
 * text, others walk the messages read_ts returns. Lookups go through translated, where an empty
 * string means no translation was found, and placeholders compares the numbered markers of two
 * texts. The last test joins both sides, using the messages of de.ts as keys for the other
 * languages.
 */
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct ts_message {
    QString context;
    QString source;
    QString translation;
    // Stays true for a message without a translation element, which then counts as finished with
    // an empty translation.
    bool finished = true;
};

// Every message of a translation source file, in file order.
std::vector<ts_message> read_ts(const QString& name)
{
    QFile file(QStringLiteral(ZO_TRANSLATIONS_SOURCE_DIR "/") + name);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failure is recorded
    // and the caller still gets a vector.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<ts_message> messages;
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The name precedes its context's messages, so the value is kept and applied to each
        // message until the next name replaces it.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            ts_message m;
            m.context = context;
            // Visits the direct children of the message and ends at its closing tag. Each branch
            // must consume its whole element, or the next call would descend into that child or
            // stop early.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("source")) {
                    m.source = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    // The attribute has to be read before readElementText, which moves the reader
                    // to the end tag, where attributes are gone. Whatever the type says, such as
                    // "unfinished", its presence makes the message not finished.
                    m.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
                    m.translation = xml.readElementText();
                } else {
                    xml.skipCurrentElement();
                }
            }
            messages.push_back(m);
        }
    }
    EXPECT_FALSE(xml.hasError()) << name.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

// Returns a set, so order and repetition do not count: "%2 of %1, %1" gives {"%1", "%2"}. The
// digits match greedily, which keeps "%10" distinct from "%1".
std::set<std::string> placeholders(const QString& text)
{
    std::set<std::string> found;
    auto it = QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured().toStdString());
    return found;
}

std::string translated(const QTranslator& t, const QString& context, const QString& source)
{
    // QTranslator returns a null string when it has no match, which becomes an empty std::string
    // here.
    return t.translate(context.toUtf8().constData(), source.toUtf8().constData()).toStdString();
}

struct german_row {
    const char* file;
    const char* context;
    const char* source;
    const char* german;
};

TEST(translations, german_files_render_each_window_context)
{
    const german_row rows[] = {
        {"de", "MainWindow", "Could not save the image", "Das Bild konnte nicht gespeichert werden"},
        {"de", "MainWindow", "Could not save \"%1\".", "„%1“ konnte nicht gespeichert werden."},
        {"de", "save_dialogs", "The disk is full.", "Der Datenträger ist voll."},
        {"de", "MainWindow", "Open Photos", "Fotos öffnen"},
        {"de", "MainWindow", "Image Files (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)",
         "Bilddateien (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"},
        {"de", "MainWindow", "Black Point: %1", "Schwarzpunkt: %1"},
        {"de", "MainWindow", "Send Image to Photoshop...", "Bild an Photoshop senden..."},
        {"de", "MainWindow", "Could not export as a LUT", "Export als LUT fehlgeschlagen"},
        {"de", "MainWindow", "Toggles between original image and resulting image.\nHotkey: Q",
         "Wechselt zwischen Originalbild und Ergebnis.\nTastenkürzel: Q"},
        {"de", "dialog_settings", "Settings", "Einstellungen"},
        {"de", "dialog_settings", "Language", "Sprache"},
        {"de", "dialog_saving", "Saving... please wait...", "Speichern... bitte warten..."},
        {"toolkit_de", "QObject", "Quit now", "Anwendung jetzt Beenden"},
        {"toolkit_de", "QObject", "Fatal error", "Nicht behebbarer Fehler"},
        {"toolkit_de", "zo::application_log", "Clear application logs", "Anwendugsprotokolle leeren"},
        {"toolkit_de", "zo::dialog_about", "Copyright %1 Orvanta. All rights reserved.",
         "Copyright %1 Orvanta. Alle Rechte vorbehalten."},
        {"toolkit_de", "zo::widget_image_area", "Please select a file to open", "Bitte wähle eine Datei zum Öffnen"},
    };
    // QTranslator cannot be copied, so operator[] builds each one in place under its file name,
    // and the rows below pick theirs by that key.
    std::map<QString, QTranslator> loaded;
    for (const char* file : {"de", "toolkit_de"})
        ASSERT_TRUE(loaded[file].load(QString::fromLatin1(file), QStringLiteral(":/translations"))) << file;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + r.context + " " + r.source);
        // The source is decoded as UTF-8 and the result encoded back to it, so umlauts and quotes
        // compare byte for byte with the literals.
        EXPECT_EQ(translated(loaded[r.file], r.context, QString::fromUtf8(r.source)), r.german);
    }
}

// A translation that drops or invents a placeholder shows a raw "%1" or loses the file name.
TEST(translations, german_sources_are_finished_and_every_translation_keeps_its_placeholders)
{
    for (const char* file : {"de.ts", "toolkit_de.ts", "fr.ts", "toolkit_fr.ts", "it.ts", "toolkit_it.ts", "es.ts",
                             "toolkit_es.ts"}) {
        // Matches both "de.ts" and "toolkit_de.ts", and none of the other names in the list.
        const bool german = QString::fromLatin1(file).contains(QLatin1String("de.ts"));
        const auto messages = read_ts(QString::fromLatin1(file));
        EXPECT_FALSE(messages.empty()) << file;
        for (const auto& m : messages) {
            SCOPED_TRACE(std::string(file) + " " + m.context.toStdString() + " " + m.source.toStdString());
            if (german)
                EXPECT_TRUE(m.finished && !m.translation.isEmpty());
            // Unfinished messages are passed over, which only the other languages may have. A
            // finished but empty translation of "Could not save \"%1\"." fails, as {} differs from
            // {"%1"}.
            if (m.finished)
                EXPECT_EQ(placeholders(m.translation), placeholders(m.source));
        }
    }
}

struct toolkit_row {
    const char* code;
    const char* context;
    const char* source;
    bool translated;
};

// The toolkit's boxes and prompt speak every offered language, with the gaps the files are known for.
TEST(translations, french_italian_and_spanish_toolkit_files_translate_the_prompt_and_boxes)
{
    const toolkit_row rows[] = {
        {"fr", "QObject", "Quit now", true},
        {"it", "QObject", "Continue working", true},
        {"es", "QObject", "Application language changed", true},
        {"fr", "QObject", "Fatal error", false},
        {"it", "QObject", "Fatal error", true},
        {"es", "QObject", "Fatal error", true},
        {"es", "zo::application_log", "Network report", false},
        {"it", "zo::widget_image_area", "Please select a file to open", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.code) + " " + r.source);
        QTranslator t;
        ASSERT_TRUE(t.load(QStringLiteral("toolkit_") + r.code, QStringLiteral(":/translations")));
        // Rows marked false pin known gaps: filling one in makes this fail until its row is
        // changed to true.
        EXPECT_EQ(!translated(t, r.context, r.source).empty(), r.translated);
    }
}

// Only German translates the window itself; the other application files share six texts with it.
TEST(translations, french_italian_and_spanish_application_files_carry_only_the_shared_texts)
{
    const std::set<std::string> shared = {
        "MainWindow|Open Photos",
        "MainWindow|Image Files (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)",
        "MainWindow|Shows the about dialog.",
        "MainWindow|Shows the settings dialog.",
        "dialog_settings|Settings",
        "dialog_settings|Language",
    };
    // Supplies the keys to probe. If it came back empty, nothing would be carried and the
    // comparison with the shared set would fail for each language.
    const auto all = read_ts(QStringLiteral("de.ts"));
    for (const char* code : {"fr", "it", "es"}) {
        SCOPED_TRACE(code);
        QTranslator t;
        ASSERT_TRUE(t.load(QString::fromLatin1(code), QStringLiteral(":/translations")));
        std::set<std::string> carried;
        for (const auto& m : all) {
            const std::string text = translated(t, m.context, m.source);
            if (!text.empty()) {
                // Joined in the same "context|source" form as the entries of shared, so the two
                // sets compare directly.
                carried.insert((m.context + '|' + m.source).toStdString());
                EXPECT_EQ(placeholders(QString::fromStdString(text)), placeholders(m.source)) << m.source.toStdString();
            }
        }
        // Equality works both ways: a lost shared text fails, and so does an additional de.ts text
        // that the language translates.
        EXPECT_EQ(carried, shared);
    }
}

} // namespace
