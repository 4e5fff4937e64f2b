#include "orv/orv_conf.h"

#include "orv/orv_fs.h"
#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"
#include "utils/parseline.h"
#include "utils/throw.h"

#include <stdexcept>

namespace {

// The characters of the "\s" class of the configuration's blank-line test.
bool is_blank(const std::string& line)
{
    for (const char c : line)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return false;
    return true;
}

// The getter's value, or the default when the getter throws.
template <class T, class Getter>
T or_default(const Getter& get, const T& def)
{
    try {
        return get();
    } catch (const std::exception&) {
        return def;
    }
}

std::string get_string_text(const std::string& section, const std::string& key)
{
    return "std::string ORV_Conf::getString(" + section + ", " + key + ")";
}

} // namespace

ORV_Conf::ORV_Conf() = default;

ORV_Conf::ORV_Conf(const std::string& file_name, const bool& absolute)
{
    if (!file_name.empty())
        read_from_file(file_name, absolute);
}

ORV_Conf::ORV_Conf(const ORV_Conf& other) : ORV_Object_Class(other), contents(other.contents), read_error(false) {}

ORV_Conf& ORV_Conf::operator=(const ORV_Conf& other)
{
    if (this != &other) {
        ORV_Object::operator=(other);
        contents = other.contents;
        read_error = other.read_error;
    }
    changed();
    return *this;
}

ORV_Conf::~ORV_Conf() = default;

void ORV_Conf::set_on_change(Change_Callback callback, void* user_data)
{
    on_change = callback;
    on_change_data = user_data;
}

void ORV_Conf::changed()
{
    if (on_change)
        on_change(on_change_data, this);
}

// ---------------------------------------------------------------------------------------
// Text and wire forms

std::vector<std::string> ORV_Conf::object_lines() const
{
    std::vector<std::string> lines;
    for (const auto& [section, entries] : contents) {
        lines.push_back("[" + section + "]");
        for (const auto& [key, value] : entries)
            lines.push_back(key + "=" + value);
        lines.emplace_back();
    }
    return lines;
}

void ORV_Conf::object_lines(const std::vector<std::string>& lines)
{
    clear();
    std::string section;
    for (const std::string& line : lines) {
        if (!line.empty() && line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        if (section.empty() || is_blank(line))
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        contents[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    changed();
}

void ORV_Conf::read_from_file(const std::string& file_name, const bool& absolute)
{
    clear();
    std::vector<std::string> lines;
    try {
        lines = ORV_FS(absolute).read_lines(file_name, false);
    } catch (...) {
        read_error = true;
        return;
    }
    read_error = false;
    set_path(file_name);
    try {
        object_lines(lines);
    } catch (...) {
        ORV_THROW(file_error, "ORV_Conf::read_from_file(" + file_name + ")");
    }
    changed();
}

std::string ORV_Conf::to_string() const
{
    std::string text;
    for (const auto& [section, entries] : contents) {
        for (const auto& [key, value] : entries) {
            if (!text.empty())
                text += '\n';
            text += section;
            text += '=';
            text += key;
            text += '=';
            text += value;
        }
    }
    return text;
}

void ORV_Conf::from_string(const std::string& text, const bool& clear_first)
{
    if (clear_first)
        clear();
    ParseLine lines(text, "\n", 0, true);
    for (std::string& line : lines.tokens()) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        const size_t first = line.find('=');
        if (first == std::string::npos)
            continue;
        const size_t second = line.find('=', first + 1);
        const std::string section = line.substr(0, first);
        if (second == std::string::npos)
            contents[section][line.substr(first + 1)] = std::string();
        else
            contents[section][line.substr(first + 1, second - first - 1)] = line.substr(second + 1);
    }
    changed();
}

void ORV_Conf::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, read_error);
    ::marshal(cdr, to_string());
}

void ORV_Conf::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    if (version < 23) {
        std::string dropped;
        ::demarshal(cdr, dropped);
    }
    ::demarshal(cdr, read_error);
    std::string flat;
    if (::demarshal(cdr, flat))
        from_string(flat, true);
}

// ---------------------------------------------------------------------------------------
// Getters

