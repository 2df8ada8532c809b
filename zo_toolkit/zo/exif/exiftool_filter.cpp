// The tag filter of the metadata write-back, and the program's identity tags.

#include "zo/exif/exiftool.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace zo {

exif_tag_map exiftool::filter_tags(const exif_tag_map& tags, bool keep_file_name)
{
    // Writing these would rename, move or link the target file. ExifTool matches them in any
    // letter case and with any group in front, so the filter does too.
    static const QStringList file_name_tags{QStringLiteral("FileName"), QStringLiteral("Directory")};
    static const QStringList link_tags{QStringLiteral("HardLink"), QStringLiteral("SymLink"),
                                       QStringLiteral("TestName")};
    exif_tag_map result = tags;
    // Look tags of camera-raw editors; four of them (the PV2012 colour curves and the
    // "LookUuid" spelling) are not in the table.
    static const QStringList look_tags{
        QStringLiteral("LookAmount"),
        QStringLiteral("LookGroup"),
        QStringLiteral("LookName"),
        QStringLiteral("LookParametersCameraProfile"),
        QStringLiteral("LookParametersConvertToGrayscale"),
        QStringLiteral("LookParametersLookTable"),
        QStringLiteral("LookParametersProcessVersion"),
        QStringLiteral("LookParametersToneCurvePV2012"),
        QStringLiteral("LookParametersToneCurvePV2012Blue"),
        QStringLiteral("LookParametersToneCurvePV2012Green"),
        QStringLiteral("LookParametersToneCurvePV2012Red"),
        QStringLiteral("LookParametersVersion"),
        QStringLiteral("LookSupportsAmount"),
        QStringLiteral("LookSupportsMonochrome"),
        QStringLiteral("LookSupportsOutputReferred"),
        QStringLiteral("LookUuid"),
        QStringLiteral("OverrideLookVignette"),
    };

    // One search of the sorted table per key rather than one erase per table name: the same
    // result, since a key matches only a name with exactly its bytes (the names are ASCII, so
    // no other UTF-8 text can equal one).
    for (auto it = result.begin(); it != result.end();) {
        const QByteArray key = it->first.toUtf8();
        if (std::binary_search(excluded_tag_names.begin(), excluded_tag_names.end(),
                               std::string_view(key.constData(), static_cast<size_t>(key.size()))))
            it = result.erase(it);
        else
            ++it;
    }
    for (const QString& name : look_tags)
        result.erase(name);
    for (auto it = result.begin(); it != result.end();) {
        const QString bare = it->first.section(QLatin1Char(':'), -1);
        const bool is_file_name = bare.compare(file_name_tags[0], Qt::CaseInsensitive) == 0;
        const bool is_directory = bare.compare(file_name_tags[1], Qt::CaseInsensitive) == 0;
        const bool is_link = link_tags.contains(bare, Qt::CaseInsensitive);
        if ((is_file_name && !keep_file_name) || is_directory || is_link)
            it = result.erase(it);
        else
            ++it;
    }
    result.erase(QStringLiteral("ThumbnailLength"));
    result.erase(QStringLiteral("ThumbnailOffset"));
    result.erase(QStringLiteral("PhotoshopThumbnail"));
    return result;
}

void exiftool::add_software_tags(exif_tag_map& tags)
{
    const QString identity =
        QStringLiteral("%1 - %2").arg(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    tags[QStringLiteral("Software")] = identity;
    tags[QStringLiteral("CreatorTool")] = identity;
}

bool exiftool::write_software_tags(const QString& path)
{
    exif_tag_map tags;
    add_software_tags(tags);
    return write_tags(path, tags);
}

} // namespace zo
