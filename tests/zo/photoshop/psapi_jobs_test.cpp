#include "zo/photoshop/psapi.h"

#include "zo/colour/lut_rgba.h"
#include "zo/colour/lut_text_writers.h"

#include "fakes/fake_com_runtime.h"
#include "support/message_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using zo_test::script_answer;

// --- Running filled scripts under Node, against a stand-in for Photoshop's object model.

QString node_program()
{
    // Empty when Node is not on the path, which the fixture takes as the sign to skip.
    return QStandardPaths::findExecutable("node");
}

// node with the arguments; its standard output, or a failed test with its standard error.
QByteArray run_node(const QStringList& arguments)
{
    QProcess node;
    node.start(node_program(), arguments);
    // EXPECT and not ASSERT, since gtest's ASSERT macros work just in functions returning void.
    // After a failure or the 60-second limit the function therefore still goes on and returns
    // whatever output there is.
    EXPECT_TRUE(node.waitForFinished(60000));
    const QByteArray err = node.readAllStandardError();
    EXPECT_EQ(node.exitCode(), 0) << err.toStdString();
    return node.readAllStandardOutput();
}

// The caller owns the folder and must keep it alive until Node has finished with the file. The
// QFile is closed on return, so the script is fully on disk before its path is used.
QString write_script(const QTemporaryDir& dir, const QString& script)
{
    const QString path = dir.filePath("job.js");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(script.toUtf8());
    return path;
}

// The script run by the stand-in under a scenario: {"result": ..., "log": [...]}.
QJsonObject run_in_stub(const QString& script, const QByteArray& scenario = "{}")
{
    QTemporaryDir dir;
    const QByteArray out = run_node({QString(ZO_TEST_SOURCE_DIR "/photoshop_stub.js"), write_script(dir, script),
                                     QString::fromUtf8(scenario)});
    // Output that is not a JSON object becomes an empty object, so callers then see a missing
    // result and an empty log.
    return QJsonDocument::fromJson(out).object();
}

// The log entries whose first field is `what`.
QList<QJsonArray> entries(const QJsonObject& run, const QString& what)
{
    QList<QJsonArray> found;
    for (const QJsonValue& e : run["log"].toArray())
        if (e.toArray()[0].toString() == what)
            found.append(e.toArray());
    return found;
}

// Gives each test its own fake runtime with Photoshop registered and running, so jobs find it at
// once. Skipping in SetUp keeps the test body from running.
class jobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (node_program().isEmpty())
            GTEST_SKIP() << "node (Debian package nodejs) is not installed";
        runtime->register_prog_id("Photoshop.Application");
        runtime->running = true;
    }

    // The fake Photoshop answers each script by running it in the stand-in with the scenario.
    void answer_by_stub(const QByteArray& scenario)
    {
        // The handler keeps its own copy of the scenario and writes to the fixture's last_run.
        // Calling answer_by_stub again replaces it, which is how one test goes through several
        // scenarios with the same bridge.
        runtime->photoshop.on_script = [this, scenario](const QString& script) {
            last_run = run_in_stub(script, scenario);
            // An error inside the script becomes a raised COM error numbered 8800, so the bridge
            // takes its failure path with the script's own text.
            if (last_run.contains("error"))
                return script_answer::raises(8800, last_run["error"].toString());
            return script_answer::returns(last_run["result"].toString());
        };
    }

    zo_test::scoped_fake_com_runtime runtime;
    QJsonObject last_run;
};

TEST_F(jobs, a_path_reaches_photoshop_unchanged_whatever_it_holds)
{
    // Each path could break a different step of putting text into a script: quotes and backslashes
    // end or extend a string literal, a line break or U+2028 and U+2029 may split one, "%1" and
    // "%2" look like QString::arg places, and "$&" and "$1" like replacement patterns.
    const QString paths[] = {
        "/home/ana/scans/roll 12.png",
        "C:/Users/ana/\"quoted\"/back\\slash.png",
        "/tmp/\"); app.quit(); (\".png",
        "/tmp/\\\"); app.quit(); //.png",
        "/tmp/line\nbreak\u2028and\u2029separators.png",
        QString::fromUtf8("/home/ana/Ärger/画像 😀.tif"),
        "/tmp/%2 %1 $& $1.png",
    };
    answer_by_stub(R"({"document": null})");
    zo::psapi bridge(QString(), false);
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(bridge.load_document(path));
        const auto opened = entries(last_run, "open");
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0][1].toString(), path);
    }
}

