// The file store's object reader on arbitrary file contents. The first byte picks the
// kind of file (a packed-object file or a configuration text), the rest is the file.
// Whatever is read is then unpacked into a configuration, so the configuration's stream
// reader sees arbitrary payloads too.
#include "orv/orv_conf.h"
#include "orv/orv_fs.h"
#include "orv/orv_packed_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        ORV_Conf conf;
        conf.unpack(packed, true);
        (void)conf.object_lines();
    } catch (const std::exception&) {
    }
    return 0;
}
