// Weighing through an externally compiled weighing library. Type name "zeb_weigh".
//
// The core does no weighing of its own: per event it hands the library four arrays (the
// signals with one axle column per lane, the detected vehicles, one influence line per
// lane and its configuration with the block's sampling rate added), calls the library's
// weighing function once and makes the vehicles it returns the event's weighed vehicles.
// The array layouts are those of the bridge (orv/orv_zeb.h).
//
// Configuration (file base_name() + ".conf"; each one replaces the last):
//   [global] number_of_lanes   lanes, 1 or more
//   [global] library_path      absolute path of the weighing library (never searched
//                              for); not passed on to the library
//   [default_il] xL__m, xR__m  ends of the generated default influence line
// Influence lines from "conf": base_name() + ".il" is the default line, base_name() +
// "_" + N + ".il" the line of lane N (from 1); a lane without its own line gets the
// default line, or one generated between xL__m and xR__m with a step of 0.01 m.
//
// The library is loaded when it is first needed, and its entry points are looked up by
// name: zeb_weighInitialize, mlfZeb_weigh, zeb_weighTerminate. A path that is missing,
// not absolute or not a loadable library with those entry points is refused with a log
// entry (128, flag set) and the event is left as it is. A later configuration naming
// another library makes the core let the old one go (terminated when it was initialised)
// and load the new one on next use.
//
// initialise() initialises the library and announces it on standard output; when the
// core has not been configured yet it does so as soon as the library is loaded.
// terminate() terminates it. Both throw std::runtime_error on failure.
#pragma once

#include "workers/orv_core_base.h"

#include "orv/orv_conf.h"
#include "orv/orv_il.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ORV_ZEB_Weigh_Core : public ORV_Core_Base {
public:
    ORV_ZEB_Weigh_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_ZEB_Weigh_Core() override;

    void initialise() override;
    void terminate() override;
    Entry entry() override;
    int work(ORV_Object* data) override;

    // Takes the settings and a copy of the configuration; always 0.
    int load_conf(const ORV_Conf& c);

private:
    struct Library;

    // The library of library_path, loaded (and initialised when that was asked for);
    // false, logged, when it cannot be had.
    bool library_ready();
    // Loads library_path into library; the reason in `error` when it cannot.
    bool load_library(std::string& error);
    void initialise_library();
    // The configuration handed to the library.
    ORV_Conf library_conf(const uint32_t& sampling_rate) const;
    // The influence line handed to the library for a lane.
    ORV_IL lane_il(const unsigned& lane) const;
    // Keeps an influence line from "conf": base + ".il" as the default line,
    // base + "_" + lane + ".il" (lanes counted from 1) as a lane's line.
    void take_il(const ORV_Object& object);

    std::unique_ptr<ORV_IL> default_il;
    std::map<uint32_t, std::unique_ptr<ORV_IL>> lane_ils;
    uint32_t number_of_lanes = 0;
    float default_xL = 0;
    float default_xR = 0;
    ORV_Conf conf;
    std::string library_path;

    std::unique_ptr<Library> library;
    bool initialise_wanted = false;
};
