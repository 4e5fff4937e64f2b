// Reader of the reference files written by the make_reference.py scripts under
// tests/fixtures (tests/fixtures/numerics unless another folder is named).
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace reference {

struct Record {
    std::string kind;
    std::map<std::string, std::string> params;
    std::map<std::string, std::vector<double>> arrays;

    double param(const std::string& key) const { return std::stod(params.at(key)); }
    const std::vector<double>& array(const std::string& key) const { return arrays.at(key); }
    std::vector<float> floats(const std::string& key) const
    {
        const auto& a = array(key);
        return std::vector<float>(a.begin(), a.end());
    }
    std::string label() const
    {
        std::string s = kind;
        for (const auto& [k, v] : params)
            s += " " + k + "=" + v;
        return s;
    }
};

inline std::vector<Record> load(const std::string& file_name, const std::string& folder = "numerics")
{
    std::ifstream in(std::string(ORV_FIXTURES_DIR) + "/" + folder + "/" + file_name);
    if (!in)
        throw std::runtime_error("cannot open reference file " + file_name);
    std::vector<Record> records;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string head;
        fields >> head;
        if (head[0] == '@') {
            records.push_back({head.substr(1), {}, {}});
            std::string kv;
            while (fields >> kv) {
                const auto eq = kv.find('=');
                records.back().params[kv.substr(0, eq)] = kv.substr(eq + 1);
            }
        } else {
            if (records.empty())
                throw std::runtime_error("array before the first record in " + file_name);
            auto& values = records.back().arrays[head];
            double v;
            while (fields >> v)
                values.push_back(v);
        }
    }
    return records;
}

inline std::vector<Record> of_kind(const std::vector<Record>& all, const std::string& kind)
{
    std::vector<Record> out;
    for (const auto& r : all)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

} // namespace reference
