#include "workers/orv_zeb_cores.h"

#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_il.h"
#include "orv/orv_oru.h"
#include "orv/orv_zeb.h"
#include "platform/mx/mx_array.h"
#include "platform/seh.h"
#include "utils/convert.h"
#include "utils/throw.h"
#include "utils/timestamp.h"

#include <ace/Guard_T.h>
#include <ace/Process_Mutex.h>

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace keys = orv_keys::zeb_weigh_core;

namespace {

const char* const process_signature = "ORV_ZEB_Weigh_Core::process_oru()";
// The configuration key of the library's path (section "global").
const char* const library_path_key = "library_path";

// The entry points of the weighing library.
using Initialize_Function = bool (*)();
using Weigh_Function = bool (*)(int nargout, mxArray** out, mxArray* signals, mxArray* vehicles, mxArray* ils,
                                mxArray* conf);
using Terminate_Function = void (*)();

} // namespace

struct ORV_ZEB_Weigh_Core::Library {
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library()
    {
        if (initialised)
            terminate();
        if (handle != nullptr)
            dlclose(handle);
    }

    std::string path;
    void* handle = nullptr;
    Initialize_Function initialize = nullptr;
    Weigh_Function weigh = nullptr;
    Terminate_Function terminate = nullptr;
    bool initialised = false;
};

ORV_ZEB_Weigh_Core::ORV_ZEB_Weigh_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_ZEB_Weigh_Core::~ORV_ZEB_Weigh_Core() = default;

void ORV_ZEB_Weigh_Core::initialise()
{
    initialise_wanted = true;
    if (!library && !library_path.empty()) {
        std::string error;
        if (!load_library(error))
            ORV_THROW(std::runtime_error, "Cannot initialise zeb_weigh: " + error);
    }
    if (library && !library->initialised)
        initialise_library();
}

void ORV_ZEB_Weigh_Core::initialise_library()
{
    try {
        if (!library->initialize())
            ORV_THROW(std::runtime_error, std::string("Cannot initialise zeb_weigh: ") + mclGetLastErrorMessage());
        library->initialised = true;
        // One line at a time from every process that announces itself.
        ACE_Process_Mutex mutex("orvel_version_number_splash_line");
        const ACE_Guard<ACE_Process_Mutex> guard(mutex);
        std::cout << Timestamp::now().date_time_string("-", "; ", ":", true, ".")
                  << "; ZEB library 'zeb_weigh' ready" << std::endl;
    } catch (const seh_error& e) {
        ORV_THROW(std::runtime_error,
                  "Cannot initialise ZEB Library 'zeb_weigh': " + Convert::os_exception_text(seh_exception_code(e)));
    }
}

void ORV_ZEB_Weigh_Core::terminate()
{
    initialise_wanted = false;
    if (!library || !library->initialised)
        return;
    library->initialised = false;
    try {
        library->terminate();
    } catch (const seh_error& e) {
        ORV_THROW(std::runtime_error,
                  "Cannot initialise zeb_weigh: " + Convert::os_exception_text(seh_exception_code(e)));
    }
}

int ORV_ZEB_Weigh_Core::load_conf(const ORV_Conf& c)
{
    number_of_lanes = c.getUnsigned(keys::global, keys::number_of_lanes, 0u);
    default_xL = c.getFloat(keys::default_il, keys::xL_m, 0.0f);
    default_xR = c.getFloat(keys::default_il, keys::xR_m, 0.0f);
    conf = c;
    library_path = c.getString(keys::global, library_path_key, "");
    return 0;
}

bool ORV_ZEB_Weigh_Core::load_library(std::string& error)
{
    library.reset();
    const std::string& path = library_path;
    if (path.empty() || path.front() != '/') {
        error = "Weighing library path '" + path + "' is not absolute, not loaded";
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "Weighing library '" + path + "' does not exist";
        return false;
    }
    auto loaded = std::make_unique<Library>();
    loaded->path = path;
    // A path with a '/' is opened as it is, never looked for along the library path.
    loaded->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded->handle == nullptr) {
        const char* reason = dlerror();
        error = "Cannot load weighing library '" + path + "': " + (reason != nullptr ? reason : "unknown error");
        return false;
    }
    const auto entry = [&](const char* name) -> void* {
        void* address = dlsym(loaded->handle, name);
        if (address == nullptr && error.empty())
            error = "Weighing library '" + path + "' has no entry point '" + name + "'";
        return address;
    };
    error.clear();
    loaded->initialize = reinterpret_cast<Initialize_Function>(entry("zeb_weighInitialize"));
    loaded->weigh = reinterpret_cast<Weigh_Function>(entry("mlfZeb_weigh"));
    loaded->terminate = reinterpret_cast<Terminate_Function>(entry("zeb_weighTerminate"));
    if (!error.empty())
        return false;
    library = std::move(loaded);
    return true;
}