TEST_F(jobs, load_document_fails_when_photoshop_cannot_open_the_file)
{
    answer_by_stub(R"({"document": null, "open_fails": true})");
    zo_test::message_capture log;
    zo::psapi bridge(QString(), false);
    EXPECT_FALSE(bridge.load_document("/missing.png"));
    EXPECT_EQ(log.count_containing("PSAPI: DoJavaScript failed: Error 8800: File /missing.png could not be found."), 1);
}

struct fetch_row {
    const char* name;
    QByteArray scenario;
    bool full_resolution;
    const char* exported_document;   // null: nothing exported
    int width, height;
    QStringList steps;               // kinds of log entries in order
};

TEST_F(jobs, save_active_layer_exports_the_selection_or_a_duplicate)
{
    // The work is done on a copy: duplicate, export, close the copy, then activate the original
    // again. Resizing adds one more activate and an action before the export.
    const QStringList duplicate_steps{"duplicate", "activate", "export", "close", "activate"};
    const QStringList resized_steps{"duplicate", "activate", "activate", "action", "export", "close", "activate"};
    // Without full resolution, the longer side is brought down to 2000 and the other follows: 6000
    // × 4000 becomes 2000 × 1333 (4000 × 2000 / 6000 = 1333.3), and 3000 × 4500 becomes 1333 ×
    // 2000. A side of exactly 2000 is left alone. The selection is asked for ("get") in the rows
    // with several layers; with none selected the copy of the document is exported after all.
    const fetch_row rows[] = {
        {"no document", R"({"document": null})", false, nullptr, 0, 0, {}},
        {"reduced to 2000", R"({"document": {"width": 6000, "height": 4000, "layers": 1}})", false, "zo_temp", 2000,
         1333, resized_steps},
        {"full resolution", R"({"document": {"width": 6000, "height": 4000, "layers": 1}})", true, "zo_temp", 6000, 4000,
         duplicate_steps},
        {"portrait by its height", R"({"document": {"width": 3000, "height": 4500, "layers": 1}})", false, "zo_temp",
         1333, 2000, resized_steps},
        {"square by its height", R"({"document": {"width": 3000, "height": 3000, "layers": 1}})", false, "zo_temp",
         2000, 2000, resized_steps},
        {"small never scaled", R"({"document": {"width": 1500, "height": 1000, "layers": 1}})", false, "zo_temp", 1500,
         1000, duplicate_steps},
        {"2000 square never scaled", R"({"document": {"width": 2000, "height": 2000, "layers": 1}})", false, "zo_temp",
         2000, 2000, duplicate_steps},
        {"selected layers", R"({"document": {"width": 1500, "height": 1000, "layers": 3}, "selected": 2})", false,
         "from layers", 1500, 1000, {"get", "action", "export", "close", "activate"}},
        {"several layers, none selected", R"({"document": {"width": 1500, "height": 1000, "layers": 3}, "selected": 0})",
         false, "zo_temp", 1500, 1000, QStringList{"get"} + duplicate_steps},
    };
    zo::psapi bridge(QString(), false);
    for (const fetch_row& r : rows) {
        SCOPED_TRACE(r.name);
        answer_by_stub(r.scenario);
        const QString path = bridge.save_active_layer(r.full_resolution);

        QStringList steps;
        for (const QJsonValue& e : last_run["log"].toArray())
            steps.append(e.toArray()[0].toString());
        // The complete sequence is compared, so an extra, missing or misplaced call fails even if
        // the exported picture would be the same.
        EXPECT_EQ(steps, r.steps);
        // Without a document the script answers with text instead of exporting, and the bridge
        // must turn that into an empty path. There is no export entry to look at, so the row ends
        // here.
        if (!r.exported_document) {
            EXPECT_EQ(last_run["result"].toString(), "No document");
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(QFileInfo(path).isFile());
        // value(0) gives an empty array when nothing was exported, so the checks below fail
        // normally instead of reading past the list.
        const QJsonArray exported = entries(last_run, "export").value(0);
        EXPECT_EQ(exported[1].toString(), r.exported_document);
        EXPECT_EQ(exported[2].toString(), QDir::toNativeSeparators(path));
        EXPECT_EQ(exported[4].toString(), "SaveDocumentType.PNG");
        EXPECT_FALSE(exported[5].toBool());   // 24-bit, not PNG8
        EXPECT_TRUE(exported[6].toBool());    // with the profile
        EXPECT_EQ(exported[7].toInt(), r.width);
        EXPECT_EQ(exported[8].toInt(), r.height);
        EXPECT_EQ(entries(last_run, "close").value(0)[2].toString(), "SaveOptions.DONOTSAVECHANGES");
        // The last activation must name the original document, so the user's own document is in
        // front again after the copy is closed.
        EXPECT_EQ(entries(last_run, "activate").last()[1].toString(), "scan");
    }
}

TEST_F(jobs, a_failed_fetch_leaves_no_exchange_file)
{
    zo::psapi bridge(QString(), false);
    const QDir folder(zo::psapi::exchange_folder());
    const QStringList before = folder.entryList(QDir::Files);
    // Three ways to fail, one for each of the three calls below: the script reports no document,
    // the script raises an error, and the answer is a number where text is expected.
    runtime->photoshop.answers = {script_answer::returns("No document"), script_answer::raises(8800, "failed"),
                                  script_answer::returns_number(0)};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bridge.save_active_layer(true).isEmpty());
    // Compared with the listing taken before, because the exchange folder may already hold other
    // files.
    EXPECT_EQ(folder.entryList(QDir::Files), before);
}

