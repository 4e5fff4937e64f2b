// Base of every processing core.
//
// A core is made by orv_core::factory from a type name, a module name and a chain name,
// and is then handed units of work one at a time through process(). It finds what it
// needs in the unit (the object to work on under "data", its configuration under
// "conf") and leaves everything it produces there: objects changed or added, and log
// entries whose prefix is "module; chain; signature of the logging member".
//
// The entry of nearly every core runs the same steps, which the protected helpers
// below provide:
//   1. a flush message under "data" ends the call at once (result 0);
//   2. every "conf" object named base_name() + ".conf" is loaded, in order;
//   3. without a data object the call ends (result 0);
//   4. without a loaded configuration "Conf not loaded" is logged (128, flag set);
//   5. the data object is processed according to its class.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class ORV_ACQ_Data;
class ORV_Conf;
class ORV_Object;
class ORV_ORU;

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
    // Works on the unit of work stored by process(); 0 or -1.
    virtual int process_oru() = 0;

    // Stores the unit (not owned; it stays stored after the call) and runs process_oru.
    // Exceptions pass through.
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
    // Step 1: the unit's data object is the flush message.
    bool flush_requested();
    // Step 2: calls load with every object under "conf" whose class is "conf" and whose
    // file name is base_name() + ".conf", in their order. The unit gets a "conf" tag.
    void load_confs(const std::function<void(ORV_Conf&)>& load);
    // Steps 1 to 4 together: the data object to process, or null when the call ends
    // there (flush, no data, or no configuration, which is logged with the signature
    // of process_oru). configured tells whether a configuration is loaded.
    ORV_Object* configured_data(const std::function<void(ORV_Conf&)>& load, const std::function<bool()>& configured,
                                const std::string& signature);
    // Steps 1, 2, 4 and then 3: as configured_data, but the configuration is asked for
    // before the data, so a unit without data also gets "Conf not loaded" while the core
    // has none.
    ORV_Object* configured_data_conf_first(const std::function<void(ORV_Conf&)>& load,
                                           const std::function<bool()>& configured, const std::string& signature);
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
    // The entry of a core whose processing is not built yet: logs "Core not built"
    // (128, flag set) and returns -1.
    int not_built(const std::string& signature);

private:
    std::string module_name_;
    std::string chain_name_;
    std::string log_prefix_;
    ORV_ORU* oru_ = nullptr;
};
