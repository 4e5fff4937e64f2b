// Writes the synthetic passage as <directory>/passage.event and, its acquired block
// alone, as <directory>/passage.acqdata, both packed and compressed.
//
// With --fuzz-seeds it writes the seed inputs of the event and record-line fuzz
// targets into <directory> instead (a short passage, packed plain and as a bare
// stream, and the passage's record lines).
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "orv/orv_fs.h"
#include "orv/orv_kvd.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_packed_object.h"
#include "sample_passage.h"

namespace {

void put(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void write_fuzz_seeds(const std::string& dir)
{
    orv_sample::Passage_Options short_passage;
    short_passage.strain_channels = 2;
    short_passage.samples = 48;
    const ORV_Event event = orv_sample::passage(short_passage);

    // Even first byte: a packed file follows.
    const Message_Block_Ptr block(ORV_Packed_Object(event, false).marshal(false));
    std::string packed(1, '\0');
    for (const ACE_Message_Block* b = block.get(); b; b = b->cont())
        packed.append(b->rd_ptr(), b->length());
    put(dir + "/packed_plain", packed);

    // Odd first byte, then the version: the event's own stream form.
    ORV_Output_CDR out;
    event.marshal(out);
    std::string stream(out.total_length(), '\0');
    orv_cdr::copy_out(out, stream.data());
    put(dir + "/stream_v25", std::string("\x01\x19", 2) + stream);

    std::vector<std::string> lines;
    ORV_KVD records;
    event.to_text(lines, records, 0, false, false, false);
    std::string text;
    for (const std::string& line : records.object_lines())
        text += line + "\n";
    put(dir + "/records", text);
}

} // namespace

int main(int argc, char** argv)
{
    const bool seeds = argc == 3 && std::string(argv[2]) == "--fuzz-seeds";
    if (argc != 2 && !seeds) {
        std::cerr << "usage: " << argv[0] << " <directory> [--fuzz-seeds]\n";
        return 2;
    }
    try {
        const std::string dir = argv[1];
        if (seeds) {
            write_fuzz_seeds(dir);
            return 0;
        }
        const ORV_Event event = orv_sample::passage();
        const ORV_FS fs(true);
        fs.write_object(dir + "/passage.event", event, false);
        fs.write_object(dir + "/passage.acqdata", event.acq_data, false);
        std::cout << dir << "/passage.event\n" << dir << "/passage.acqdata\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
