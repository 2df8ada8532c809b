/*
 * Lists a folder's image files by name pattern and, when recursive, calls itself for each matching
 * sub-folder, splicing that list in where the folder stood.
 */
#include "image_files.h"

#include <QDir>
#include <QFileInfo>

namespace engine {

QStringList scan_image_files(const QString& folder, bool recursive)
{
    QStringList found;
    const QDir dir(folder);
    if (!dir.exists())
        return found;
    static const QStringList patterns = {"*.bmp", "*.jpg", "*.png", "*.jpeg", "*.tiff", "*.tif"};
    QDir::Filters filters = QDir::Files | QDir::Readable | QDir::NoSymLinks | QDir::NoDotAndDotDot;
    // Plain Dirs, unlike AllDirs, leaves folders subject to the name patterns too.
    if (recursive)
        filters |= QDir::Dirs;
    for (const QFileInfo& entry : dir.entryInfoList(patterns, filters, QDir::NoSort)) {
        if (entry.isDir())
            found += scan_image_files(entry.absoluteFilePath(), true);
        else
            found << entry.absoluteFilePath();
    }
    return found;
}

} // namespace engine
