#include "orv/orv_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "base_fields.h"
#include "cdr_bytes.h"
#include "orv/orv_object_factory.h"
#include "orv/orv_object_vector_base.h"
#include "orv/orv_packed_object.h"

using orv_test::Bytes;
using orv_test::cdr_bytes;
using orv_test::hex;
using orv_test::marshalled;
using orv_test::same_time;
using orv_test::set_base_fields;
using orv_test::to_hex;

namespace {

// Stream bytes written field by field with the primitive writers.
template <class F>
Bytes written(F&& write)
{
    ORV_Output_CDR cdr;
    write(cdr);
    return cdr_bytes(cdr);
}

// A packed object in nested form.
void nested(ACE_OutputCDR& cdr, const std::string& class_name, const std::string& file, const std::string& path,
            unsigned compressed_size, unsigned size, const std::string& payload)
{
    ::marshal(cdr, class_name);
    ::marshal(cdr, 25u);
    ::marshal(cdr, file);
    ::marshal(cdr, path);
    ::marshal(cdr, compressed_size);
    ::marshal(cdr, size);
    cdr.write_char_array(payload.data(), payload.size());
}

// Samples of the value types: canonical bytes (zero pads, keys ascending) of a
// value other than the default.
const Bytes no_bytes;
const Bytes float_1_5 = hex("0000c03f");
const Bytes unsigned_7 = hex("07000000");
const Bytes string_abc = hex("03000000 616263");
const Bytes string_ab_true = hex("02000000 6162 01");
const Bytes string_a_bc = hex("01000000 61 000000 02000000 6263");
// (("a", "b"), (true, -2))
const Bytes replay_start = hex("01000000 61 000000 01000000 62 01 0000 feffffff");
// (("a", true), ((1, 2), (0.5, 3)))
const Bytes replay_replayed = hex("01000000 61 01 0000 01000000 02000000 0000003f 03000000");
const Bytes unsigned_1_2 = hex("02000000 01000000 02000000");
// one time stamp, 10 s 20 us
const Bytes timestamps = hex("01000000 0a000000 14000000");
// ("s", {"x", "yz"})
const Bytes string_lines = hex("01000000 73 000000 02000000 01000000 78 000000 02000000 797a");
// {1: ("p", 2), 3: ("q", 4)}
const Bytes fs_queue = hex("02000000 01000000 01000000 70 000000 02000000 03000000 01000000 71 000000 04000000");
// {"a": 1}
const Bytes engine_queue = hex("01000000 01000000 61 000000 01000000");
// {"ab": (true, 0.5)}: count, key length, key, octet, one pad byte, float
const Bytes engine_process = hex("01000000 02000000 6162 01 00 0000003f");
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// ("site", {plain packed object, compressed packed object})
const Bytes string_packed_objects = written([](ACE_OutputCDR& c) {
    ::marshal(c, std::string("site"));
    ::marshal(c, 2u);
    nested(c, "axle", "a.axle", "p/a.axle", 0, 3, "abc");
    nested(c, "event", "e.event", "", 5, 100, "zzzzz");
});
// ("w", packed object)
const Bytes string_packed_object = written([](ACE_OutputCDR& c) {
    ::marshal(c, std::string("w"));
    nested(c, "txt", "t.txt", "", 0, 1, "x");
});
// (packed object, "error text")
const Bytes packed_object_string = written([](ACE_OutputCDR& c) {
    nested(c, "conf", "c.conf", "d/c.conf", 0, 2, "ab");
    ::marshal(c, std::string("error text"));
});
// A configuration: its read-failed flag, then its flat text "section=key=value".
// A new configuration counts as not read; a copy as read.
const Bytes conf_default = hex("01 000000 00000000");
const Bytes conf_sample = hex("00 000000 05000000 733d6b3d76");
// "a", "", "", true: 17 bytes
const Bytes ls_r = hex("01000000 61 000000 00000000 00000000 01");
// "dir", {"sub"}, {("f", (-1, -2))}
const Bytes dir_contents = hex("03000000 646972 00 01000000 03000000 737562 00 01000000 01000000 66 000000"
                               "ffffffff feffffff");
// "abcde", {("x", (1, 2))}: 32 bytes
const Bytes zipfile_contents = hex("05000000 6162636465 000000 01000000 01000000 78 000000 01000000 02000000");

const Bytes zeros(size_t n)
{
    return Bytes(n, 0);
}

struct Message_Case {
    const char* name;
    const std::type_info* type;
    Bytes default_bytes;
    Bytes sample;
    // The copy has the source's time stamp, path and strings.
    bool copy_keeps_base;
    // The form depends on the format version (a configuration's).
    bool versioned = false;
};

void PrintTo(const Message_Case& c, std::ostream* os)
{
    *os << c.name;
}

// Every message class name.
const std::vector<Message_Case>& message_cases()
{
    static const std::vector<Message_Case> cases = {
        {"msg_mcp_launch_process", &typeid(ORV_MSG_MCP_Launch_Process), zeros(5), string_ab_true, true},
        {"msg_mcp_process_launched", &typeid(ORV_MSG_MCP_Process_Launched), zeros(4), string_abc, true},
        {"msg_mcp_kill_process", &typeid(ORV_MSG_MCP_Kill_Process), zeros(4), string_abc, true},
        {"msg_mcp_process_killed", &typeid(ORV_MSG_MCP_Process_Killed), zeros(4), string_abc, true},
        {"msg_get_engine_status", &typeid(ORV_MSG_Get_Engine_Status), no_bytes, no_bytes, true},
        {"msg_get_engine_alive_mode", &typeid(ORV_MSG_Engine_Alive_Mode), no_bytes, no_bytes, true},
        {"msg_allow_monitoring", &typeid(ORV_MSG_Engine_Allow_Monitoring), zeros(4), string_abc, true},
        {"msg_mcp_queue_status", &typeid(ORV_MSG_Engine_Queue_Status), zeros(4), engine_queue, true},
        {"msg_mcp_process_status", &typeid(ORV_MSG_Engine_Process_Status), zeros(4), engine_process, true},
        {"msg_mcp_process_and_queue_status", &typeid(ORV_MSG_Engine_Process_And_Queue_Status), zeros(8),
         concat(engine_process, engine_queue), false},
        {"msg_engine_status", &typeid(ORV_MSG_Engine_Status), zeros(4), string_abc, true},
        {"msg_fs_queue_status", &typeid(ORV_MSG_FS_Queue_Status), zeros(4), fs_queue, true},
        {"msg_fserver_discarded_messages", &typeid(ORV_MSG_FServer_Discarded_Messages), zeros(4), unsigned_7, true},
        {"msg_get_engine_process_and_queue_status", &typeid(ORV_MSG_Get_Engine_Process_And_Queue_Status), no_bytes,
         no_bytes, true},
        {"msg_tcp_connection_closed", &typeid(ORV_MSG_TCP_Connection_Closed), zeros(4), string_abc, true},
        {"msg_all_tcp_connections_closed", &typeid(ORV_MSG_TCP_All_Connections_Closed), zeros(4), string_abc, true},

        {"msg_fs_site_change", &typeid(ORV_MSG_FS_Site_Change), zeros(4), string_abc, true},
        {"msg_fs_site_changed", &typeid(ORV_MSG_FS_Site_Changed), zeros(4), string_abc, true},
        {"msg_fs_site_get_list", &typeid(ORV_MSG_FS_Site_Get_List), no_bytes, no_bytes, true},
        {"msg_fs_site_list", &typeid(ORV_MSG_FS_Site_List), zeros(8), string_lines, true},
        {"msg_fs_site_create", &typeid(ORV_MSG_FS_Site_Create), zeros(8), string_packed_objects, true},
        {"msg_fs_site_created", &typeid(ORV_MSG_FS_Site_Created), zeros(4), string_abc, true},
        {"msg_fs_flush_cache", &typeid(ORV_MSG_FS_Flush_Cache), no_bytes, no_bytes, true},
        {"msg_fs_error", &typeid(ORV_MSG_FS_Error), zeros(28), packed_object_string, true},
        {"msg_fs_read_object", &typeid(ORV_MSG_FS_Read_Object), zeros(4), string_abc, true},
        {"msg_fs_object", &typeid(ORV_MSG_FS_Object), zeros(8), string_packed_objects, true},
        {"msg_fs_write_object", &typeid(ORV_MSG_FS_Write_Object), zeros(28), string_packed_object, true},
        {"msg_fs_read_orvel_conf", &typeid(ORV_MSG_FS_Read_Orvel_Conf), no_bytes, no_bytes, true},
        {"msg_fs_orvel_conf", &typeid(ORV_MSG_FS_Orvel_Conf), conf_default, conf_sample, true, true},
        {"msg_fs_read_vovo_conf", &typeid(ORV_MSG_FS_Read_Vovo_Conf), no_bytes, no_bytes, true},
        {"msg_fs_vovo_conf", &typeid(ORV_MSG_FS_Vovo_Conf), conf_default, conf_sample, true, true},
        {"msg_fs_zip_file", &typeid(ORV_MSG_FS_Zip_File), zeros(4), string_abc, true},
        {"msg_fs_read_lines", &typeid(ORV_MSG_FS_Read_Lines), zeros(4), string_abc, true},
        {"msg_fs_read_appended_lines", &typeid(ORV_MSG_FS_Read_Appended_Lines), zeros(4), string_abc, true},
        {"msg_fs_lines", &typeid(ORV_MSG_FS_Lines), zeros(8), string_lines, true},
        {"msg_fs_appended_lines", &typeid(ORV_MSG_FS_Appended_Lines), zeros(8), string_lines, true},
        {"msg_fs_write_lines", &typeid(ORV_MSG_FS_Write_Lines), zeros(8), string_lines, true},
        {"msg_fs_append_lines", &typeid(ORV_MSG_FS_Append_Lines), zeros(8), string_lines, true},
        {"msg_fs_scan_dir", &typeid(ORV_MSG_FS_Scan_Dir), zeros(5), string_ab_true, true},
        {"msg_fs_ls_R", &typeid(ORV_MSG_FS_ls_R), zeros(13), ls_r, true},
        {"msg_fs_ls_R_progress", &typeid(ORV_MSG_FS_ls_R_Progress), zeros(4), string_abc, true},
        {"msg_fs_dir_contents", &typeid(ORV_MSG_FS_Dir_Contents), zeros(12), dir_contents, true},
        {"msg_fs_scan_zipfile", &typeid(ORV_MSG_FS_Scan_Zipfile), zeros(4), string_abc, true},
        {"msg_fs_zipfile_contents", &typeid(ORV_MSG_FS_Zipfile_Contents), zeros(8), zipfile_contents, true},

        {"msg_sighup", &typeid(ORV_MSG_SIGHUP), zeros(4), string_abc, true},
        {"msg_latency", &typeid(ORV_MSG_Latency), zeros(4), timestamps, true},
        {"msg_adjust_clock", &typeid(ORV_MSG_Adjust_Clock), zeros(4), float_1_5, true},
        {"msg_test_connection", &typeid(ORV_MSG_Test_Connection), no_bytes, no_bytes, true},
        {"msg_flush_after_replay", &typeid(ORV_MSG_Flush_After_Replay), no_bytes, no_bytes, true},
        {"msg_zero_channels", &typeid(ORV_MSG_Zero_Channels), zeros(4), unsigned_1_2, true},
        // "/usr/engine/vovo.list", "root", true, 0
        {"msg_object_replay_start", &typeid(ORV_MSG_Object_Replay_Start),
         hex("15000000 2f7573722f656e67696e652f766f766f2e6c697374 000000 04000000 726f6f74 01 000000 00000000"),
         replay_start, true},
        {"msg_object_replay_started", &typeid(ORV_MSG_Object_Replay_Started), no_bytes, no_bytes, true},
        {"msg_object_replay_pause", &typeid(ORV_MSG_Object_Replay_Pause), no_bytes, no_bytes, true},
        {"msg_object_replay_resume", &typeid(ORV_MSG_Object_Replay_Resume), no_bytes, no_bytes, true},
        {"msg_object_replay_step", &typeid(ORV_MSG_Object_Replay_Step), no_bytes, no_bytes, true},
        {"msg_object_replay_stop", &typeid(ORV_MSG_Object_Replay_Stop), no_bytes, no_bytes, true},
        {"msg_object_replay_stopped", &typeid(ORV_MSG_Object_Replay_Stopped), no_bytes, no_bytes, true},
        {"msg_object_replay_replayed", &typeid(ORV_MSG_Object_Replay_Replayed), zeros(24), replay_replayed, true},
        {"msg_kvd_line", &typeid(ORV_MSG_KVD_Line), zeros(8), string_a_bc, true},
        {"msg_set_log_prio_filter", &typeid(ORV_MSG_Set_Log_Prio_Filter), zeros(4), unsigned_7, true},
    };
    return cases;
}

std::unique_ptr<ORV_Object> make(const std::string& name)
{
    return orv_object::make(name);
}

// Reads `bytes` followed by four more into `object`; returns the number of
// bytes the reader left.
size_t read_into(ORV_Object& object, const Bytes& bytes, unsigned version = 25)
{
    Bytes padded = concat(bytes, hex("a5a5a5a5"));
    ORV_Input_CDR in(reinterpret_cast<const char*>(padded.data()), padded.size());
    object.demarshal(in, version);
    EXPECT_TRUE(in.good_bit());
    return in.length();
}

class Message_Table : public ::testing::TestWithParam<Message_Case> {};

TEST_P(Message_Table, IdentityAndDefaultBytes)
{
    const Message_Case& c = GetParam();
    const auto message = make(c.name);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(typeid(*message), *c.type);
    EXPECT_EQ(message->class_name(), c.name);
    EXPECT_EQ(message->version(), 25u);
    EXPECT_EQ(to_hex(marshalled(*message)), to_hex(c.default_bytes));

    const std::unique_ptr<ORV_Object> created(message->create());
    EXPECT_EQ(typeid(*created), *c.type);
    EXPECT_EQ(to_hex(marshalled(*created)), to_hex(c.default_bytes));
}

TEST_P(Message_Table, ReadsExactlyItsFormAtEveryVersion)
{
    const Message_Case& c = GetParam();
    const std::vector<unsigned> versions = c.versioned ? std::vector<unsigned>{23, 25} : std::vector<unsigned>{1, 22, 25};
    for (unsigned version : versions) {
        const auto message = make(c.name);
        EXPECT_EQ(read_into(*message, c.sample, version), 4u) << "version " << version;
        EXPECT_EQ(to_hex(marshalled(*message)), to_hex(c.sample)) << "version " << version;
    }
}

TEST_P(Message_Table, CloneRule)
{
    const Message_Case& c = GetParam();
    const auto message = make(c.name);
    read_into(*message, c.sample);
    const Timestamp then(1273671930, 123456);
    set_base_fields(*message, then, "dir/m.msg", {"s1", "s2"});

    const std::unique_ptr<ORV_Object> copy(message->clone());
    EXPECT_EQ(typeid(*copy), *c.type);
    EXPECT_EQ(to_hex(marshalled(*copy)), to_hex(c.sample));
    if (c.copy_keeps_base) {
        EXPECT_TRUE(same_time(copy->timestamp(), then));
        EXPECT_EQ(copy->path(), "dir/m.msg");
        EXPECT_EQ(copy->strings(), (std::vector<std::string>{"s1", "s2"}));
    } else {
        EXPECT_TRUE(then < copy->timestamp());
        EXPECT_EQ(copy->path(), "");
        EXPECT_TRUE(copy->strings().empty());
    }

    // The copy is independent of its source.
    const auto fresh = make(c.name);
    const Bytes defaults = marshalled(*fresh);
    read_into(*copy, defaults);
    EXPECT_EQ(to_hex(marshalled(*message)), to_hex(c.sample));
}

TEST_P(Message_Table, PackedRoundTripThroughFactory)
{
    const Message_Case& c = GetParam();
    const auto message = make(c.name);
    read_into(*message, c.sample);
    set_base_fields(*message, Timestamp(1273671930, 5), "m.msg", {"x"});

    for (bool compress : {false, true}) {
        const ORV_Packed_Object packed(*message, compress);
        EXPECT_EQ(packed.class_name(), c.name);
        EXPECT_EQ(packed.version(), 25u);
        const std::unique_ptr<ORV_Object> back(orv_object::factory(packed));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(typeid(*back), *c.type);
        EXPECT_EQ(to_hex(marshalled(*back)), to_hex(c.sample));
        EXPECT_TRUE(same_time(back->timestamp(), Timestamp(1273671930, 5)));
        EXPECT_EQ(back->path(), "m.msg");
        EXPECT_EQ(back->strings(), std::vector<std::string>{"x"});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMessage, Message_Table, ::testing::ValuesIn(message_cases()),
                         [](const ::testing::TestParamInfo<Message_Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == 'R')
                                     ch = 'r';
                             // "msg_fs_ls_R" and "msg_fs_ls_r_progress" stay apart.
                             return name + (info.param.name != name ? "_upper" : "");
                         });

TEST(Messages, EveryMessageNameIsInTheTable)
{
    size_t messages = 0;
    for (const std::string& name : orv_object::class_names())
        if (name.rfind("msg_", 0) == 0) {
            ++messages;
            bool found = false;
            for (const Message_Case& c : message_cases())
                found = found || name == c.name;
            EXPECT_TRUE(found) << name;
        }
    EXPECT_EQ(messages, message_cases().size());
}

TEST(Messages, RelaunchIsReadBackAsLaunch)
{
    ORV_MSG_MCP_Relaunch_Process relaunch(orv_msg::String_Bool("engine", true));
    EXPECT_EQ(relaunch.class_name(), "msg_mcp_launch_process");
    EXPECT_EQ(ORV_MSG_MCP_Relaunch_Process::static_class_name(), "msg_mcp_launch_process");
    const std::unique_ptr<ORV_Object> clone(relaunch.clone());
    const std::unique_ptr<ORV_Object> created(relaunch.create());
    EXPECT_EQ(typeid(*clone), typeid(ORV_MSG_MCP_Relaunch_Process));
    EXPECT_EQ(typeid(*created), typeid(ORV_MSG_MCP_Relaunch_Process));

    const std::unique_ptr<ORV_Object> back(orv_object::factory(ORV_Packed_Object(relaunch, false)));
    ASSERT_NE(back, nullptr);
    auto* launch = dynamic_cast<ORV_MSG_MCP_Launch_Process*>(back.get());
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->value(), orv_msg::String_Bool("engine", true));
}

