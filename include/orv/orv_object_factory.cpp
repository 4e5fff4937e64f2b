#include "orv/orv_object_factory.h"

#include <memory>
#include <stdexcept>

#include "orv/orv_ace_log_record.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_cf.h"
#include "orv/orv_conf.h"
#include "orv/orv_distribution.h"
#include "orv/orv_event.h"
#include "orv/orv_temp_and_volt.h"
#include "orv/orv_txt.h"
#include "orv/orv_fft.h"
#include "orv/orv_gps.h"
#include "orv/orv_il.h"
#include "orv/orv_interpolating_vector.h"
#include "orv/orv_kvd.h"
#include "orv/orv_messages.h"
#include "orv/orv_modules.h"
#include "orv/orv_object.h"
#include "orv/orv_offsets.h"
#include "orv/orv_oru.h"
#include "orv/orv_packed_object.h"
#include "orv/orv_reconstruct.h"
#include "orv/orv_speed.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"
#include "orv/orv_vehicle_photo.h"
#include "orv/orv_zeb.h"
#include "utils/throw.h"

namespace {

struct Row {
    std::string name;
    ORV_Object* (*make)();
};

template <class C>
Row row()
{
    return {C::static_class_name(), []() -> ORV_Object* { return new C(); }};
}

// The creatable classes in the order their names are tested; the first equal
// name wins. Numbers are the rows' fixed places; a commented row is a class not
// in the library yet.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        // Data and model objects
        /*  1 */ row<ORV_ACE_Log_Record>(),
        /*  2 */ row<ORV_ACQ_Analogue_Data>(),
        /*  3 */ row<ORV_ACQ_Data>(),
        /*  4 */ row<ORV_ACQ_Digital_Data>(),
        /*  5 */ row<ORV_Axle>(),
        /*  6 */ row<ORV_CF>(),
        /*  7 */ row<ORV_Channel_Map>(),
        /*  8 */ row<ORV_Conf>(),
        /*  9 */ row<ORV_Distribution>(),
        /* 10 */ row<ORV_Distributions>(),
        /* 11 */ row<ORV_Event>(),
        /* 12 */ row<ORV_Spectrum>(),
        /* 13 */ row<ORV_Filelist>(),
        /* 14 */ row<ORV_GPS_Lat_Lon>(),
        /* 15 */ row<ORV_GPS_Location>(),
        /* 16 */ row<ORV_GPS_Data>(),
        /* 17 */ row<ORV_IL>(),
        /* 18 */ row<ORV_IL_Knot>(),
        /* 19 */ row<ORV_IL_M1>(),
        /* 20 */ row<ORV_Interpolating_Vector>(),
        /* 21 */ row<ORV_Module_Info>(),
        /* 22 */ row<ORV_Modules>(),
        /* 23 */ row<ORV_MP_Factors>(),
        /* 24 */ row<ORV_MP_Time_Factors>(),
        /* 25 */ row<ORV_KVD>(),
        /* 26 */ row<ORV_Filter>(),
        /* 27 */ row<ORV_Offsets>(),
        /* 28 */ row<ORV_Plain_Text>(),
        /* 29 */ row<ORV_PSD>(),
        /* 30 */ row<ORV_Reconstruct_Item>(),
        /* 31 */ row<ORV_Reconstruct>(),
        /* 32 */ row<ORV_Speed>(),
        /* 33 */ row<ORV_ORU>(),
        /* 34 */ row<ORV_Temp_And_Volt>(),
        /* 35 */ row<ORV_TXT>(),
        /* 36 */ row<ORV_Vehicle>(),
        /* 37 */ row<ORV_Vehicle_Class>(),
        /* 38 */ row<ORV_Vehicle_Classes>(),
        /* 39 */ row<ORV_Vehicle_Photo>(),
        /* 40 */ row<ORV_Vehicle_Photos>(),
        /* 41 */ row<ORV_VPN_On>(),

        // Engine control and status messages
        /* 42 */ row<ORV_MSG_MCP_Launch_Process>(),
        /* 43 */ row<ORV_MSG_MCP_Process_Launched>(),
        /* 44 */ row<ORV_MSG_MCP_Kill_Process>(),
        /* 45 */ row<ORV_MSG_MCP_Process_Killed>(),
        /* 46 */ row<ORV_MSG_Get_Engine_Status>(),
        /* 47 */ row<ORV_MSG_Engine_Alive_Mode>(),
        /* 48 */ row<ORV_MSG_Engine_Allow_Monitoring>(),
        /* 49 */ row<ORV_MSG_Engine_Queue_Status>(),
        /* 50 */ row<ORV_MSG_Engine_Process_Status>(),
        /* 51 */ row<ORV_MSG_Engine_Process_And_Queue_Status>(),
        /* 52 */ row<ORV_MSG_Engine_Status>(),
        /* 53 */ row<ORV_MSG_FS_Queue_Status>(),
        /* 54 */ row<ORV_MSG_FServer_Discarded_Messages>(),
        /* 55 */ row<ORV_MSG_Get_Engine_Process_And_Queue_Status>(),
        /* 56 */ row<ORV_MSG_TCP_Connection_Closed>(),
        /* 57 */ row<ORV_MSG_TCP_All_Connections_Closed>(),

