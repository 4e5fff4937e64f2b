#include "orv/orv_object_factory.h"

#include <gtest/gtest.h>

#include <ace/Message_Block.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "base_fields.h"
#include "error_text.h"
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
#include "orv/orv_interpolating_vector.h"
#include "orv/orv_kvd.h"
#include "orv/orv_messages.h"
#include "orv/orv_modules.h"
#include "orv/orv_offsets.h"
#include "orv/orv_oru.h"
#include "orv/orv_packed_object.h"
#include "orv/orv_speed.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"
#include "orv/orv_vehicle_photo.h"
#include "orv/orv_zeb.h"
#include "utils/throw.h"

using orv_test::Bytes;
using orv_test::marshalled;
using orv_test::same_time;
using orv_test::set_base_fields;
using orv_test::error_text;

namespace {

struct Row {
    const char* name;
    // Null for a class the library does not have yet.
    const std::type_info* type;
};

// The factory's names in their fixed order.
const Row rows[] = {
    {"ace_log_record", &typeid(ORV_ACE_Log_Record)},
    {"acqchanneldata", &typeid(ORV_ACQ_Analogue_Data)},
    {"acqdata", &typeid(ORV_ACQ_Data)},
    {"acqdigitaldata", &typeid(ORV_ACQ_Digital_Data)},
    {"axle", &typeid(ORV_Axle)},
    {"cf", &typeid(ORV_CF)},
    {"map", &typeid(ORV_Channel_Map)},
    {"conf", &typeid(ORV_Conf)},
    {"dist", &typeid(ORV_Distribution)},
    {"dists", &typeid(ORV_Distributions)},
    {"event", &typeid(ORV_Event)},
    {"spectrum", &typeid(ORV_Spectrum)},
    {"filelist", &typeid(ORV_Filelist)},
    {"gpslatlon", &typeid(ORV_GPS_Lat_Lon)},
    {"gpslocation", &typeid(ORV_GPS_Location)},
    {"gpsdata", &typeid(ORV_GPS_Data)},
    {"il", nullptr},
    {"il_knot", nullptr},
    {"m1il", nullptr},
    {"interpolating_vector", &typeid(ORV_Interpolating_Vector)},
    {"module_info", &typeid(ORV_Module_Info)},
    {"modules", &typeid(ORV_Modules)},
    {"mpf", &typeid(ORV_MP_Factors)},
    {"mptf", &typeid(ORV_MP_Time_Factors)},
    {"kvd", &typeid(ORV_KVD)},
    {"filter", &typeid(ORV_Filter)},
    {"offsets", &typeid(ORV_Offsets)},
    {"plain_text", &typeid(ORV_Plain_Text)},
    {"psd", &typeid(ORV_PSD)},
    {"reconstruct_item", nullptr},
    {"reconstruct", nullptr},
    {"speed", &typeid(ORV_Speed)},
    {"oru", &typeid(ORV_ORU)},
    {"tempandvolt", &typeid(ORV_Temp_And_Volt)},
    {"txt", &typeid(ORV_TXT)},
    {"vehicle", &typeid(ORV_Vehicle)},
    {"vehicle_class", &typeid(ORV_Vehicle_Class)},
    {"vehicle_classes", &typeid(ORV_Vehicle_Classes)},
    {"vehiclephoto", &typeid(ORV_Vehicle_Photo)},
    {"vehiclephotos", &typeid(ORV_Vehicle_Photos)},
    {"vpn_on", &typeid(ORV_VPN_On)},
    {"msg_mcp_launch_process", &typeid(ORV_MSG_MCP_Launch_Process)},
    {"msg_mcp_process_launched", &typeid(ORV_MSG_MCP_Process_Launched)},
    {"msg_mcp_kill_process", &typeid(ORV_MSG_MCP_Kill_Process)},
    {"msg_mcp_process_killed", &typeid(ORV_MSG_MCP_Process_Killed)},
    {"msg_get_engine_status", &typeid(ORV_MSG_Get_Engine_Status)},
    {"msg_get_engine_alive_mode", &typeid(ORV_MSG_Engine_Alive_Mode)},
    {"msg_allow_monitoring", &typeid(ORV_MSG_Engine_Allow_Monitoring)},
    {"msg_mcp_queue_status", &typeid(ORV_MSG_Engine_Queue_Status)},
    {"msg_mcp_process_status", &typeid(ORV_MSG_Engine_Process_Status)},
    {"msg_mcp_process_and_queue_status", &typeid(ORV_MSG_Engine_Process_And_Queue_Status)},
    {"msg_engine_status", &typeid(ORV_MSG_Engine_Status)},
    {"msg_fs_queue_status", &typeid(ORV_MSG_FS_Queue_Status)},
    {"msg_fserver_discarded_messages", &typeid(ORV_MSG_FServer_Discarded_Messages)},
    {"msg_get_engine_process_and_queue_status", &typeid(ORV_MSG_Get_Engine_Process_And_Queue_Status)},
    {"msg_tcp_connection_closed", &typeid(ORV_MSG_TCP_Connection_Closed)},
    {"msg_all_tcp_connections_closed", &typeid(ORV_MSG_TCP_All_Connections_Closed)},
    {"msg_fs_site_change", &typeid(ORV_MSG_FS_Site_Change)},
    {"msg_fs_site_changed", &typeid(ORV_MSG_FS_Site_Changed)},
    {"msg_fs_site_get_list", &typeid(ORV_MSG_FS_Site_Get_List)},
    {"msg_fs_site_list", &typeid(ORV_MSG_FS_Site_List)},
    {"msg_fs_site_create", &typeid(ORV_MSG_FS_Site_Create)},
    {"msg_fs_site_created", &typeid(ORV_MSG_FS_Site_Created)},
    {"msg_fs_flush_cache", &typeid(ORV_MSG_FS_Flush_Cache)},
    {"msg_fs_error", &typeid(ORV_MSG_FS_Error)},
    {"msg_fs_read_object", &typeid(ORV_MSG_FS_Read_Object)},
    {"msg_fs_object", &typeid(ORV_MSG_FS_Object)},
    {"msg_fs_write_object", &typeid(ORV_MSG_FS_Write_Object)},
    {"msg_fs_read_orvel_conf", &typeid(ORV_MSG_FS_Read_Orvel_Conf)},
    {"msg_fs_orvel_conf", &typeid(ORV_MSG_FS_Orvel_Conf)},
    {"msg_fs_read_vovo_conf", &typeid(ORV_MSG_FS_Read_Vovo_Conf)},
    {"msg_fs_vovo_conf", &typeid(ORV_MSG_FS_Vovo_Conf)},
    {"msg_fs_zip_file", &typeid(ORV_MSG_FS_Zip_File)},
    {"msg_fs_read_lines", &typeid(ORV_MSG_FS_Read_Lines)},
    {"msg_fs_read_appended_lines", &typeid(ORV_MSG_FS_Read_Appended_Lines)},
    {"msg_fs_lines", &typeid(ORV_MSG_FS_Lines)},
    {"msg_fs_appended_lines", &typeid(ORV_MSG_FS_Appended_Lines)},
    {"msg_fs_write_lines", &typeid(ORV_MSG_FS_Write_Lines)},
    {"msg_fs_append_lines", &typeid(ORV_MSG_FS_Append_Lines)},
    {"msg_fs_scan_dir", &typeid(ORV_MSG_FS_Scan_Dir)},
    {"msg_fs_ls_R", &typeid(ORV_MSG_FS_ls_R)},
    {"msg_fs_ls_R_progress", &typeid(ORV_MSG_FS_ls_R_Progress)},
    {"msg_fs_dir_contents", &typeid(ORV_MSG_FS_Dir_Contents)},
    {"msg_fs_scan_zipfile", &typeid(ORV_MSG_FS_Scan_Zipfile)},
    {"msg_fs_zipfile_contents", &typeid(ORV_MSG_FS_Zipfile_Contents)},
    {"msg_sighup", &typeid(ORV_MSG_SIGHUP)},
    {"msg_latency", &typeid(ORV_MSG_Latency)},
    {"msg_adjust_clock", &typeid(ORV_MSG_Adjust_Clock)},
    {"msg_test_connection", &typeid(ORV_MSG_Test_Connection)},
    {"msg_flush_after_replay", &typeid(ORV_MSG_Flush_After_Replay)},
    {"msg_zero_channels", &typeid(ORV_MSG_Zero_Channels)},
    {"msg_object_replay_start", &typeid(ORV_MSG_Object_Replay_Start)},
    {"msg_object_replay_started", &typeid(ORV_MSG_Object_Replay_Started)},
    {"msg_object_replay_pause", &typeid(ORV_MSG_Object_Replay_Pause)},
    {"msg_object_replay_resume", &typeid(ORV_MSG_Object_Replay_Resume)},
    {"msg_object_replay_step", &typeid(ORV_MSG_Object_Replay_Step)},
    {"msg_object_replay_stop", &typeid(ORV_MSG_Object_Replay_Stop)},
    {"msg_object_replay_stopped", &typeid(ORV_MSG_Object_Replay_Stopped)},
    {"msg_object_replay_replayed", &typeid(ORV_MSG_Object_Replay_Replayed)},
    {"msg_kvd_line", &typeid(ORV_MSG_KVD_Line)},
    {"msg_set_log_prio_filter", &typeid(ORV_MSG_Set_Log_Prio_Filter)},
};

std::string unsupported(const std::string& name)
{
    return "orv_object::factory(), unsupported class: " + name;
}

TEST(Factory, NamesInTheirFixedOrder)
{
    ASSERT_EQ(std::size(rows), 101u);
    std::vector<std::string> present;
    for (const Row& row : rows)
        if (row.type != nullptr)
            present.push_back(row.name);
    EXPECT_EQ(orv_object::class_names(), present);
}

TEST(Factory, EveryPresentNameGivesItsClass)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.type == nullptr) {
            // Not in the library yet: refused like any unknown name.
            EXPECT_EQ(error_text<std::runtime_error>([&] { delete orv_object::factory(row.name); }), unsupported(row.name));
            continue;
        }
        const Timestamp before = Timestamp::now();
        const std::unique_ptr<ORV_Object> object(orv_object::factory(row.name));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(typeid(*object), *row.type);
        EXPECT_EQ(object->class_name(), row.name);
        EXPECT_FALSE(object->timestamp() < before);
        EXPECT_EQ(object->path(), "");
        EXPECT_TRUE(object->strings().empty());
        EXPECT_EQ(object->version(), 25u);
        // The virtual constructors make the same class again.
        const std::unique_ptr<ORV_Object> created(object->create());
        const std::unique_ptr<ORV_Object> cloned(object->clone());
        EXPECT_EQ(typeid(*created), *row.type);
        EXPECT_EQ(typeid(*cloned), *row.type);
    }
}

