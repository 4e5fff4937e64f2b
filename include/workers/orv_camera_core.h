// Photographs of events and vehicles from up to four network cameras. Type name "camera".
//
// Configuration: file base_name() + ".conf", sections [global] and [camera1] ...
// [camera4]. Each configuration replaces the whole set of tables, so a camera disabled
// or a lane dropped in a later one no longer takes part; a configuration that cannot be
// read ("Problems loading conf") leaves the tables as they were.
//
// Two modes, chosen per event:
//   event mode      (the event's detected vehicles are empty) every camera photographs
//                   the time span of the event's block, one image per camera event
//                   between the event at the span's start and the one at its end,
//                   thinned to a least spacing; one photographs object for the event;
//   vehicle mode    each camera that watches a vehicle's lane photographs the vehicle
//                   when it passes the camera's focus, with neighbouring events on
//                   each side; one photographs object per vehicle, the closest event's
//                   photograph current.
// The photographs go under "save" and the event is taken out of "data". Messages about
// single cameras, events and images go to the process-wide ACE logger; the entry's
// messages go into the unit of work. An address may carry credentials
// ("user:password@host"); they never appear in a message.
//
// Vehicle mode waits, in steps of one second, until a photo time is three whole seconds
// old; the clock and the sleep are replaceable so that tests need not wait.
#pragma once

#include "workers/orv_core_base.h"

#include "utils/timestamp.h"

#include <ace/Log_Priority.h>
#include <ace/Time_Value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

class Camera_MX_Event;
class ORV_Vehicle;
class ORV_Vehicle_Photos;

class ORV_Camera_Core : public ORV_Core_Base {
public:
    using Clock = std::function<Timestamp()>;
    using Sleeper = std::function<void(const ACE_Time_Value&)>;

    ORV_Camera_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_Camera_Core() override;

    // Loads every configuration of the core found under "conf", then runs the mode the
    // event asks for; always 0.
    Entry entry() override;
    int work(ORV_Object* data) override;
    // Replaces the tables by those of conf; throws what the getters throw (a missing
    // ip_address of an enabled camera, an unreadable shooting_lanes), and then changes
    // nothing.
    void load_conf(const ORV_Conf* conf);
    void process_event();
    void process_event_vehicles();

    // The local wall-clock time (Timestamp::now unless replaced).
    void set_clock(Clock clock);
    // Sleeps for the time given (a real sleep unless replaced).
    void set_sleeper(Sleeper sleeper);

private:
    using Lane_Camera = std::pair<uint32_t, uint32_t>; // (lane, camera), both from 1

    struct Tables {
        uint32_t max_wait_time__s = 10;
        std::map<uint32_t, std::set<uint32_t>> lane_cameras;
        std::map<uint32_t, std::string> ip_addresses;
        std::map<uint32_t, uint32_t> story_size;
        std::map<uint32_t, uint32_t> requested_eventlist_size;
        std::map<Lane_Camera, int32_t> cam_focus_to_ad__m;
        std::map<Lane_Camera, int32_t> fixed_offset__ms;
        std::map<uint32_t, uint32_t> max_time_difference__ms;
        std::map<uint32_t, float> time_between_event_photos__s;
        std::map<uint32_t, float> event_prepend__s;
        std::map<uint32_t, float> event_append__s;
        std::map<Lane_Camera, int32_t> vehicle_class_above;
    };

    // The photographs of one vehicle by one camera, appended to photos.
    void photograph_vehicle(const ORV_Vehicle& vehicle, const uint32_t& lane, const uint32_t& camera,
                            ORV_Vehicle_Photos& photos);
    // The image of the event, when it can be had and looks like a JPEG of at least
    // least_size bytes; else logged with signature, and false.
    bool fetch_image(const Camera_MX_Event& event, const char* signature, const size_t& least_size,
                     std::string& image);
    // Sleeps until T is three whole seconds old, or tells that T is too far ahead
    // (logged); whether to go on.
    bool wait_for(const Timestamp& t);

    // Writes format to the ACE logger, the prefix of signature as its first "%s".
    template <class... Args>
    void ace_log(ACE_Log_Priority priority, const char* signature, const char* format, Args... args);
    // The text with the credentials of every configured address blotted out.
    std::string without_credentials(std::string text) const;

    bool conf_loaded = false;
    Tables tables;
    Clock clock;
    Sleeper sleeper;
};