bool ORV_ZEB_Weigh_Core::library_ready()
{
    if (library_path.empty()) {
        log(orv_log::error, process_signature, missing_value(keys::global, library_path_key), true);
        return false;
    }
    if (library && library->path != library_path)
        library.reset();
    if (!library) {
        std::string error;
        if (!load_library(error)) {
            log(orv_log::error, process_signature, error, true);
            return false;
        }
    }
    if (initialise_wanted && !library->initialised)
        initialise_library();
    return true;
}

ORV_Conf ORV_ZEB_Weigh_Core::library_conf(const uint32_t& sampling_rate) const
{
    ORV_Conf copy;
    for (const std::string& section : conf.sections())
        for (const std::string& key : conf.keys(section))
            if (section != keys::global || key != library_path_key)
                copy.set(section, key, conf.getString(section, key));
    copy.setUnsigned("acquisition", "sampling_rate__Hz", sampling_rate);
    return copy;
}

ORV_IL ORV_ZEB_Weigh_Core::lane_il(const unsigned& lane) const
{
    const auto own = lane_ils.find(lane);
    if (own != lane_ils.end())
        return *own->second;
    if (default_il)
        return *default_il;
    // The default shape between the configured ends, with the default line's settings.
    const ORV_IL defaults;
    return ORV_IL(default_xL, std::set<float>(), defaults.peak(), std::set<float>(),
                  default_xL + (default_xR - default_xL), 0.01f, defaults.peak_width, defaults.options,
                  defaults.interp_method, defaults.left_derivative, defaults.right_derivative);
}

ORV_Core_Base::Entry ORV_ZEB_Weigh_Core::entry()
{
    return {.class_name = "ORV_ZEB_Weigh_Core",
            .passes = {{own_conf_kind([this](const ORV_Conf& c) { load_conf(c); }),
                        {ORV_IL::static_class_name(), "", [this](ORV_Object& object) { take_il(object); }}}},
            .needs = Needs::event,
            .requirements = {{[this] { return number_of_lanes != 0; },
                              missing_value(keys::global, keys::number_of_lanes)},
                             {[this] { return default_xR - default_xL > 0; },
                              "Default influence line lenght is not positive"}}};
}

void ORV_ZEB_Weigh_Core::take_il(const ORV_Object& object)
{
    const auto* il = dynamic_cast<const ORV_IL*>(&object);
    if (il == nullptr)
        return;
    const std::string base = base_name();
    const std::string il_class = ORV_IL::static_class_name();
    const std::string name = object_file_name(&object);
    if (name == base + "." + il_class)
        default_il = std::make_unique<ORV_IL>(*il);
    std::vector<std::string> groups;
    if (Convert::regex_groups(name, std::string("(").append(Convert::regex_quote(base)).append(")_(\\d+)\\.").append(il_class), groups) &&
        groups.size() >= 2)
        lane_ils[Convert::str2unsigned(groups[1]) - 1u] = std::make_unique<ORV_IL>(*il);
}

int ORV_ZEB_Weigh_Core::work(ORV_Object* data)
{
    ORV_Event* const event = static_cast<ORV_Event*>(data);
    if (!library_ready())
        return 0;

    std::vector<ORV_IL> ils;
    ils.reserve(number_of_lanes);
    for (unsigned lane = 0; lane < number_of_lanes; ++lane)
        ils.push_back(lane_il(lane));

    const zeb::Array il_array(zeb::orv_ils2mxarray(ils));
    const zeb::Array conf_array(zeb::orv_conf2mxarray(library_conf(event->acq_data.sampling_rate())));
    const zeb::Array signals(zeb::orv_acq_data2mxarray(event->acq_data, number_of_lanes, false));
    const zeb::Array vehicles(zeb::orv_vehicles2mxarray(event->vehicles));
    if (!il_array || !conf_array || !signals || !vehicles) {
        log(orv_log::error, process_signature, "Cannot create the arrays for the weighing library", true);
        return 0;
    }

    mxArray* out = nullptr;
    try {
        library->weigh(1, &out, signals.get(), vehicles.get(), il_array.get(), conf_array.get());
    } catch (const seh_error& e) {
        mxDestroyArray(out);
        ORV_THROW(std::runtime_error,
                  "Cannot initialise zeb_weigh: " + Convert::os_exception_text(seh_exception_code(e)));
    }
    const zeb::Array result(out);
    event->weighed_vehicles = zeb::mxarray2orv_vehicles(result.get());
    return 0;
}
