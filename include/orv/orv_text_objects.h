// Lists of strings as objects: plain text lines with a name, a filter of regular
// expressions with a name, and a bare list of file names. (Text files with a stem and
// an extension of their own are ORV_TXT, orv_txt.h.)
#pragma once

#include <ace/CDR_Stream.h>

#include <string>
#include <vector>

#include "orv/orv_object_class.h"
#include "orv/orv_object_vector_base.h"

// Lines with a file name of their own. The text form is the lines, unchanged; the
// stream form the lines, then the name. set_filename ends every name in the class
// name, whatever extension it had.
template <class Derived>
class ORV_Named_Lines : public ORV_Object_Class<Derived, ORV_Object_Vector_Base<std::string>> {
    using Base = ORV_Object_Class<Derived, ORV_Object_Vector_Base<std::string>>;

public:
    using Base::Base;

    void marshal(ACE_OutputCDR& cdr) const override;
    // Count (checked against the bytes left), lines, name.
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // The name when set, else the object's rule (the path's file name, or the time
    // stamp and the class name).
    std::string filename() const override;
    // The name becomes `name` without its extension, ".", the class name.
    void set_filename(const std::string& name) override;
    std::vector<std::string> object_lines() const override { return this->elements_; }
    // The lines become `lines`; the name stays.
    void object_lines(const std::vector<std::string>& lines) override { this->elements_ = lines; }

    const std::string& name() const { return name_; }

protected:
    std::string name_;
};

class ORV_Plain_Text : public ORV_Named_Lines<ORV_Plain_Text> {
public:
    ORV_Plain_Text();
    explicit ORV_Plain_Text(const std::vector<std::string>& lines);
    // The lines only: the copy is a new object (time stamp now, no path, no list of
    // strings) without a name.
    ORV_Plain_Text(const ORV_Plain_Text& other);
    ORV_Plain_Text& operator=(const ORV_Plain_Text&) = default;
    ~ORV_Plain_Text() override;

    static std::string static_class_name() { return "plain_text"; }
};

class ORV_Filter : public ORV_Named_Lines<ORV_Filter> {
public:
    ORV_Filter();
    ORV_Filter(const ORV_Filter&) = default;
    ORV_Filter& operator=(const ORV_Filter&) = default;
    ~ORV_Filter() override;

    static std::string static_class_name() { return "filter"; }

    // True when the filter has no patterns or one of them matches somewhere in the
    // text (regular expressions, case-sensitive, not anchored), tried in order. A
    // pattern that does not compile matches nothing.
    bool match(const std::string& text) const;
};

class ORV_Filelist : public ORV_Object_Class<ORV_Filelist, ORV_Object_Vector_Base<std::string>> {
public:
    ORV_Filelist();
    ORV_Filelist(const ORV_Filelist&) = default;
    ORV_Filelist& operator=(const ORV_Filelist&) = default;
    ~ORV_Filelist() override;

    static std::string static_class_name() { return "filelist"; }
};