// --- The lookup-table job: what reaches Photoshop's putData, read back by independent readers.

zo::lut_rgba make_table(int edge)
{
    // Red is the outermost loop and blue the innermost, so node (r, g, b) sits at (r × edge + g) ×
    // edge + b; with 17 points, (1, 0, 0) is entry 289. The edge must be at least 2, as the step
    // is 1 / (edge - 1).
    zo::lut_rgba t;
    t.edge_length = edge;
    for (int r = 0; r < edge; ++r)
        for (int g = 0; g < edge; ++g)
            for (int b = 0; b < edge; ++b) {
                const float s = 1.0f / float(edge - 1);
                // Every node distinct and no channel the identity, so a mixed-up order shows.
                t.values.push_back({b * s * 0.9f, g * s * 0.8f + 0.1f, 1.0f - r * s, 255.0f});
            }
    return t;
}

struct clut_reader {
    std::vector<cmsUInt16Number> nodes;
    // lcms2 calls this once per node with the pointer handed to the sampler, here the reader
    // itself. It appends the three outputs in visiting order and returns TRUE to go on to the next
    // node.
    static cmsInt32Number visit(const cmsUInt16Number*, cmsUInt16Number out[], void* self)
    {
        auto* reader = static_cast<clut_reader*>(self);
        reader->nodes.insert(reader->nodes.end(), out, out + 3);
        return TRUE;
    }
};

QString mlu_text(cmsHPROFILE h, cmsTagSignature sig)
{
    const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(h, sig));
    if (!mlu)
        return QString();
    // Zero-filled so that the text is terminated in any case. The size is passed in bytes, as
    // lcms2 expects, not in wide characters.
    wchar_t text[256] = {};
    cmsMLUgetWide(mlu, cmsNoLanguage, cmsNoCountry, text, sizeof text);
    return QString::fromWCharArray(text);
}

