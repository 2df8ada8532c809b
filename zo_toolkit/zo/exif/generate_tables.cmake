# Turns the plain lists of ExifTool tag names and file extensions (one entry a line) into the
# C++ arrays of exiftool_tables.cpp. Run at build time:
#   cmake -DTAG_NAMES=<file> -DEXTENSIONS=<file> -DOUTPUT=<file> -P generate_tables.cmake
# Entries are emitted as plain string literals, so only characters that need no escaping pass.

function(zo_string_views list_file pattern out_var)
  file(STRINGS "${list_file}" names)
  set(bad ${names})
  list(FILTER bad EXCLUDE REGEX "${pattern}")
  if(bad)
    message(FATAL_ERROR "${list_file}: entries outside ${pattern}: ${bad}")
  endif()
  list(TRANSFORM names PREPEND "    \"")
  list(TRANSFORM names APPEND "\",")
  list(JOIN names "\n" body)
  set(${out_var} "${body}" PARENT_SCOPE)
endfunction()

zo_string_views("${TAG_NAMES}" "^[A-Za-z0-9_-]+$" tag_names)
zo_string_views("${EXTENSIONS}" "^[a-z0-9]+$" extensions)

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from tag_names.txt and file_extensions.txt; edit those lists.
constexpr std::string_view tag_name_rows[] = {
${tag_names}
};
constexpr std::string_view file_extension_rows[] = {
${extensions}
};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
