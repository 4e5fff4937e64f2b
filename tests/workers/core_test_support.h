// The shared kit of the core tests.
//
// Units of work:
//   Unit unit(std::move(block));                 data object under "data"
//   unit.conf("tsplit.conf", {{"global", "min_idle_time__s", "0.5"}});
//   core->process(unit.get());
//   unit.all<ORV_Event>("data")                  the objects under a tag, each checked
//                                               to be of that class
// Configurations: conf_of(path, entries) and global_conf(path, key/value pairs).
// Log entries: Logged {level, prefix, message}, logged(oru) lists them;
//   EXPECT_TRUE(has_log(oru, {{8, prefix("tsplit", "main", "X::f()"), "text"}}, flag))
//   compares the whole log and the unit's error flag (raised by an entry logged with
//   its flag set).
// Synthetic block streams with passages at known samples: block_stream.h.
#pragma once

#include "orv/orv_conf.h"
#include "orv/orv_oru.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

struct Conf_Entry {
    std::string section;
    std::string key;
    std::string value;
};

// A configuration read from the file `path` (its name is what a core looks for).
inline std::unique_ptr<ORV_Conf> conf_of(const std::string& path, const std::vector<Conf_Entry>& entries)
{
    auto conf = std::make_unique<ORV_Conf>();
    for (const auto& e : entries)
        conf->set(e.section, e.key, e.value);
    conf->set_path(path);
    return conf;
}

// A configuration read from "file_name", holding the [global] key/value pairs.
inline std::unique_ptr<ORV_Conf> global_conf(const std::string& file_name,
                                             std::initializer_list<std::pair<std::string, std::string>> values)
{
    std::vector<Conf_Entry> entries;
    for (const auto& [key, value] : values)
        entries.push_back({"global", key, value});
    return conf_of(file_name, entries);
}

// A unit of work being built and then inspected.
class Unit {
public:
    Unit() : oru_(std::make_unique<ORV_ORU>()) {}
    explicit Unit(std::unique_ptr<ORV_Object> data) : oru_(std::make_unique<ORV_ORU>())
    {
        oru_->put(oru_tag::data, std::move(data));
    }

    Unit& conf(const std::string& path, const std::vector<Conf_Entry>& entries)
    {
        return add(oru_tag::conf, conf_of(path, entries));
    }
    Unit& add(const std::string& tag, std::unique_ptr<ORV_Object> object)
    {
        oru_->put(tag, std::move(object));
        return *this;
    }

    ORV_ORU* get() { return oru_.get(); }
    ORV_ORU& operator*() { return *oru_; }
    ORV_ORU* operator->() { return oru_.get(); }

    // Number of objects under the tag (0 for a missing tag, which is not created).
    size_t count(const std::string& tag) const
    {
        const auto it = oru_->objects.find(tag);
        return it == oru_->objects.end() ? 0 : it->second.size();
    }

    // The objects under the tag as T; a failed expectation for one of another class.
    template <class T>
    std::vector<T*> all(const std::string& tag) const
    {
        std::vector<T*> found;
        const auto it = oru_->objects.find(tag);
        if (it == oru_->objects.end())
            return found;
        for (ORV_Object* object : it->second) {
            T* t = dynamic_cast<T*>(object);
            EXPECT_NE(t, nullptr) << "under \"" << tag << "\": " << object->class_name();
            if (t)
                found.push_back(t);
        }
        return found;
    }

private:
    std::unique_ptr<ORV_ORU> oru_;
};

// Log entries as (level, prefix, message) without the pair nesting.
struct Logged {
    unsigned level;
    std::string prefix;
    std::string message;
    bool operator==(const Logged&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Logged& e)
{
    return out << "(" << e.level << ", \"" << e.prefix << "\", \"" << e.message << "\")";
}

inline std::vector<Logged> logged(const ORV_ORU& oru)
{
    std::vector<Logged> entries;
    for (const auto& [level, text] : oru.log_list)
        entries.push_back({level, text.first, text.second});
    return entries;
}

// The prefix a core builds: module; chain; signature.
inline std::string prefix(const std::string& module, const std::string& chain, const std::string& signature)
{
    return module + "; " + chain + "; " + signature;
}

// The unit's whole log equals `entries` and its error flag is `flag`.
inline testing::AssertionResult has_log(const ORV_ORU& oru, const std::vector<Logged>& entries, const bool flag)
{
    const std::vector<Logged> actual = logged(oru);
    if (actual == entries && oru.error_flag == flag)
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    failure << "log:";
    for (const auto& e : actual)
        failure << "\n  " << e;
    failure << "\nflag " << oru.error_flag << "; expected:";
    for (const auto& e : entries)
        failure << "\n  " << e;
    failure << "\nflag " << flag;
    return failure;
}
