// Descriptions of the engine's processing modules: one module, and the whole chain
// with its module descriptions by name. The library keeps, copies and carries them;
// it does not interpret their fields.
#pragma once

#include <ace/CDR_Stream.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "orv/orv_object_class.h"

class ORV_Module_Info : public ORV_Object_Class<ORV_Module_Info> {
public:
    ORV_Module_Info();
    ORV_Module_Info(const ORV_Module_Info&) = default;
    ORV_Module_Info& operator=(const ORV_Module_Info&) = default;
    ~ORV_Module_Info() override;

    static std::string static_class_name() { return "module_info"; }
    // number, text_a, text_b, names, text_c, text_d, flag_a, text_e, text_f, flag_b,
    // text_g, value: flag_b is written after text_f.
    void marshal(ACE_OutputCDR& cdr) const override;
    // Reads flag_b only from version 11 on, text_g and value from version 20 on;
    // fields a version does not carry keep their values. A names count the stream
    // cannot hold throws std::underflow_error("Invalid ACE_Message_Block contents").
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    uint32_t number = 1;
    std::string text_a;
    std::string text_b;
    std::set<std::string> names;
    std::string text_c;
    std::string text_d;
    bool flag_a = true;
    bool flag_b = false;
    std::string text_e;
    std::string text_f;
    std::string text_g;
    uint32_t value = 0;
};

class ORV_Modules : public ORV_Object_Class<ORV_Modules> {
public:
    ORV_Modules();
    // Every field copied except the two memos, which the copy starts without.
    ORV_Modules(const ORV_Modules& other);
    ORV_Modules& operator=(const ORV_Modules&) = default;
    ~ORV_Modules() override;

    static std::string static_class_name() { return "modules"; }
    // names_a, text, names_b, names_c, then the module count and per module in name
    // order its name and its description's full form. The memos are not written.
    void marshal(ACE_OutputCDR& cdr) const override;
    // A set count the stream cannot hold throws std::underflow_error("Invalid
    // ACE_Message_Block contents"); a module count it cannot hold empties the map and
    // fails the stream. Each description is read with the stream's version; a
    // repeated name keeps the later one.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;

    std::set<std::string> names_a;
    std::string text;
    std::set<std::string> names_b;
    std::set<std::string> names_c;
    std::map<std::string, ORV_Module_Info> modules;
    // Kept in memory only.
    std::string memo_a;
    std::string memo_b;
};
