// Configuration: named sections of text values under text keys.
//
// Names, keys and values are kept byte for byte; a value gets a type only when a getter
// converts it. The text file form is INI-like:
//
//     [section]
//     key=value
//
// A key name may carry a unit after a double underscore ("sampling_rate__Hz").
// Getters without a default throw std::invalid_argument for a missing or malformed value;
// getters with a default return the default on any failure.
#pragma once

#include "orv/orv_conf_keys.h"
#include "orv/orv_object_class.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class ORV_Conf : public ORV_Object_Class<ORV_Conf> {
public:
    using SectionContentsMap = std::map<std::string, std::string>;
    using ContentsMap = std::map<std::string, SectionContentsMap>;
    // Called after every change with the user data given to set_on_change.
    using Change_Callback = void (*)(void* user_data, ORV_Conf* conf);

    ORV_Conf();
    // Reads the file when the name is not empty (see read_from_file).
    ORV_Conf(const std::string& file_name, const bool& absolute);
    // Copies the contents; the copy has no callback and read_failed() false.
    ORV_Conf(const ORV_Conf& other);
    // Assigns the contents and the read flag, keeps this object's callback, then calls it.
    ORV_Conf& operator=(const ORV_Conf& other);
    ~ORV_Conf() override;

    // The store's file kind of configurations.
    static std::string static_class_name() { return std::string(orv_keys::fs::conf); }
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // The file text as lines: "[section]", "key=value" lines, an empty line per section.
    std::vector<std::string> object_lines() const override;
    // Replaces the contents by the parsed lines.
    void object_lines(const std::vector<std::string>& lines) override;

    void set_on_change(Change_Callback callback, void* user_data);

    // Empties the configuration and reads the file through the file store. A file that
    // cannot be read leaves it empty with read_failed() true and throws nothing; a
    // failure while parsing the lines throws file_error.
    void read_from_file(const std::string& file_name, const bool& absolute);
    bool read_failed() const { return read_error; }

    // Flat form, one "section=key=value" line per value, joined by "\n".
    std::string to_string() const;
    void from_string(const std::string& text, const bool& clear_first);

    std::string getString(const std::string& section, const std::string& key) const;
    std::string getString(const std::string& section, const std::string& key, const std::string& def) const;
    bool getBool(const std::string& section, const std::string& key) const;
    bool getBool(const std::string& section, const std::string& key, const bool& def) const;
    int getInt(const std::string& section, const std::string& key) const;
    int getInt(const std::string& section, const std::string& key, const int& def) const;
    int32_t getLong(const std::string& section, const std::string& key) const;
    unsigned getUnsigned(const std::string& section, const std::string& key) const;
    unsigned getUnsigned(const std::string& section, const std::string& key, const unsigned& def) const;
    float getFloat(const std::string& section, const std::string& key) const;
    float getFloat(const std::string& section, const std::string& key, const float& def) const;
    // Tokens of the value cut at any of the separator characters, runs counting as one.
    std::vector<std::string> getStringVector(const std::string& section, const std::string& key,
                                             const std::string& separators = ", ") const;
    std::vector<unsigned> getUnsignedVector(const std::string& section, const std::string& key,
                                            const std::string& separators = ", ") const;
    std::vector<float> getFloatVector(const std::string& section, const std::string& key,
                                      const std::string& separators = ", ") const;
    std::set<float> getFloatSet(const std::string& section, const std::string& key) const;

    // Throws std::invalid_argument for an empty section or key.
    void set(const std::string& section, const std::string& key, const std::string& value);
    void setBool(const std::string& section, const std::string& key, const bool& value);
    void setUnsigned(const std::string& section, const std::string& key, const unsigned& value);

    bool exists(const std::string& section, const std::string& key) const;
    void clear();
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;

    // "sampling_rate__Hz" gives "sampling_rate" and "Hz"; split at the first "__".
    static std::string key_name(const std::string& key);
    static std::string key_unit(const std::string& key);
    // Decimal texts of the values with the separator between them.
    static std::string join(const std::vector<unsigned>& values, const std::string& separator);

private:
    void changed();
    const std::string* find(const std::string& section, const std::string& key) const;

    Change_Callback on_change = nullptr;
    void* on_change_data = nullptr;
    ContentsMap contents;
    bool read_error = true;
};
