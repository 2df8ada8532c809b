// The bridge's constant tables. The names live in constant data (generated from the lists
// beside this file); the containers hold views on them and are built during static
// initialisation, before any operation of the bridge can run.

#include "zo/exif/exiftool.h"

namespace zo {

namespace {
#include "zo/exif/exiftool_tables_data.inc"
} // namespace

const std::vector<std::string_view> exiftool::excluded_tag_names(std::begin(tag_name_rows), std::end(tag_name_rows));
const std::set<std::string_view> exiftool::file_extensions(std::begin(file_extension_rows), std::end(file_extension_rows));
const std::vector<std::string_view> exiftool::file_date_tags{"FileAccessDate", "FileCreateDate", "FileModifyDate"};

} // namespace zo
