// Lines of a text file with a file stem and an extension of their own. Cores hand
// result tables on in it under "save"; stored, it is its lines as plain text.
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
