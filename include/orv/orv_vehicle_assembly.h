// Vehicles of one lane from the pulses of its axle-detection channel, and the joining
// of vehicles two by two.
//
// Each pulse (an on-interval of the digital channel) marks one axle at its start.
// Pulses are grouped by the distance between neighbours at the lane's speed: one
// closer than the classes' smallest axle distance is skipped, one farther than their
// largest starts a new vehicle. Each group becomes a classified vehicle; single-axle
// vehicles (without a single-axle class) and vehicles with too many axles are dropped
// with a message. Optionally every single-axle vehicle is split into two axles.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "orv/orv_event.h"
#include "orv/orv_vehicle.h"
#include "orv/orv_vehicle_classes.h"

// Vehicles of the lane in order of time and the messages, in the order produced:
//   "Lane <n>, ADMP pulse before signal"                     a pulse starting before the block
//   "Lane <n>, Ignoring single axle at hh:mm:ss.mmm"          a dropped single-axle vehicle
//   "Lane <n>, Ignoring <file name> with more than <m> axles" a dropped long vehicle
//   "Lane <n>, Not splitting single axle at hh:mm:ss.mmm, speed 0"
// with n the 1-based lane. Every axle gets x = position + offset and the lane speed over
// the sampling rate as its speed; the event gets a speed entry for the lane when it has
// none. With force_split every pulse makes a vehicle of its own; with split_single_axle
// each single-axle vehicle comes back with two axles split_distance apart around the
// one detected. A sampling rate of 0 throws std::invalid_argument; a missing channel or
// a block without time stamps throws the block's exceptions.
std::pair<std::vector<ORV_Vehicle>, std::vector<std::string>>
assemble_vehicles(ORV_Event& event, const unsigned& channel, const unsigned& lane, const float& position,
                  const float& offset, const ORV_Vehicle_Classes& classes, const unsigned& max_axles,
                  const bool& force_split, const bool& split_single_axle, const float& split_distance);

// Vehicles 1 and 2, 3 and 4, ... joined into one each: the second's axles after the
// first's, flags ORed, rcs summed, spacings and class recomputed; the rest the first's.
// A last vehicle without a partner is dropped.
std::vector<ORV_Vehicle> join_vehicle_pairs(const std::vector<ORV_Vehicle>& vehicles,
                                            const ORV_Vehicle_Classes& classes);

// Some class describes vehicles with exactly one axle.
bool has_single_axle_class(const ORV_Vehicle_Classes& classes);