        // File-server messages
        /* 58 */ row<ORV_MSG_FS_Site_Change>(),
        /* 59 */ row<ORV_MSG_FS_Site_Changed>(),
        /* 60 */ row<ORV_MSG_FS_Site_Get_List>(),
        /* 61 */ row<ORV_MSG_FS_Site_List>(),
        /* 62 */ row<ORV_MSG_FS_Site_Create>(),
        /* 63 */ row<ORV_MSG_FS_Site_Created>(),
        /* 64 */ row<ORV_MSG_FS_Flush_Cache>(),
        /* 65 */ row<ORV_MSG_FS_Error>(),
        /* 66 */ row<ORV_MSG_FS_Read_Object>(),
        /* 67 */ row<ORV_MSG_FS_Object>(),
        /* 68 */ row<ORV_MSG_FS_Write_Object>(),
        /* 69 */ row<ORV_MSG_FS_Read_Orvel_Conf>(),
        /* 70 */ row<ORV_MSG_FS_Orvel_Conf>(),
        /* 71 */ row<ORV_MSG_FS_Read_Vovo_Conf>(),
        /* 72 */ row<ORV_MSG_FS_Vovo_Conf>(),
        /* 73 */ row<ORV_MSG_FS_Zip_File>(),
        /* 74 */ row<ORV_MSG_FS_Read_Lines>(),
        /* 75 */ row<ORV_MSG_FS_Read_Appended_Lines>(),
        /* 76 */ row<ORV_MSG_FS_Lines>(),
        /* 77 */ row<ORV_MSG_FS_Appended_Lines>(),
        /* 78 */ row<ORV_MSG_FS_Write_Lines>(),
        /* 79 */ row<ORV_MSG_FS_Append_Lines>(),
        /* 80 */ row<ORV_MSG_FS_Scan_Dir>(),
        /* 81 */ row<ORV_MSG_FS_ls_R>(),
        /* 82 */ row<ORV_MSG_FS_ls_R_Progress>(),
        /* 83 */ row<ORV_MSG_FS_Dir_Contents>(),
        /* 84 */ row<ORV_MSG_FS_Scan_Zipfile>(),
        /* 85 */ row<ORV_MSG_FS_Zipfile_Contents>(),

        // Replay and service messages
        /* 86 */ row<ORV_MSG_SIGHUP>(),
        /* 87 */ row<ORV_MSG_Latency>(),
        /* 88 */ row<ORV_MSG_Adjust_Clock>(),
        /* 89 */ row<ORV_MSG_Test_Connection>(),
        /* 90 */ row<ORV_MSG_Flush_After_Replay>(),
        /* 91 */ row<ORV_MSG_Zero_Channels>(),
        /* 92 */ row<ORV_MSG_Object_Replay_Start>(),
        /* 93 */ row<ORV_MSG_Object_Replay_Started>(),
        /* 94 */ row<ORV_MSG_Object_Replay_Pause>(),
        /* 95 */ row<ORV_MSG_Object_Replay_Resume>(),
        /* 96 */ row<ORV_MSG_Object_Replay_Step>(),
        /* 97 */ row<ORV_MSG_Object_Replay_Stop>(),
        /* 98 */ row<ORV_MSG_Object_Replay_Stopped>(),
        /* 99 */ row<ORV_MSG_Object_Replay_Replayed>(),
        /* 100 */ row<ORV_MSG_KVD_Line>(),
        /* 101 */ row<ORV_MSG_Set_Log_Prio_Filter>(),
    };
    return table;
}

} // namespace

namespace orv_object {

ORV_Object* factory(const std::string& name)
{
    for (const Row& r : rows())
        if (r.name == name)
            return r.make();
    ORV_THROW(std::runtime_error, "orv_object::factory(), unsupported class: " + name);
}

ORV_Object* factory(const ORV_Packed_Object& packed)
{
    std::unique_ptr<ORV_Object> object(factory(packed.class_name()));
    try {
        object->unpack_new(packed);
    } catch (...) {
        return nullptr;
    }
    return object.release();
}

ORV_Object* factory(const std::string& name, const std::vector<std::string>& _lines)
{
    std::unique_ptr<ORV_Object> object(factory(name));
    try {
        object->object_lines(_lines);
    } catch (...) {
        ORV_THROW(std::runtime_error, "orv_object::factory(" + name + ", _lines)");
    }
    return object.release();
}

std::unique_ptr<ORV_Object> make(const std::string& name)
{
    return std::unique_ptr<ORV_Object>(factory(name));
}

std::unique_ptr<ORV_Object> make(const ORV_Packed_Object& packed)
{
    return std::unique_ptr<ORV_Object>(factory(packed));
}

std::unique_ptr<ORV_Object> make(const std::string& name, const std::vector<std::string>& lines)
{
    return std::unique_ptr<ORV_Object>(factory(name, lines));
}

bool is_text_class(const std::string& name)
{
    return name == "conf" || name == "kvd" || name == "filter" || name == "txt";
}

std::vector<std::string> class_names()
{
    std::vector<std::string> names;
    names.reserve(rows().size());
    for (const Row& r : rows())
        names.push_back(r.name);
    return names;
}

} // namespace orv_object
