// The file store's object reader on arbitrary file contents. The first byte picks the
// kind of file (a packed-object file or a configuration text), the rest is the file.
// Whatever is read is then unpacked into a configuration, so the configuration's stream
// reader sees arbitrary payloads too. A compressed payload, which stays in the file, is
// also inflated from the file a piece at a time, and the run aborts where that ends
// otherwise than zlib's uncompress of the whole payload.
#include "orv/orv_conf.h"
#include "orv/orv_fs.h"
#include "orv/orv_packed_object.h"
#include "utils/inflating_cdr.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

class Work_Dir {
public:
    Work_Dir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~Work_Dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

void same_as_uncompress(const ORV_Packed_Object& packed)
{
    const size_t size = packed.size();
    if (packed.compressed_size() == 0 || size == 0 || size > (size_t{1} << 20))
        return;
    // A window of 64 to 568 bytes, chosen by the payload's size.
    const std::unique_ptr<Inflating_CDR> in = packed.inflating_stream(64 + 8 * (size % 64));
    std::string streamed;
    char c = 0;
    while (streamed.size() < size && orv_cdr::read_array(*in, &c, 1))
        streamed += c;
    const int rc = in->finish();

    std::string whole(size, '\0');
    uLongf n = size;
    const int want = ::uncompress(reinterpret_cast<Bytef*>(whole.data()), &n,
                                  reinterpret_cast<const Bytef*>(packed.data()), packed.compressed_size());
    if (rc != want || (want == Z_OK && (in->inflated() != n || streamed != whole.substr(0, n))))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Work_Dir dir;
    if (size == 0)
        return 0;
    const std::string file = dir.path + ((data[0] & 1) ? "/in.conf" : "/in.event");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    try {
        const ORV_Packed_Object packed = ORV_FS(true).read_object(file);
        same_as_uncompress(packed);
        ORV_Conf conf;
        conf.unpack(packed, true);
        (void)conf.object_lines();
    } catch (const std::exception&) {
    }
    return 0;
}