TEST(Messages, ProcessAndQueueStatusCopyTakesOnlyTheValue)
{
    const orv_msg::Process_And_Queue_Status tables{{{"proc", {true, 0.25f}}}, {{"queue", 3}}};
    ORV_MSG_Engine_Process_And_Queue_Status status(tables);
    set_base_fields(status, Timestamp(1000, 0), "p", {"s"});
    const ORV_MSG_Engine_Process_And_Queue_Status copy(status);
    EXPECT_EQ(copy.value(), tables);
    EXPECT_TRUE(Timestamp(1000, 0) < copy.timestamp());
    EXPECT_EQ(copy.path(), "");
    EXPECT_TRUE(copy.strings().empty());
}

TEST(Messages, ValueAccessors)
{
    ORV_MSG_FS_Lines lines(orv_msg::String_Lines("f", {"a"}));
    orv_msg::String_Lines copy = lines.value();
    copy.second.push_back("b");
    EXPECT_EQ(lines.value().second.size(), 1u);

    lines.value_ref().second.push_back("c");
    EXPECT_EQ(to_hex(marshalled(lines)),
              to_hex(hex("01000000 66 000000 02000000 01000000 61 000000 01000000 63")));

    lines.set_value(orv_msg::String_Lines("", {}));
    EXPECT_EQ(to_hex(marshalled(lines)), to_hex(zeros(8)));
}

