#include "orv/orv_txt.h"

#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"

ORV_TXT::ORV_TXT() = default;

ORV_TXT::ORV_TXT(const std::vector<std::string>& lines) : ORV_Object_Class(lines) {}

ORV_TXT::ORV_TXT(const std::string& line) : ORV_Object_Class(std::vector<std::string>{line}) {}

ORV_TXT::ORV_TXT(const ORV_TXT& other)
    : ORV_Object_Class(other.elements_), stem_(other.stem_), ext_(other.ext_)
{
}

ORV_TXT::~ORV_TXT() = default;

void ORV_TXT::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, elements_);
    ::marshal(cdr, stem_);
}

void ORV_TXT::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, elements_, version);
    ::demarshal(cdr, stem_, version);
}

std::string ORV_TXT::extension() const
{
    return ext_.empty() ? class_name() : ext_;
}

std::string ORV_TXT::filename() const
{
    return stem_.empty() ? ORV_Object::filename() : stem_ + "." + extension();
}

void ORV_TXT::set_filename(const std::string& name)
{
    stem_ = Convert::strip_extension(name);
}

void ORV_TXT::set_extension(const std::string& extension)
{
    ext_ = extension;
}

template <class Derived>
void ORV_Named_Lines<Derived>::marshal(ACE_OutputCDR& cdr) const
{
    ::marshal(cdr, this->elements_);
    ::marshal(cdr, name_);
}

template <class Derived>
void ORV_Named_Lines<Derived>::demarshal(ACE_InputCDR& cdr, const unsigned& version)
{
    ::demarshal(cdr, this->elements_, version);
    ::demarshal(cdr, name_, version);
}

template <class Derived>
std::string ORV_Named_Lines<Derived>::filename() const
{
    return name_.empty() ? ORV_Object::filename() : name_;
}

template <class Derived>
void ORV_Named_Lines<Derived>::set_filename(const std::string& name)
{
    name_ = Convert::strip_extension(name) + "." + this->class_name();
}

template class ORV_Named_Lines<ORV_Plain_Text>;
template class ORV_Named_Lines<ORV_Filter>;

ORV_Plain_Text::ORV_Plain_Text() = default;

ORV_Plain_Text::ORV_Plain_Text(const std::vector<std::string>& lines) : ORV_Named_Lines(lines) {}

ORV_Plain_Text::ORV_Plain_Text(const ORV_Plain_Text& other) : ORV_Named_Lines(other.elements_) {}

ORV_Plain_Text::~ORV_Plain_Text() = default;

ORV_Filter::ORV_Filter() = default;

ORV_Filter::~ORV_Filter() = default;

bool ORV_Filter::match(const std::string& text) const
{
    if (elements_.empty())
        return true;
    for (const std::string& pattern : elements_)
        if (Convert::regex_match(text, pattern))
            return true;
    return false;
}

ORV_Filelist::ORV_Filelist() = default;

ORV_Filelist::~ORV_Filelist() = default;
