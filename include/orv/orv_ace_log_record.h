// One record of the ACE logging facility (priority, process id, time, text) as an
// object, so that log records can be packed, stored and carried like any object.
//
// Stream form (the one ACE's own CDR inserter gives the record):
//   type          signed 32-bit
//   process id    signed 32-bit
//   seconds       signed 64-bit, 8-aligned
//   microseconds  signed 32-bit
//   length        unsigned 32-bit: characters of the text + 1
//   text          `length` bytes, the text and its terminating NUL, unaligned
// The object's own time stamp is not the record's and is not part of this form.
#pragma once

#include <ace/CDR_Stream.h>
#include <ace/Log_Record.h>

#include <string>

#include "orv/orv_object_class.h"

class ORV_ACE_Log_Record : public ORV_Object_Class<ORV_ACE_Log_Record> {
public:
    // Record type 0, process id 0, time 0, empty text.
    ORV_ACE_Log_Record();
    // The base part copied; the record takes the source's type, process id, time and
    // text (into a buffer of its own).
    ORV_ACE_Log_Record(const ORV_ACE_Log_Record& other);
    ORV_ACE_Log_Record& operator=(const ORV_ACE_Log_Record& other);
    ~ORV_ACE_Log_Record() override;

    static std::string static_class_name() { return "ace_log_record"; }
    void marshal(ACE_OutputCDR& cdr) const override;
    // When one of the five numbers cannot be read, or the text is longer than the
    // bytes left, the stream is left failed and the record keeps its values. The
    // version is not used.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    ACE_Log_Record record;
};
