// Channel lists of the channel selection and clearing cores' configurations.
#pragma once

#include <string>
#include <vector>

class ORV_Conf;

namespace orv_channel_list {

// The channels "all" stands for: numbers 1 to 1024.
inline constexpr unsigned all_channels = 1024;

// The indexes (counted from 0) of a configured list: "all" gives 0 to 1023, "none"
// nothing, and any other value its channel numbers (counted from 1) each less one, in
// their order with repeats kept. Numbers are separated by commas, runs of commas
// counting as one, and are digits only: no sign, no blanks ("1, 2" is refused). "all"
// and "none" are compared case-sensitively with the whole value. Number 0 gives
// 4294967295, an index no block has. A piece that is not a number throws
// std::invalid_argument.
std::vector<unsigned> indexes(const std::string& value);

// Reads the list under [global] key of the configuration ("none" when missing) into
// list, emptied first. Empty text when it reads, else the message that the value is
// not a list ("Invalid value 'global:<key>=<value>' in conf"), the list left empty.
std::string read(const ORV_Conf& conf, const std::string& key, std::vector<unsigned>& list);

} // namespace orv_channel_list
