#include "orv/orv_modules.h"

#include "orv/orv_marshal_demarshal.h"

ORV_Module_Info::ORV_Module_Info() = default;
ORV_Module_Info::~ORV_Module_Info() = default;

void ORV_Module_Info::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, number);
    ::marshal(cdr, text_a);
    ::marshal(cdr, text_b);
    ::marshal(cdr, names);
    ::marshal(cdr, text_c);
    ::marshal(cdr, text_d);
    ::marshal(cdr, flag_a);
    ::marshal(cdr, text_e);
    ::marshal(cdr, text_f);
    ::marshal(cdr, flag_b);
    ::marshal(cdr, text_g);
    ::marshal(cdr, value);
}

void ORV_Module_Info::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, number, version);
    ::demarshal(cdr, text_a, version);
    ::demarshal(cdr, text_b, version);
    ::demarshal(cdr, names, version);
    ::demarshal(cdr, text_c, version);
    ::demarshal(cdr, text_d, version);
    ::demarshal(cdr, flag_a, version);
    ::demarshal(cdr, text_e, version);
    ::demarshal(cdr, text_f, version);
    if (version >= 11)
        ::demarshal(cdr, flag_b, version);
    if (version >= 20) {
        ::demarshal(cdr, text_g, version);
        ::demarshal(cdr, value, version);
    }
}

ORV_Modules::ORV_Modules() = default;

ORV_Modules::ORV_Modules(const ORV_Modules& other)
    : ORV_Object_Class(other), names_a(other.names_a), text(other.text), names_b(other.names_b),
      names_c(other.names_c), modules(other.modules)
{
}

ORV_Modules::~ORV_Modules() = default;

void ORV_Modules::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, names_a);
    ::marshal(cdr, text);
    ::marshal(cdr, names_b);
    ::marshal(cdr, names_c);
    ::marshal(cdr, modules);
}

void ORV_Modules::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, names_a, version);
    ::demarshal(cdr, text, version);
    ::demarshal(cdr, names_b, version);
    ::demarshal(cdr, names_c, version);
    ::demarshal(cdr, modules, version);
}
