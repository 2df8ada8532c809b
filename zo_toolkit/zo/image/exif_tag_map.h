#pragma once

#include <QString>

#include <map>

// The metadata of one file as ExifTool reports it: tag name (without its leading dash) to the
// print-converted value text, ordered by name. An empty map means that no tags were read.
typedef std::map<QString, QString> exif_tag_map;
