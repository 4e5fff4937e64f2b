// Lists of strings as objects. ORV_TXT: lines of a text file with a file stem and an
// extension of their own; cores hand result tables on in it under "save", and stored it
// is its lines as plain text. ORV_Plain_Text: lines with a name. ORV_Filter: regular
// expressions with a name, one a line when stored. ORV_Filelist: a bare list of names.
#pragma once

#include <ace/CDR_Stream.h>

#include <string>
#include <vector>

#include "orv/orv_object_class.h"
#include "orv/orv_object_vector_base.h"

class ORV_TXT : public ORV_Object_Class<ORV_TXT, ORV_Object_Vector_Base<std::string>> {
public:
    static std::string static_class_name() { return "txt"; }

    // No lines, no stem, no extension.
    ORV_TXT();
    explicit ORV_TXT(const std::vector<std::string>& lines);
    explicit ORV_TXT(const std::string& line);
    // The lines, stem and extension; the copy is a new object (time stamp now, no path,
    // no list of strings).
    ORV_TXT(const ORV_TXT& other);
    ORV_TXT& operator=(const ORV_TXT&) = default;
    ~ORV_TXT() override;

    // The lines, then the stem; the extension is not stored.
    void marshal(ACE_OutputCDR& cdr) const override;
    void demarshal(ACE_InputCDR& cdr, const unsigned& version) override;
    // The extension, or "txt" when none is set.
    std::string extension() const override;
    // stem + "." + extension(); the base rule while the stem is empty.
    std::string filename() const override;
    // The stem becomes the name without its extension; the extension stays.
    void set_filename(const std::string& name) override;
    std::vector<std::string> object_lines() const override { return elements_; }
    void object_lines(const std::vector<std::string>& lines) override { elements_ = lines; }
    virtual void set_extension(const std::string& extension);

private:
    std::string stem_;
    std::string ext_;
};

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