TEST(Factory, ClonesKeepTheBaseFieldsAndTheStreamForm)
{
    // The model, configuration and small value classes copy member-wise.
    for (const std::string name : {"ace_log_record", "cf", "map", "gpslatlon", "gpslocation", "gpsdata",
                                   "module_info", "modules", "mpf", "mptf", "psd", "vehicle_class",
                                   "vehicle_classes", "vehiclephoto", "vehiclephotos", "offsets", "vpn_on", "filter", "filelist"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<ORV_Object> object = orv_object::make(name);
        set_base_fields(*object, Timestamp(1273671930, 123456), "d/" + name, {"a", "b"});
        const std::unique_ptr<ORV_Object> copy(object->clone());
        EXPECT_EQ(marshalled(*copy), marshalled(*object));
        EXPECT_TRUE(same_time(copy->timestamp(), object->timestamp()));
        EXPECT_EQ(copy->path(), "d/" + name);
        EXPECT_EQ(copy->strings(), (std::vector<std::string>{"a", "b"}));
    }
}

TEST(Factory, UnsupportedNames)
{
    for (const std::string name : {"Event", " event", "", "strip_channels", "triggers", "histogram",
                                   "module_trace_item", "msg_fs_ls_r", "oru ", "MSG_SIGHUP"}) {
        SCOPED_TRACE("'" + name + "'");
        try {
            delete orv_object::factory(name);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), unsupported(name));
            const orv::throw_location* site = orv::throw_site(e);
            ASSERT_NE(site, nullptr);
            EXPECT_NE(std::string(site->file()).find("orv_object_factory"), std::string::npos);
        }
    }
}

