#include "orv/orv_text_objects.h"

#include "orv/orv_marshal_demarshal.h"
#include "utils/convert.h"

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
