// Every class the object factory knows, read from its stream form. The first byte picks
// the class from the factory's list (so a class added to the factory is fuzzed with no
// change here), followed by the stream forms read outside the factory (the strips'
// channel lists, the histogram, the file store's listing entry); the second byte is
// the format version, the rest is the stream. An object read is then written again,
// copied and turned into text lines.
//
// Run with FUZZ_WRITE_SEEDS=<directory> to write one seed per class instead: each class's
// default object in its stream form.
#include "orv/orv_distribution.h"
#include "orv/orv_fs.h"
#include "orv/orv_histogram.h"
#include "orv/orv_marshal_demarshal.h"
#include "orv/orv_object.h"
#include "orv/orv_object_factory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& names()
{
    static const std::vector<std::string> list = orv_object::class_names();
    return list;
}

// Objects with a stream form that the factory does not make.
struct Other_Object {
    const char* name;
    std::unique_ptr<ORV_Object> (*make)();
};
const Other_Object other_objects[] = {
    {"strip_channels", [] { return std::unique_ptr<ORV_Object>(std::make_unique<ORV_Strip_Channels>()); }},
    {"histogram", [] { return std::unique_ptr<ORV_Object>(std::make_unique<ORV_Histogram>()); }},
};

// Choices after the objects: the file store's listing entry.
constexpr size_t listing_entry = 1;

size_t choices()
{
    return names().size() + std::size(other_objects) + listing_entry;
}

// The object of choice i; null for a name the factory does not create yet, or a choice
// that is no object.
std::unique_ptr<ORV_Object> object_of(size_t i)
{
    if (i >= names().size())
        return i - names().size() < std::size(other_objects) ? other_objects[i - names().size()].make() : nullptr;
    try {
        return std::unique_ptr<ORV_Object>(orv_object::factory(names()[i]));
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

std::string name_of(size_t i)
{
    return i < names().size() ? names()[i]
           : i - names().size() < std::size(other_objects) ? other_objects[i - names().size()].name
                                                            : "listing_entry";
}

void write_seeds(const std::string& dir)
{
    for (size_t i = 0; i < choices() && i < 256; ++i) {
        const std::unique_ptr<ORV_Object> object = object_of(i);
        ORV_Output_CDR out;
        unsigned version = 0;
        if (object) {
            object->marshal(out);
            version = object->version();
        } else if (i + 1 == choices()) {
            marshal(out, Filename_Stat_Pair("2010-05-12.kvd", {4096, 1273671930}));
        } else {
            continue;
        }
        std::string bytes{static_cast<char>(i), static_cast<char>(version)};
        for (const ACE_Message_Block* b = out.begin(); b; b = b->cont())
            bytes.append(b->rd_ptr(), b->length());
        std::ofstream(dir + "/" + name_of(i), std::ios::binary) << bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("FUZZ_WRITE_SEEDS")) {
        write_seeds(dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t choice = data[0] % choices();
    ORV_Input_CDR in(reinterpret_cast<const char*>(data + 2), size - 2);
    if (choice + 1 == choices()) {
        Filename_Stat_Pair entry;
        (void)demarshal(in, entry, data[1]);
        return 0;
    }
    const std::unique_ptr<ORV_Object> object = object_of(choice);
    if (!object)
        return 0;
    try {
        object->demarshal(in, data[1]);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        ORV_Output_CDR out;
        object->marshal(out);
        const std::unique_ptr<ORV_Object> copy(object->clone());
        (void)copy->object_lines();
    } catch (const std::exception&) {
    }
    return 0;
}