TEST(Messages, MapValuesAreWrittenInKeyOrder)
{
    ORV_MSG_Engine_Queue_Status status;
    status.value_ref()["b"] = 2;
    status.value_ref()["a"] = 1;
    EXPECT_EQ(to_hex(marshalled(status)),
              to_hex(hex("02000000 01000000 61 000000 01000000 01000000 62 000000 02000000")));
}

TEST(Messages, DefaultReplayStartHoldsItsFixedValue)
{
    const ORV_MSG_Object_Replay_Start start;
    EXPECT_EQ(start.value(), orv_msg::Replay_Start({"/usr/engine/vovo.list", "root"}, {true, 0}));
    ORV_MSG_Object_Replay_Start back(orv_msg::Replay_Start({}, {false, 9}));
    read_into(back, marshalled(start));
    EXPECT_EQ(back.value(), start.value());
}

TEST(Messages, ObjectAndSiteCreateShareTheirForm)
{
    const Bytes& bytes = string_packed_objects;
    ORV_MSG_FS_Object object;
    ORV_MSG_FS_Site_Create create;
    read_into(object, bytes);
    read_into(create, bytes);
    EXPECT_EQ(marshalled(object), marshalled(create));
    ASSERT_EQ(object.value_ref().second.size(), 2u);
    const ORV_Packed_Object& second = object.value_ref().second[1];
    EXPECT_EQ(second.class_name(), "event");
    EXPECT_EQ(second.compressed_size(), 5u);
    EXPECT_EQ(second.size(), 100u);

    ORV_MSG_FS_Object from_create;
    read_into(from_create, marshalled(create));
    EXPECT_EQ(marshalled(from_create), bytes);
}

