#include "orv/orv_ace_log_record.h"

#include <cstring>
#include <vector>

#include "orv/orv_marshal_demarshal.h"

namespace {

void copy_record(ACE_Log_Record& to, const ACE_Log_Record& from)
{
    to.type(from.type());
    to.pid(from.pid());
    to.time_stamp(from.time_stamp());
    to.msg_data(from.msg_data());
}

} // namespace

ORV_ACE_Log_Record::ORV_ACE_Log_Record()
{
    record.msg_data("");
}

ORV_ACE_Log_Record::ORV_ACE_Log_Record(const ORV_ACE_Log_Record& other) : ORV_Object_Class(other)
{
    copy_record(record, other.record);
}

ORV_ACE_Log_Record& ORV_ACE_Log_Record::operator=(const ORV_ACE_Log_Record& other)
{
    if (this != &other) {
        ORV_Object::operator=(other);
        copy_record(record, other.record);
    }
    return *this;
}

ORV_ACE_Log_Record::~ORV_ACE_Log_Record() = default;

void ORV_ACE_Log_Record::marshal(ACE_OutputCDR& cdr) const
{
    const char* text = record.msg_data();
    const ACE_CDR::ULong length = static_cast<ACE_CDR::ULong>(std::strlen(text) + 1);
    const ACE_Time_Value time = record.time_stamp();
    cdr.write_long(static_cast<ACE_CDR::Long>(record.type()));
    cdr.write_long(static_cast<ACE_CDR::Long>(record.pid()));
    cdr.write_longlong(static_cast<ACE_CDR::LongLong>(time.sec()));
    cdr.write_long(static_cast<ACE_CDR::Long>(time.usec()));
    cdr.write_ulong(length);
    cdr.write_char_array(text, length);
}

void ORV_ACE_Log_Record::demarshal(ACE_InputCDR& cdr, const unsigned&)
{
    ACE_CDR::Long type = 0;
    ACE_CDR::Long pid = 0;
    ACE_CDR::LongLong sec = 0;
    ACE_CDR::Long usec = 0;
    ACE_CDR::ULong length = 0;
    orv_cdr::need(cdr, 28);
    if (!(cdr.read_long(type) && cdr.read_long(pid) && cdr.read_longlong(sec) && cdr.read_long(usec) &&
          cdr.read_ulong(length)))
        return;
    if (!orv_cdr::fits(cdr, length, 1)) {
        orv_cdr::fail(cdr);
        return;
    }
    std::vector<char> text(size_t(length) + 1, '\0');
    if (length != 0 && !orv_cdr::read_array(cdr, text.data(), length))
        return;
    record.type(static_cast<ACE_UINT32>(type));
    record.pid(pid);
    record.time_stamp(ACE_Time_Value(static_cast<time_t>(sec), usec));
    record.msg_data(text.data());
}
