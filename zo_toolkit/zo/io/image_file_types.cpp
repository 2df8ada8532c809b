/*
 * Keeps the name patterns of raw, readable and writable image formats in function-local statics
 * and derives the other forms from them. The suffix test and the thumbnail list strip the leading
 * "*." from the patterns, and the save dialog's text is joined from save_formats. A new pattern
 * therefore has to be added in one list only.
 */
#include "zo/io/image_file_types.h"

#include <vector>

namespace zo {

namespace {

// Drops exactly two characters, so "*.png" becomes "png"; each pattern has to begin with "*.".
QStringList without_star_dot(const QStringList& patterns)
{
    QStringList bare;
    bare.reserve(patterns.size());
    for (const QString& pattern : patterns)
        bare.append(pattern.mid(2));
    return bare;
}

struct save_format {
    QString label;
    QStringList patterns;
};

const std::vector<save_format>& save_formats()
{
    // The dialog's texts as given, "Tagra" and "*.tagra" included: no writer takes ".tagra", so a
    // save under that name fails with a warning.
    static const std::vector<save_format> formats = {
        {QStringLiteral("JPEG"), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}},
        {QStringLiteral("PNG"), {QStringLiteral("*.png")}},
        {QStringLiteral("TIFF"), {QStringLiteral("*.tif"), QStringLiteral("*.tiff")}},
        {QStringLiteral("Bitmap"), {QStringLiteral("*.bmp")}},
        {QStringLiteral("Tagra"), {QStringLiteral("*.tga"), QStringLiteral("*.tagra")}},
    };
    return formats;
}

} // namespace

const QStringList& raw_file_filters()
{
    static const QStringList patterns = {
        "*.3fr", "*.arw", "*.bay", "*.bmq", "*.cap", "*.cine", "*.cr2", "*.crw", "*.cs1", "*.dc2", "*.dcr",
        "*.dng", "*.drf", "*.dsc", "*.erf", "*.fff", "*.hdr", "*.ia",  "*.iiq", "*.k25", "*.kc2", "*.kdc",
        "*.mdc", "*.mef", "*.mos", "*.mrw", "*.nef", "*.nrw", "*.orf", "*.pef", "*.ptx", "*.pxn", "*.qtk",
        "*.raf", "*.raw", "*.rdc", "*.rw2", "*.rwz", "*.sr2", "*.srf", "*.sti", "*.x3f",
    };
    return patterns;
}

bool is_raw_suffix(const QString& suffix)
{
    // The comparison is case-sensitive and the patterns are lower case: "cr2" matches, "CR2" does
    // not.
    for (const QString& pattern : raw_file_filters()) {
        if (pattern.mid(2) == suffix)
            return true;
    }
    return false;
}

const QStringList& image_file_filters()
{
    static const QStringList patterns = {
        "*.png", "*.jpg", "*.jpeg", "*.jif", "*.jfif", "*.jfi", "*.jpe", "*.gif", "*.bmp", "*.tif",
        "*.tiff", "*.psd", "*.tga", "*.targa", "*.jp2", "*.j2k", "*.j2c", "*.ico", "*.hdr", "*.cut",
        "*.dds", "*.exr", "*.g3", "*.iff", "*.lbm", "*.jng", "*.jxr", "*.wdp", "*.hdp", "*.koa",
        "*.mng", "*.pbm", "*.pcd", "*.pcx", "*.pfm", "*.pgm", "*.pct", "*.pict", "*.pic", "*.ppm",
        "*.ras", "*.sgi", "*.wap", "*.wbmp", "*.wbm", "*.webp", "*.xbm", "*.xpm",
    };
    return patterns;
}

QString image_save_filters(bool with_png)
{
    QString text;
    for (const save_format& format : save_formats()) {
        // PNG is recognised by its label, so changing that text in save_formats would make
        // with_png ineffective.
        if (!with_png && format.label == QLatin1String("PNG"))
            continue;
        text += format.label + '(' + format.patterns.join(' ') + ");;";
    }
    // Removes the ";;" after the last entry. Without PNG the text is "JPEG(*.jpg
    // *.jpeg);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Tagra(*.tga *.tagra)".
    text.chop(2);
    return text;
}

const QStringList& thumbnail_extensions()
{
    // Calling the two functions here builds their lists first, whichever of the three is used
    // first.
    static const QStringList extensions = without_star_dot(image_file_filters()) + without_star_dot(raw_file_filters());
    return extensions;
}

} // namespace zo
