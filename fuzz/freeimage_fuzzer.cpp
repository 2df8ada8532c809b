// The image loaders: the bytes through zo::image_freeimage::loadFromData, and written to a file
// whose extension the first byte picks (for bytes no signature names) through the path loader.
// Both must agree on whether there is an image and how large it is, except under a camera raw
// suffix: a TIFF-signed file so named goes to the raw decoder from its path, from memory only
// when its tags say camera raw (no name says "raw"). The raw decoder process is started only for inputs under a
// camera raw suffix (raw_fuzzer drives it further); under any other the loader still decides which
// files are camera raw (their signatures, the tags of TIFF files), so the readers run at full
// speed and a file taken for raw is refused as without a decoder.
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
    zo::set_raw_decoder_disabled_for_tests(!zo::is_raw_suffix(suffix));

    zo::image_freeimage from_data;
    from_data.loadFromData(bytes, zo::exif_tag_map());
    const QString path = zo_fuzz::temp_path("in." + suffix);
    FUZZ_REQUIRE(zo_fuzz::write_file(path, bytes));
    zo::image_freeimage from_path;
    from_path.load(path, zo::exif_tag_map());
    if (from_data.width() > 0 && !zo::is_raw_suffix(suffix))
        FUZZ_REQUIRE(from_path.width() == from_data.width() && from_path.height() == from_data.height());
    return 0;
}
