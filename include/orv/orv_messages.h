// The message classes of the engine's protocol.
//
// Most classes are made from the table in orv_messages.def: a class that carries
// nothing, or one value whose wire form is the whole message. Each has
//
//   static std::string static_class_name();   its class name, "msg_..."
//   create(), clone(), class_name(), version() from ORV_Object_Class
//   value(), value_ref(), set_value()          for value carriers
//
// The classes below the table depart from it: own fields, their own default or
// their own copy rule.
#pragma once

#include <string>
#include <vector>

#include "orv/orv_msg_base.h"

#define ORV_MSG_EMPTY(Class, Name)                                                                                     \
    class Class final : public ORV_Object_Class<Class, ORV_MSG_Base> {                                                 \
    public:                                                                                                            \
        static std::string static_class_name() { return Name; }                                                        \
    };
#define ORV_MSG_VALUE(Class, Name, Type)                                                                               \
    class Class final : public ORV_Object_Class<Class, ORV_MSG_Scalar_Base<Type>> {                                    \
    public:                                                                                                            \
        using ORV_Object_Class<Class, ORV_MSG_Scalar_Base<Type>>::ORV_Object_Class;                                    \
        static std::string static_class_name() { return Name; }                                                        \
    };
#include "orv/orv_messages.def"
#undef ORV_MSG_EMPTY
#undef ORV_MSG_VALUE

// Both status tables. A copy takes the source's value only: its time stamp is
// the time of copying, its path and list of strings are empty.
class ORV_MSG_Engine_Process_And_Queue_Status final
    : public ORV_Object_Class<ORV_MSG_Engine_Process_And_Queue_Status,
                           ORV_MSG_Scalar_Base<orv_msg::Process_And_Queue_Status>> {
public:
    static std::string static_class_name() { return "msg_mcp_process_and_queue_status"; }

    ORV_MSG_Engine_Process_And_Queue_Status() = default;
    explicit ORV_MSG_Engine_Process_And_Queue_Status(const orv_msg::Process_And_Queue_Status& value);
    ORV_MSG_Engine_Process_And_Queue_Status(const ORV_MSG_Engine_Process_And_Queue_Status& other);
    ORV_MSG_Engine_Process_And_Queue_Status& operator=(const ORV_MSG_Engine_Process_And_Queue_Status&) = default;
};

// The engine's status as text: wire form one string.
class ORV_MSG_Engine_Status final : public ORV_Object_Class<ORV_MSG_Engine_Status, ORV_MSG_Base> {
public:
    static std::string static_class_name() { return "msg_engine_status"; }

    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::string status_text;
};

// Starts replaying objects. Default value (("/usr/engine/vovo.list", "root"), (true, 0)).
class ORV_MSG_Object_Replay_Start final
    : public ORV_Object_Class<ORV_MSG_Object_Replay_Start, ORV_MSG_Scalar_Base<orv_msg::Replay_Start>> {
public:
    static std::string static_class_name() { return "msg_object_replay_start"; }

    ORV_MSG_Object_Replay_Start();
    explicit ORV_MSG_Object_Replay_Start(const orv_msg::Replay_Start& value);
};

// Recursive listing request: wire form string, string, string, bool.
class ORV_MSG_FS_ls_R final : public ORV_Object_Class<ORV_MSG_FS_ls_R, ORV_MSG_Base> {
public:
    static std::string static_class_name() { return "msg_fs_ls_R"; }

    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::string first;
    std::string second;
    std::string third;
    bool flag = false;
};

// A directory listing: wire form string; count, strings; count, entries.
class ORV_MSG_FS_Dir_Contents final : public ORV_Object_Class<ORV_MSG_FS_Dir_Contents, ORV_MSG_Base> {
public:
    static std::string static_class_name() { return "msg_fs_dir_contents"; }

    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::string dir;
    std::vector<std::string> dirs;
    std::vector<Filename_Stat_Pair> files;
};

// A zip file's listing: wire form string; count, entries.
class ORV_MSG_FS_Zipfile_Contents final : public ORV_Object_Class<ORV_MSG_FS_Zipfile_Contents, ORV_MSG_Base> {
public:
    static std::string static_class_name() { return "msg_fs_zipfile_contents"; }

    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::string zipfile;
    std::vector<Filename_Stat_Pair> files;
};
