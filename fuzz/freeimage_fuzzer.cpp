// The image loaders: the bytes through zo::image_freeimage::loadFromData, and written to a file
// whose extension the first byte picks (for bytes no signature names) through the path loader.
// Both must agree on whether there is an image and how large it is, except under a camera raw
// suffix, where the path load alone starts the raw decoder process (raw_fuzzer drives it
// further). Elsewhere no decoder is started: the loader still decides which files are camera raw
// (their signatures, the tags of TIFF files) and refuses those as without a decoder, so the
// readers run at full speed.
#include "fuzz_support.h"

#include "zo/io/image_freeimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    zo_fuzz::limit_decoded_pixels();
    const QByteArray bytes = zo_fuzz::bytes_of(data + 1, size - 1);

    const QStringList& suffixes = zo_fuzz::image_suffixes();
    const QString& suffix = suffixes[data[0] % suffixes.size()];
    zo::set_raw_decoder_disabled_for_tests(true);
    zo::image_freeimage from_data;
    from_data.loadFromData(bytes, zo::exif_tag_map());

    zo::set_raw_decoder_disabled_for_tests(!zo::is_raw_suffix(suffix));
    const QString path = zo_fuzz::temp_path("in." + suffix);
    FUZZ_REQUIRE(zo_fuzz::write_file(path, bytes));
    zo::image_freeimage from_path;
    from_path.load(path, zo::exif_tag_map());
    if (from_data.width() > 0 && !zo::is_raw_suffix(suffix))
        FUZZ_REQUIRE(from_path.width() == from_data.width() && from_path.height() == from_data.height());
    return 0;
}
