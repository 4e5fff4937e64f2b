// Splits one text into tokens at a set of separator characters and hands the tokens
// out as texts or converted numbers.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

class ParseLine {
public:
    // No tokens; separators comma, tab and blank.
    ParseLine();
    // Separators comma, tab and blank; the text is split with merging and no maximum.
    explicit ParseLine(const std::string& text);
    ParseLine(const std::string& text, const std::string& separators, const unsigned& max_tokens = 0,
              const bool& merge = true);

    void set_separators(const std::string& separators);

    // Splits with the object's own separators.
    void parse(const std::string& text, const unsigned& max_tokens = 0, const bool& merge = true);

    // Replaces the tokens by those of the text. With merge, runs of separators count as one
    // and no token is empty; without it every separator ends a token. A non-zero max_tokens
    // cuts at most that many tokens, the last one taking the rest of the text as it is.
    // The stored separators are not changed.
    void split(const std::string& text, const std::string& separators, const unsigned& max_tokens,
               const bool& merge);

    size_t size() const { return token_list.size(); }
    std::vector<std::string>& tokens() { return token_list; }
    const std::vector<std::string>& tokens() const { return token_list; }

    std::string& operator[](const unsigned& index);
    const std::string& operator[](const unsigned& index) const;

    int getInt(const size_t& index) const;
    unsigned getUnsigned(const size_t& index) const;
    float getFloat(const size_t& index) const;

    std::vector<unsigned> getUnsignedVector() const;
    std::vector<float> getFloatVector() const;
    // Every token as an unsigned number, less one when minus_one is set (so one-based
    // numbers become zero-based indexes; 0 wraps to 4294967295).
    std::set<unsigned> getUnsignedSet(const bool& minus_one) const;

    // Position of the first character at or after start that is (is not) one of the
    // separators; npos when there is none or start lies past the end.
    static size_t find_first_of(const std::string& text, const std::string& separators, const size_t& start);
    static size_t find_first_not_of(const std::string& text, const std::string& separators, const size_t& start);

private:
    std::vector<std::string> token_list;
    std::string separators;
};
