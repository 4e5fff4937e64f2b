#include "utils/parseline.h"

#include "utils/convert.h"
#include "utils/throw.h"

#include <stdexcept>

namespace {
const char* const default_separators = ",\t ";
} // namespace

ParseLine::ParseLine() : separators(default_separators) {}

ParseLine::ParseLine(const std::string& text) : separators(default_separators)
{
    split(text, separators, 0, true);
}

ParseLine::ParseLine(const std::string& text, const std::string& separators_, const unsigned& max_tokens,
                     const bool& merge)
    : separators(separators_)
{
    split(text, separators, max_tokens, merge);
}

void ParseLine::set_separators(const std::string& separators_)
{
    separators = separators_;
}

void ParseLine::parse(const std::string& text, const unsigned& max_tokens, const bool& merge)
{
    split(text, separators, max_tokens, merge);
}

size_t ParseLine::find_first_of(const std::string& text, const std::string& seps, const size_t& start)
{
    if (start >= text.size())
        return std::string::npos;
    return text.find_first_of(seps, start);
}

size_t ParseLine::find_first_not_of(const std::string& text, const std::string& seps, const size_t& start)
{
    if (start >= text.size())
        return std::string::npos;
    return text.find_first_not_of(seps, start);
}

void ParseLine::split(const std::string& text, const std::string& seps, const unsigned& max_tokens,
                      const bool& merge)
{
    token_list.clear();
    if (text.empty())
        return;
    const size_t npos = std::string::npos;

    if (!merge) {
        size_t start = 0;
        size_t pos = find_first_of(text, seps, 0);
        if (pos == npos) {
            token_list.push_back(text);
            return;
        }
        unsigned count = 0;
        while (pos != npos) {
            ++count;
            if (max_tokens != 0 && count == max_tokens) {
                token_list.push_back(text.substr(start));
                return;
            }
            token_list.push_back(text.substr(start, pos - start));
            start = pos + 1;
            pos = find_first_of(text, seps, start);
        }
        // start may equal the size here: the text ends with a separator.
        token_list.push_back(start < text.size() ? text.substr(start) : std::string());
        return;
    }

    size_t start = find_first_not_of(text, seps, 0);
    size_t end = find_first_of(text, seps, 0);
    if (end == npos) {
        token_list.push_back(text);
        return;
    }
    if (end < start)
        end = find_first_of(text, seps, start);
    unsigned count = 0;
    while (start < end) {
        ++count;
        if (max_tokens != 0 && count == max_tokens) {
            token_list.push_back(text.substr(start));
            return;
        }
        token_list.push_back(text.substr(start, end == npos ? npos : end - start));
        start = find_first_not_of(text, seps, end);
        end = find_first_of(text, seps, start);
    }
}

std::string& ParseLine::operator[](const unsigned& index)
{
    if (index >= token_list.size())
        ORV_THROW(std::out_of_range, "std::string& ParseLine::operator[](const unsigned&)");
    return token_list[index];
}

const std::string& ParseLine::operator[](const unsigned& index) const
{
    if (index >= token_list.size())
        ORV_THROW(std::out_of_range, "std::string& ParseLine::operator[](const unsigned&)");
    return token_list[index];
}

int ParseLine::getInt(const size_t& index) const
{
    if (index >= token_list.size())
        ORV_THROW(std::out_of_range, "int ParseLine::getInt(const size_t& index) const ");
    return Convert::str2int(token_list[index]);
}

unsigned ParseLine::getUnsigned(const size_t& index) const
{
    if (index >= token_list.size())
        ORV_THROW(std::out_of_range, "unsigned ParseLine::getUnsigned(const size_t& index) const ");
    return Convert::str2unsigned(token_list[index]);
}

float ParseLine::getFloat(const size_t& index) const
{
    if (index >= token_list.size())
        ORV_THROW(std::out_of_range, "float ParseLine::getFloat(const size_t& index) const");
    return Convert::str2float(token_list[index]);
}

namespace {

template <class T>
std::vector<T> convert_all(const std::vector<std::string>& tokens, T (*convert)(const std::string&))
{
    std::vector<T> result;
    result.reserve(tokens.size());
    for (const std::string& token : tokens)
        result.push_back(convert(token));
    return result;
}

} // namespace

std::vector<unsigned> ParseLine::getUnsignedVector() const
{
    return convert_all(token_list, &Convert::str2unsigned);
}

std::vector<float> ParseLine::getFloatVector() const
{
    return convert_all(token_list, &Convert::str2float);
}

std::set<unsigned> ParseLine::getUnsignedSet(const bool& minus_one) const
{
    std::set<unsigned> result;
    for (const std::string& token : token_list)
        result.insert(Convert::str2unsigned(token) - (minus_one ? 1u : 0u));
    return result;
}
