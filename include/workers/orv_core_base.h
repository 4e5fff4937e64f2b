// Base of every processing core.
//
// A core is made by orv_core::factory from a type name, a module name and a chain name,
// and is then handed units of work one at a time through process(). It finds what it
// needs in the unit (the object to work on under "data", its configuration under
// "conf") and leaves everything it produces there: objects changed or added, and log
// entries whose prefix is "module; chain; signature", the signature naming a class and an
// operation ("ORV_X_Core::process_event()"). Signatures are identifiers of the system that
// log readers select entries by, not the names of today's members: several differ from
// the member that logs (tsplit's process_block logs as process_acqdata, hxweigh's
// objective as funcs, m1weigh's load_conf in part as load_strip_conf). Each core keeps
// its signatures as named constants in one place (the weighing cores in weigh_log);
// a renamed member keeps its signature.
//
// Every core enters the same way: it describes its entry once (entry()) and the base
// runs that description on each unit before it hands the data to the core's work():
//   1. a flush message under "data" ends the call at once (result 0), unless the core
//      takes the flush as its data;
//   2. the passes over "conf" run in order: every object under "conf" is tested against
//      the kinds of a pass and loaded by each kind it matches;
//   3. without the data the core needs (any object, an event, or none at all) the call
//      ends (result 0);
//   4. each requirement that does not hold logs its message (128, flag set by default)
//      with the signature class + "::process_oru()" and ends the call (result 0); a core
//      may ask for its requirements before the data;
//   5. work() gets the data object.
// A text thrown by a numerical kernel (const char*) ends the call there: it is logged
// (16, flag clear) with the signature class + "::process_event()" and the result is 0.
// Other exceptions pass through.
//
// A description, for a core that needs its configuration and the vehicle classes:
//
//   Entry entry() override
//   {
//       return {.class_name = "ORV_X_Core",
//               .passes = {conf_and_classes_pass([this](const ORV_Conf& c) { load_conf(c); },
//                                                [this](const ORV_Conf& c) { load_vehicle_classes(c); })},
//               .needs = Needs::event,
//               .requirements = {conf_required([this] { return conf != nullptr; }),
//                                classes_required([this] { return vehicle_classes != nullptr; })}};
//   }
//
// A core that takes its own configuration alone and needs it starts from
// own_conf_entry(class name, loader, loaded test).
//
// A loader that throws ends the scan with its exception, unless the description names a
// scan failure message. Loaders run in a frame that discards the kept configuration
// first and keeps a copy at the end, with required values read through a Conf_Reader:
//
//   return load_conf_frame(conf, c, "X::load_conf()", [&](Conf_Reader& r) {
//       max_speed = r.get_float("global", "max_speed__m/s");   // refuses when missing
//       if (max_speed < 0) r.refuse("...");                     // refuses with a text
//   });
//
// The vehicle classes load into a table held by value with a configuration copy as
// its marker (load_vehicle_classes_marked), or into an owned table
// (load_vehicle_classes_owned).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ORV_ACQ_Data;
class ORV_Conf;
class ORV_Event;
class ORV_Object;
class ORV_ORU;
class ORV_Vehicle_Classes;

// ACE log priorities of the entries the cores write into a unit of work.
namespace orv_log {
inline constexpr unsigned info = 8;
inline constexpr unsigned notice = 16;
inline constexpr unsigned warning = 32;
inline constexpr unsigned error = 128;
} // namespace orv_log

class ORV_Core_Base {
public:
    ORV_Core_Base(const std::string& module_name, const std::string& chain_name);
    ORV_Core_Base(const ORV_Core_Base&) = delete;
    ORV_Core_Base& operator=(const ORV_Core_Base&) = delete;
    virtual ~ORV_Core_Base();

    // For cores that hold outside resources; the base does nothing.
    virtual void initialise();
    virtual void terminate();
    // Stores the unit (not owned; it stays stored after the call) and runs the core's
    // entry on it (see above); the result of work(), or 0 where the entry ends the call.
    int process(ORV_ORU* oru);
    ORV_ORU* oru() const { return oru_; }

