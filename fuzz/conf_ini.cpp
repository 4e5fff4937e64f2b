// The configuration's text reader on arbitrary bytes: whatever it accepts, writing the
// result and reading it again gives the same configuration, and so does the flat form
// where the flat form can carry the names.
#include "orv/orv_conf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool same(const ORV_Conf& a, const ORV_Conf& b)
{
    if (a.sections() != b.sections())
        return false;
    for (const std::string& s : a.sections()) {
        if (a.keys(s) != b.keys(s))
            return false;
        for (const std::string& k : a.keys(s))
            if (a.getString(s, k) != b.getString(s, k))
                return false;
    }
    return true;
}

// The flat form splits at the first two '=' and at line ends, so it carries only
// sections without '=' and values without a trailing CR.
bool flat_form_can_carry(const ORV_Conf& conf)
{
    for (const std::string& s : conf.sections()) {
        if (s.find('=') != std::string::npos)
            return false;
        for (const std::string& k : conf.keys(s)) {
            const std::string v = conf.getString(s, k);
            if (!v.empty() && v.back() == '\r')
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    ORV_Conf conf;
    conf.object_lines(lines);

    ORV_Conf again;
    again.object_lines(conf.object_lines());
    if (!same(conf, again))
        std::abort();

    if (flat_form_can_carry(conf)) {
        ORV_Conf flat;
        flat.from_string(conf.to_string(), true);
        if (!same(conf, flat))
            std::abort();
    }

    for (const std::string& s : conf.sections()) {
        for (const std::string& k : conf.keys(s)) {
            (void)conf.getBool(s, k, false);
            (void)conf.getInt(s, k, 0);
            (void)conf.getUnsigned(s, k, 0u);
            (void)conf.getFloat(s, k, 0.0f);
            (void)conf.getStringVector(s, k);
            try {
                (void)conf.getFloatSet(s, k);
            } catch (const std::invalid_argument&) {
            }
        }
    }
    return 0;
}