// Short streams: vectors throw when their count is missing; the other readers
// leave the failure in the stream's state. Fields read before a failed vector
// keep their new values, the vector and those after it their old ones.
TEST(Messages, ShortStreams)
{
    struct Case {
        const char* name;
        const char* bytes;
        bool throws;
    };
    const Case cases[] = {
        {"msg_fs_object", "01000000 73", true},
        {"msg_fs_site_create", "01000000 73", true},
        {"msg_fs_lines", "01000000 73", true},
        {"msg_latency", "", true},
        {"msg_zero_channels", "0100", true},
        {"msg_fs_dir_contents", "01000000 64", true},
        {"msg_fs_zipfile_contents", "00000000", true},
        {"msg_mcp_queue_status", "01000000 01000000 61", false},
        {"msg_mcp_process_status", "", false},
        {"msg_sighup", "05000000 6162", false},
        {"msg_mcp_launch_process", "00000000", false},
        {"msg_object_replay_replayed", "00000000 00 000000 01000000", false},
        {"msg_engine_status", "02", false},
        {"msg_fs_ls_R", "00000000 00000000", false},
    };
    for (const Case& c : cases) {
        const auto message = make(c.name);
        const Bytes bytes = hex(c.bytes);
        ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (c.throws) {
            EXPECT_THROW(message->demarshal(in, 25), std::underflow_error) << c.name;
        } else {
            EXPECT_NO_THROW(message->demarshal(in, 25)) << c.name;
        }
        EXPECT_FALSE(in.good_bit()) << c.name;
    }

    ORV_MSG_FS_Dir_Contents contents;
    contents.dirs = {"old"};
    contents.files = {{"old", {1, 2}}};
    const Bytes cut = hex("01000000 64");
    ORV_Input_CDR in(reinterpret_cast<const char*>(cut.data()), cut.size());
    EXPECT_THROW(contents.demarshal(in, 25), std::underflow_error);
    EXPECT_EQ(contents.dir, "d");
    EXPECT_EQ(contents.dirs, std::vector<std::string>{"old"});
    EXPECT_EQ(contents.files.size(), 1u);
}

