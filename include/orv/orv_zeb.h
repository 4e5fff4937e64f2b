// Objects of the bridge to the compiled weighing library.
#pragma once

#include <ace/CDR_Stream.h>

#include <string>
#include <vector>

#include "orv/orv_object_class.h"

// An ordered list of channel names.
class ORV_Channel_Map : public ORV_Object_Class<ORV_Channel_Map> {
public:
    ORV_Channel_Map();
    ORV_Channel_Map(const ORV_Channel_Map&) = default;
    ORV_Channel_Map& operator=(const ORV_Channel_Map&) = default;
    ~ORV_Channel_Map() override;

    static std::string static_class_name() { return "map"; }
    // Entry count, then each entry as a string. The version is not used.
    void marshal(ACE_OutputCDR& cdr) const override;
    // A count the stream cannot hold throws std::underflow_error("Invalid
    // ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::vector<std::string> entries;
};