    // Rebuilds the prefix as module + "; " + chain + "; " + signature and returns its
    // text, valid until the next call on this core.
    const char* log_prefix(const std::string& signature);

    // The last component (after the last '/', else the last '\') of the object's path,
    // or of its filename() when the path is empty.
    static std::string object_file_name(const ORV_Object* object);
    // The module name cut before its last ':' ("offset:2" gives "offset").
    std::string base_name() const;

protected:
    // One kind of object a core takes from "conf": the class name and file name it
    // must have (compared exactly; a file name of "" takes every object of the class)
    // and the loader it goes to.
    struct Conf_Kind {
        std::string class_name;
        std::string file_name;
        std::function<void(ORV_Object&)> load;
    };

    // What a core's entry needs of the unit before work() runs.
    enum class Needs {
        data,    // any object under "data"
        event,   // an event under "data" (work() gets the event)
        nothing, // work() runs with or without data (null without)
    };
    // A condition the core must meet before work() runs. When held() is false the
    // message (refusal() when given, else message) is logged at 128 with the entry's
    // signature and flag, and the call ends with 0.
    struct Requirement {
        std::function<bool()> held = {};
        std::string message = {};
        bool flag = true;
        std::function<std::string()> refusal = {};
    };
    // The entry of a core, described once: the base asks for it at the first unit and
    // keeps it.
    struct Entry {
        // Class name of the core: its entry's messages carry class_name + "::process_oru()".
        std::string class_name = {};
        // Passes over the objects under "conf", in order (see scan_confs).
        std::vector<std::vector<Conf_Kind>> passes = {};
        Needs needs = Needs::data;
        std::vector<Requirement> requirements = {};
        // The requirements are checked before the data is asked for.
        bool requirements_first = false;
        // A flush message goes to work() as data instead of ending the call.
        bool flush_is_data = false;
        // A unit already marked as failed ends the call without a word once the
        // configuration is taken.
        bool skips_failed_unit = false;
        // When not empty, an exception from a loader ends the call with this message
        // (128, flag set).
        std::string scan_failure = {};
        // Runs after the passes, whatever the data.
        std::function<void()> after_scan = {};
    };
    virtual Entry entry() = 0;
    // The core's processing of the data its entry let through; the result of process().
    virtual int work(ORV_Object* data) = 0;
    // The entry of a core that takes its own configuration alone and needs it loaded.
    Entry own_conf_entry(const std::string& class_name, const std::function<void(ORV_Conf&)>& load,
                         std::function<bool()> loaded) const;
    // One pass taking the core's own configuration and the vehicle classes.
    std::vector<Conf_Kind> conf_and_classes_pass(const std::function<void(ORV_Conf&)>& load,
                                                 const std::function<void(ORV_Conf&)>& load_classes) const;
    // "Conf not loaded": the requirement of a loaded configuration.
    static Requirement conf_required(std::function<bool()> loaded);
    // "Vehicle classes not loaded": the requirement of loaded vehicle classes.
    static Requirement classes_required(std::function<bool()> loaded);

    // The core's configuration: class "conf", file base_name() + ".conf".
    Conf_Kind own_conf_kind(const std::function<void(ORV_Conf&)>& load) const;
    // The vehicle classes: class "conf", file "vehicle_classes.conf".
    static Conf_Kind vehicle_classes_kind(const std::function<void(ORV_Conf&)>& load);