TEST(Messages, ConfigurationValueOfAnOldVersionHasALeadingString)
{
    const Bytes v22 = written([](ACE_OutputCDR& c) {
        ::marshal(c, std::string("dropped"));
        ::marshal(c, false);
        ::marshal(c, std::string("s=k=v"));
    });
    for (const char* name : {"msg_fs_orvel_conf", "msg_fs_vovo_conf"}) {
        SCOPED_TRACE(name);
        const auto message = make(name);
        EXPECT_EQ(read_into(*message, v22, 22), 4u);
        const auto* conf = dynamic_cast<ORV_MSG_Scalar_Base<ORV_Conf>*>(message.get());
        ASSERT_NE(conf, nullptr);
        EXPECT_EQ(conf->value().getString("s", "k"), "v");
        EXPECT_EQ(to_hex(marshalled(*message)), to_hex(conf_sample));
    }
}

TEST(Messages, ConfigurationValueCopies)
{
    ORV_MSG_FS_Orvel_Conf message;
    EXPECT_TRUE(message.value_ref().read_failed());
    EXPECT_FALSE(message.value().read_failed());
    ORV_MSG_FS_Orvel_Conf copy(message);
    EXPECT_FALSE(copy.value_ref().read_failed());

    // set_value assigns, so the destination's change callback runs.
    int calls = 0;
    message.value_ref().set_on_change([](void* n, ORV_Conf*) { ++*static_cast<int*>(n); }, &calls);
    ORV_Conf other;
    other.set("s", "k", "v");
    message.set_value(other);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(message.value().getString("s", "k"), "v");
}