const std::string* ORV_Conf::find(const std::string& section, const std::string& key) const
{
    const auto s = contents.find(section);
    if (s == contents.end())
        return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

std::string ORV_Conf::getString(const std::string& section, const std::string& key) const
{
    const std::string* value = find(section, key);
    if (!value)
        ORV_THROW(std::invalid_argument, get_string_text(section, key));
    return *value;
}

std::string ORV_Conf::getString(const std::string& section, const std::string& key, const std::string& def) const
{
    const std::string* value = find(section, key);
    return value ? *value : def;
}

bool ORV_Conf::getBool(const std::string& section, const std::string& key) const
{
    const std::string value = Convert::lowercase(getString(section, key));
    if (value == "true")
        return true;
    if (value == "false")
        return false;
    ORV_THROW(std::invalid_argument, "bool ORV_Conf::getBool(" + section + ", " + key + ")");
}

bool ORV_Conf::getBool(const std::string& section, const std::string& key, const bool& def) const
{
    return or_default([&] { return getBool(section, key); }, def);
}

int ORV_Conf::getInt(const std::string& section, const std::string& key) const
{
    return Convert::str2int(getString(section, key));
}

int ORV_Conf::getInt(const std::string& section, const std::string& key, const int& def) const
{
    return or_default([&] { return getInt(section, key); }, def);
}

int32_t ORV_Conf::getLong(const std::string& section, const std::string& key) const
{
    return Convert::str2long(getString(section, key));
}

unsigned ORV_Conf::getUnsigned(const std::string& section, const std::string& key) const
{
    return Convert::str2unsigned(getString(section, key));
}

unsigned ORV_Conf::getUnsigned(const std::string& section, const std::string& key, const unsigned& def) const
{
    return or_default([&] { return getUnsigned(section, key); }, def);
}

float ORV_Conf::getFloat(const std::string& section, const std::string& key) const
{
    return Convert::str2float(getString(section, key));
}

float ORV_Conf::getFloat(const std::string& section, const std::string& key, const float& def) const
{
    return or_default([&] { return getFloat(section, key); }, def);
}

std::vector<std::string> ORV_Conf::getStringVector(const std::string& section, const std::string& key,
                                                   const std::string& separators) const
{
    try {
        const std::string* value = find(section, key);
        if (!value)
            return {};
        ParseLine tokens(*value, separators, 0, true);
        return std::move(tokens.tokens());
    } catch (const std::exception&) {
        ORV_THROW(std::invalid_argument,
                  "std::vector<std::string> ORV_Conf::getStringVector" + section + ", " + key + ")");
    }
}

std::vector<unsigned> ORV_Conf::getUnsignedVector(const std::string& section, const std::string& key,
                                                  const std::string& separators) const
{
    return ParseLine(getString(section, key), separators, 0, true).getUnsignedVector();
}

std::vector<float> ORV_Conf::getFloatVector(const std::string& section, const std::string& key,
                                            const std::string& separators) const
{
    const std::string* value = find(section, key);
    if (!value)
        return {};
    return ParseLine(*value, separators, 0, true).getFloatVector();
}

std::set<float> ORV_Conf::getFloatSet(const std::string& section, const std::string& key) const
{
    try {
        const std::vector<float> values = getFloatVector(section, key);
        return std::set<float>(values.begin(), values.end());
    } catch (const std::exception&) {
        ORV_THROW(std::invalid_argument, "std::set<float> ORV_Conf::getFloatSet" + section + ", " + key + ")");
    }
}

// ---------------------------------------------------------------------------------------
// Setters and queries

void ORV_Conf::set(const std::string& section, const std::string& key, const std::string& value)
{
    if (section.empty() || key.empty())
        ORV_THROW(std::invalid_argument, "std::string ORV_Conf::set(" + section + ", " + key + ", " + value + ")");
    contents[section][key] = value;
    changed();
}

void ORV_Conf::setBool(const std::string& section, const std::string& key, const bool& value)
{
    set(section, key, value ? "true" : "false");
}

void ORV_Conf::setUnsigned(const std::string& section, const std::string& key, const unsigned& value)
{
    set(section, key, Convert::unsigned2str(value, 0));
}

bool ORV_Conf::exists(const std::string& section, const std::string& key) const
{
    return find(section, key) != nullptr;
}

void ORV_Conf::clear()
{
    contents.clear();
    changed();
}

std::vector<std::string> ORV_Conf::sections() const
{
    std::vector<std::string> names;
    names.reserve(contents.size());
    for (const auto& entry : contents)
        names.push_back(entry.first);
    return names;
}

std::vector<std::string> ORV_Conf::keys(const std::string& section) const
{
    std::vector<std::string> names;
    const auto s = contents.find(section);
    if (s != contents.end())
        for (const auto& entry : s->second)
            names.push_back(entry.first);
    return names;
}

std::string ORV_Conf::key_name(const std::string& key)
{
    return key.substr(0, key.find("__"));
}

std::string ORV_Conf::key_unit(const std::string& key)
{
    const size_t at = key.find("__");
    return at == std::string::npos ? std::string() : key.substr(at + 2);
}

std::string ORV_Conf::join(const std::vector<unsigned>& values, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += separator;
        text += Convert::unsigned2str(values[i], 0);
    }
    return text;
}