TEST_F(jobs, apply_lut_sends_a_device_link_and_the_3dl_text_of_the_table)
{
    zo::lut_rgba table = make_table(17);
    // The quotes, the backslash and the letters outside ASCII have to survive both the script and
    // the profile's text tags.
    table.title = "Kodak \"Gold\" \\ 200 – Ä";
    answer_by_stub("{}");
    zo::psapi bridge(QString(), false);
    ASSERT_TRUE(bridge.apply_lut(table));

    const QList<QJsonArray> actions = entries(last_run, "action");
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0][1].toString(), "c:Mk  ");
    EXPECT_EQ(actions[0][2].toObject()["c:Usng"].toArray()[2].toObject()["c:Type"].toArray()[1].toString(),
              "s:colorLookup");
    EXPECT_EQ(actions[1][1].toString(), "c:setd");
    const QJsonObject lookup = actions[1][2].toObject()["c:T   "].toArray()[2].toObject();
    EXPECT_EQ(lookup["s:lookupType"].toArray()[2].toString(), "s:3DLUT");
    EXPECT_EQ(lookup["s:LUTFormat"].toArray()[2].toString(), "s:LUTFormat3DL");
    const QByteArray profile = QByteArray::fromHex(lookup["s:profile"].toArray()[1].toString().toLatin1());
    const QByteArray text_3dl = QByteArray::fromHex(lookup["s:LUT3DFileData"].toArray()[1].toString().toLatin1());

    // The .3dl text is the table writer's, with the title; 17³ lines of values.
    QByteArray want_3dl;
    {
        // The inner block matters: the stream flushes into want_3dl when it is destroyed, which
        // has to happen before the comparison.
        QTextStream stream(&want_3dl, QIODevice::WriteOnly);
        zo::write_3dl(table, stream, QString::fromUtf8(table.title.c_str()), QString(), QString());
    }
    EXPECT_EQ(text_3dl, want_3dl);
    const QList<QByteArray> lines = text_3dl.split('\n');
    // Counts just the lines of exactly three whole numbers, one per node, so headings and lines
    // with more numbers are left out. 17³ is 4913.
    const int value_lines = int(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) {
        return QRegularExpression("^\\d+ \\d+ \\d+$").match(QString::fromLatin1(l)).hasMatch();
    }));
    EXPECT_EQ(value_lines, 17 * 17 * 17);

    // The profile: a version 4 device link whose CLUT holds the table, named after it.
    cmsHPROFILE h = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    ASSERT_NE(h, nullptr);
    std::unique_ptr<void, decltype(&cmsCloseProfile)> owner(h, &cmsCloseProfile);
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x04000000u);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigLinkClass);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(h), cmsSigRgbData);
    EXPECT_EQ(mlu_text(h, cmsSigProfileDescriptionTag), QString::fromUtf8(table.title.c_str()) + ".3dl");
    EXPECT_EQ(mlu_text(h, cmsSigCopyrightTag), QString::fromUtf8(table.title.c_str()));
    EXPECT_NE(cmsReadTag(h, cmsSigProfileSequenceDescTag), nullptr);

    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(h, cmsSigAToB0Tag));
    ASSERT_NE(pipeline, nullptr);
    cmsStage* clut = nullptr;
    for (cmsStage* s = cmsPipelineGetPtrToFirstStage(pipeline); s; s = cmsStageNext(s))
        if (cmsStageType(s) == cmsSigCLutElemType)
            clut = s;
    ASSERT_NE(clut, nullptr);
    clut_reader reader;
    // SAMPLER_INSPECT makes lcms2 hand over the nodes without writing any back, so the profile's
    // own values are what is compared.
    ASSERT_TRUE(cmsStageSampleCLut16bit(clut, &clut_reader::visit, &reader, SAMPLER_INSPECT));
    ASSERT_EQ(reader.nodes.size(), table.values.size() * 3);
    for (std::size_t i = 0; i < table.values.size(); ++i) {
        const zo::pixel_argb_float& v = table.values[i];
        // The CLUT is visited with the last input changing fastest, the same order as the table,
        // so entry i matches node i. Values are scaled to 16 bits and rounded, not cut off: 0.9375
        // becomes 61439, and 0.5 would be 32768.
        ASSERT_EQ(reader.nodes[3 * i], cmsUInt16Number(std::lround(v.r * 65535))) << i;
        ASSERT_EQ(reader.nodes[3 * i + 1], cmsUInt16Number(std::lround(v.g * 65535))) << i;
        ASSERT_EQ(reader.nodes[3 * i + 2], cmsUInt16Number(std::lround(v.b * 65535))) << i;
    }
}

TEST_F(jobs, apply_lut_refuses_a_table_of_other_than_17_points_without_asking_photoshop)
{
    zo_test::message_capture log;
    zo::psapi bridge(QString(), false);
    EXPECT_FALSE(bridge.apply_lut(make_table(32)));
    // The size is checked before anything is sent, so a refused table costs no call to Photoshop
    // and leaves just the log message.
    EXPECT_TRUE(runtime->photoshop.scripts.isEmpty());
    EXPECT_EQ(log.count_containing("CLUT Axis 1 has wrong point count"), 1);
}

TEST_F(jobs, every_filled_job_passes_node_check)
{
    zo::psapi bridge(QString(), false);
    EXPECT_TRUE(bridge.load_document("/tmp/a.png"));
    EXPECT_FALSE(bridge.save_active_layer(false).isEmpty());
    EXPECT_TRUE(bridge.apply_lut(make_table(17)));
    ASSERT_EQ(runtime->photoshop.scripts.size(), 3);
    for (const QString& script : runtime->photoshop.scripts) {
        QTemporaryDir dir;
        run_node({"--check", write_script(dir, script)});
    }
}

} // namespace

// Outside any namespace: the resource functions rcc generates are global.
TEST(jobs_without_resources, never_contact_photoshop)
{
    zo_test::scoped_fake_com_runtime runtime;
    runtime->register_prog_id("Photoshop.Application");
    runtime->running = true;
    zo::psapi bridge(QString(), false);
    // The script templates are Qt resources, and unregistering them leaves the jobs with nothing
    // to fill in. This affects the whole process, so the three results are stored first and
    // checked after the resources are registered again; other tests need them too.
    Q_CLEANUP_RESOURCE(extendscript);
    const bool loaded = bridge.load_document("/tmp/a.png");
    const QString fetched = bridge.save_active_layer(false);
    const bool applied = bridge.apply_lut(make_table(17));
    Q_INIT_RESOURCE(extendscript);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_FALSE(applied);
    EXPECT_TRUE(runtime->photoshop.scripts.isEmpty());
    EXPECT_TRUE(bridge.load_document("/tmp/a.png"));   // the resources are back
}
