# FreeImage ships neither a pkg-config file nor a CMake config.
find_path(FreeImage_INCLUDE_DIR FreeImage.h)
find_library(FreeImage_LIBRARY NAMES freeimage FreeImage)

if(FreeImage_INCLUDE_DIR AND EXISTS "${FreeImage_INCLUDE_DIR}/FreeImage.h")
  file(STRINGS "${FreeImage_INCLUDE_DIR}/FreeImage.h" _fi_ver REGEX "^#define FREEIMAGE_(MAJOR_VERSION|MINOR_VERSION|RELEASE_SERIAL)")
  string(REGEX REPLACE ".*MAJOR_VERSION[ \t]+([0-9]+).*" "\\1" _fi_major "${_fi_ver}")
  string(REGEX REPLACE ".*MINOR_VERSION[ \t]+([0-9]+).*" "\\1" _fi_minor "${_fi_ver}")
  string(REGEX REPLACE ".*RELEASE_SERIAL[ \t]+([0-9]+).*" "\\1" _fi_serial "${_fi_ver}")
  set(FreeImage_VERSION "${_fi_major}.${_fi_minor}.${_fi_serial}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(FreeImage
  REQUIRED_VARS FreeImage_LIBRARY FreeImage_INCLUDE_DIR
  VERSION_VAR FreeImage_VERSION)

if(FreeImage_FOUND AND NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION "${FreeImage_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${FreeImage_INCLUDE_DIR}")
endif()
