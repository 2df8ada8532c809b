#pragma once

#include <QString>

#include <map>

// The metadata of one file as ExifTool prints it: tag name (without the leading dash; with
// "-G1" the group name and a colon come first) to the tag's readable value text, both trimmed.
// Ordered by QString's operator< (UTF-16 code units, case-sensitive); each key once; the value
// may be empty. Callers copy and edit it freely.
using exif_tag_map = std::map<QString, QString>;

namespace zo {
using ::exif_tag_map;
} // namespace zo