TEST(Factory, TextClasses)
{
    for (const char* name : {"conf", "kvd", "filter", "txt"})
        EXPECT_TRUE(orv_object::is_text_class(name)) << name;
    for (const char* name : {"CONF", "acqdata", "", "txt ", "plain_text", "oru"})
        EXPECT_FALSE(orv_object::is_text_class(name)) << name;
}

TEST(Factory, ByLines)
{
    // A class without a text form: the base error is replaced by the factory's.
    for (const char* name : {"oru", "msg_sighup"})
        EXPECT_EQ(error_text<std::runtime_error>([&] { delete orv_object::factory(name, {"a=b"}); }),
                  std::string("orv_object::factory(") + name + ", _lines)");
    EXPECT_EQ(error_text<std::runtime_error>([] { delete orv_object::factory("histogram", {}); }), unsupported("histogram"));

    const std::unique_ptr<ORV_Object> object(orv_object::factory("conf", {"[global]", "max_delta__V=0.5", "", "[b]", "k=v"}));
    const auto* conf = dynamic_cast<const ORV_Conf*>(object.get());
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->getString("global", "max_delta__V"), "0.5");
    EXPECT_EQ(conf->getString("b", "k"), "v");
}

TEST(Factory, ByPackedObject)
{
    ORV_MSG_Zero_Channels message(orv_msg::Unsigned_Vector{3, 1});
    set_base_fields(message, Timestamp(1273671930, 7), "d/z.msg", {"one"});
    const ORV_Packed_Object packed(message, true);
    const std::unique_ptr<ORV_Object> back(orv_object::factory(packed));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(typeid(*back), typeid(ORV_MSG_Zero_Channels));
    EXPECT_EQ(marshalled(*back), marshalled(message));
    EXPECT_TRUE(same_time(back->timestamp(), Timestamp(1273671930, 7)));
    EXPECT_EQ(back->path(), "d/z.msg");
    EXPECT_EQ(back->strings(), std::vector<std::string>{"one"});

    // A packed class the factory does not create.
    const ORV_Packed_Object histogram = orv_test::packed_file("histogram", 25, Bytes(8, 0), "", {});
    EXPECT_EQ(error_text<std::runtime_error>([&] { delete orv_object::factory(histogram); }), unsupported("histogram"));
}

