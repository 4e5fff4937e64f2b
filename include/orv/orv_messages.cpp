#include "orv/orv_messages.h"

ORV_MSG_Engine_Process_And_Queue_Status::ORV_MSG_Engine_Process_And_Queue_Status(
    const orv_msg::Process_And_Queue_Status& value)
    : ORV_Object_Class(value)
{
}

ORV_MSG_Engine_Process_And_Queue_Status::ORV_MSG_Engine_Process_And_Queue_Status(
    const ORV_MSG_Engine_Process_And_Queue_Status& other)
    : ORV_Object_Class(orv_msg::Process_And_Queue_Status(other.value().first, other.value().second))
{
}

void ORV_MSG_Engine_Status::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, status_text);
}

void ORV_MSG_Engine_Status::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, status_text, version);
}

ORV_MSG_Object_Replay_Start::ORV_MSG_Object_Replay_Start()
    : ORV_Object_Class(orv_msg::Replay_Start({"/usr/engine/vovo.list", "root"}, {true, 0}))
{
}

ORV_MSG_Object_Replay_Start::ORV_MSG_Object_Replay_Start(const orv_msg::Replay_Start& value) : ORV_Object_Class(value)
{
}

void ORV_MSG_FS_ls_R::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, first);
    ::marshal(cdr, second);
    ::marshal(cdr, third);
    ::marshal(cdr, flag);
}

void ORV_MSG_FS_ls_R::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, first, version);
    ::demarshal(cdr, second, version);
    ::demarshal(cdr, third, version);
    ::demarshal(cdr, flag, version);
}

void ORV_MSG_FS_Dir_Contents::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, dir);
    ::marshal(cdr, dirs);
    ::marshal(cdr, files);
}

void ORV_MSG_FS_Dir_Contents::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, dir, version);
    ::demarshal(cdr, dirs, version);
    ::demarshal(cdr, files, version);
}

void ORV_MSG_FS_Zipfile_Contents::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, zipfile);
    ::marshal(cdr, files);
}

void ORV_MSG_FS_Zipfile_Contents::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, zipfile, version);
    ::demarshal(cdr, files, version);
}