    // A required value that is missing or does not convert, or a value out of range:
    // the reader has logged the refusal (128, flag set) and load_conf_frame returns -1.
    struct Conf_Refused {};
    // Reads the values of one configuration for a loader whose messages carry
    // `signature`. The getters without a default log missing_value(section, key) and
    // throw Conf_Refused when the value is missing or does not convert.
    class Conf_Reader {
    public:
        Conf_Reader(ORV_Core_Base& core, const ORV_Conf& conf, const std::string& signature)
            : conf(conf), core_(core), signature_(signature)
        {
        }
        float get_float(const std::string& section, const std::string& key) const;
        unsigned get_unsigned(const std::string& section, const std::string& key) const;
        std::vector<unsigned> get_unsigned_vector(const std::string& section, const std::string& key) const;
        // Logs the message (128, flag set) and throws Conf_Refused.
        [[noreturn]] void refuse(const std::string& message) const;
        // Logs an entry that does not refuse the configuration.
        void note(const unsigned& level, const std::string& message, const bool& flag) const;

        const ORV_Conf& conf;

    private:
        template <class F>
        auto required(const std::string& section, const std::string& key, F get) const -> decltype(get());
        ORV_Core_Base& core_;
        std::string signature_;
    };
    // The frame of a configuration loader: discards `kept` (the core counts as not
    // configured from here on), runs read, and keeps a copy of conf in `kept`; 0. A
    // Conf_Refused from read ends the frame with -1 and `kept` null.
    int load_conf_frame(std::unique_ptr<ORV_Conf>& kept, const ORV_Conf& conf, const std::string& signature,
                        const std::function<void(Conf_Reader&)>& read);

    // Vehicle classes held by value, with a copy of their configuration as the marker
    // that they are loaded: the marker is discarded, classes.conf runs; when it throws,
    // "Missing or invalid value in conf" is logged (128, flag set) with signature and
    // the result is -1 (classes keep what the failed call left); else the marker
    // becomes a copy of conf and the result is 0.
    int load_vehicle_classes_marked(const ORV_Conf& conf, ORV_Vehicle_Classes& classes,
                                    std::unique_ptr<ORV_Conf>& marker, const std::string& signature);
    // Vehicle classes owned through a pointer: the old table is dropped, a new one is
    // filled from conf and kept (0); when that throws, nothing is kept and nothing is
    // logged (-1).
    static int load_vehicle_classes_owned(const ORV_Conf& conf, std::unique_ptr<ORV_Vehicle_Classes>& classes);

    // The unit's data object is the flush message.
    bool flush_requested();
    // One pass over the objects under "conf", in their stored order: each object is
    // tested against the kinds in the given order, and every kind it matches loads it
    // at once (so of several matching objects the last stays in force). The unit gets
    // a "conf" tag.
    void scan_confs(const std::vector<Conf_Kind>& kinds);
    // The unit's data object when it is an event; null otherwise (also without one).
    ORV_Event* event_data();
    // A vehicle detector's fresh start on the event: a copy of conf under base_name(), no
    // axle channels (digital channels "axle" + digits), no named blocks base_name() and
    // `stale_block`, both vehicle lists empty.
    void restart_detection(ORV_Event& event, const ORV_Conf& conf, const std::string& stale_block) const;
    // The acquisition block a core works on: the object itself when it is of class
    // "acqdata", the event's block when it is of class "event", else null.
    static ORV_ACQ_Data* acq_data_of(ORV_Object* data);
    // Appends a log entry to the unit with the prefix built from signature.
    void log(const unsigned& level, const std::string& signature, const std::string& message, const bool& flag);
    // "Missing or invalid value '" + section + ":" + key + "' in conf": the message of a
    // required configuration value that is missing or does not convert.
    static std::string missing_value(const std::string& section, const std::string& key);
    // The channel numbers, each plus addend, ascending, joined by ", " (indexes counted
    // from 0 shown from 1 with addend 1).
    static std::string join_channel_numbers(const std::set<uint32_t>& channels, const uint32_t& addend);
private:
    // Steps 1 to 5 of the entry on the stored unit.
    int run_entry(const Entry& entry);
    bool requirements_held(const Entry& entry);

    std::string module_name_;
    std::string chain_name_;
    std::string log_prefix_;
    ORV_ORU* oru_ = nullptr;
    std::unique_ptr<Entry> entry_;
};