TEST(Factory, UnreadablePayloadGivesNull)
{
    ORV_MSG_Zero_Channels message(orv_msg::Unsigned_Vector{1, 2, 3});
    const ORV_Packed_Object compressed(message, true);

    // The compressed payload's last byte (its checksum) flipped in the file form.
    std::unique_ptr<ACE_Message_Block, void (*)(ACE_Message_Block*)> block(
        compressed.marshal(false), [](ACE_Message_Block* b) { b->release(); });
    char* begin = block->rd_ptr();
    char* end = begin + block->length();
    char* payload = std::search(begin, end, compressed.data(), compressed.data() + compressed.compressed_size());
    ASSERT_NE(payload, end);
    payload[compressed.compressed_size() - 1] ^= 0x55;
    const ORV_Packed_Object damaged(block.get());
    EXPECT_EQ(orv_object::factory(damaged), nullptr);

    // A plain payload that ends before the vector's count.
    const ORV_Packed_Object short_payload = orv_test::packed_file("msg_zero_channels", 25, Bytes(8, 0), "", {});
    EXPECT_EQ(orv_object::factory(short_payload), nullptr);

    // A configuration whose text is cut short: its string reader only fails the
    // stream, and the half-read object must not come back as a whole one.
    Bytes cut(8, 0);                         // time stamp
    cut.insert(cut.end(), {0, 0, 0, 0});     // read-failed flag and padding
    cut.insert(cut.end(), {100, 0, 0, 0});   // 100 bytes of text promised
    cut.insert(cut.end(), {'a', '=', 'b'});  // three delivered
    const ORV_Packed_Object cut_conf = orv_test::packed_file("conf", 25, cut, "", {});
    EXPECT_EQ(orv_object::factory(cut_conf), nullptr);
    ORV_Conf conf;
    EXPECT_THROW(conf.unpack(cut_conf, false), std::underflow_error);
}

} // namespace