TEST(Messages, FlushAfterReplayName)
{
    EXPECT_EQ(ORV_MSG_Flush_After_Replay::static_class_name(), "msg_flush_after_replay");
    EXPECT_EQ(ORV_MSG_Flush_After_Replay().class_name(), "msg_flush_after_replay");
}

// A list class as the text objects build on it.
class Lines final : public ORV_Object_Vector_Base<std::string> {
public:
    using ORV_Object_Vector_Base::ORV_Object_Vector_Base;
    std::string class_name() const override { return "lines"; }
    unsigned version() const override { return 25; }
};

TEST(ObjectVectorBase, ListForm)
{
    Lines empty;
    EXPECT_EQ(marshalled(empty), zeros(4));

    Lines source({"a", "bc"});
    set_base_fields(source, Timestamp(1000, 0), "dir/x.lines", {});
    const Lines built(source.elements());
    EXPECT_EQ(built.elements(), (std::vector<std::string>{"a", "bc"}));
    EXPECT_TRUE(Timestamp(1000, 0) < built.timestamp());
    EXPECT_EQ(built.path(), "");

    const Bytes bytes = marshalled(source);
    EXPECT_EQ(to_hex(bytes), to_hex(hex("02000000 01000000 61 000000 02000000 6263")));
    Lines back({"x", "y", "z"});
    read_into(back, bytes);
    EXPECT_EQ(back.elements(), source.elements());
}

} // namespace
