// What the graph frame shows, apart from its widgets: the frames (events in arrival
// order, each with its edited flag), the working copy of the displayed frame, the block
// in view, and commit, undo and renewal of the working copy.
//
// The working copy is a copy of its frame's event; channels share their samples with
// the frame's until one side changes them, so a frame's samples are resident once
// however many copies show them (the block of logical channels shares them too).
#pragma once

#include "orv/orv_event.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class XYGraphModel {
public:
    // The name of the view that shows the event's own block.
    static constexpr const char* kEventBlock = "acqdata";

    // The frames in arrival order: the frame's own event and its edited flag.
    std::vector<std::pair<std::unique_ptr<ORV_Event>, bool>> frames;

    // Takes the event over as a new frame, with its block of logical channels.
    void add(ORV_Event&& event);
    // Removes the last frame (a failed intake).
    void drop_last();
    // Removes the frames and the working copy.
    void clear();
    // Replaces all frames by one that joins them in order; throws when their blocks
    // do not fit together (the frames then stay as they were).
    void join();

    // The working copy; null without one.
    ORV_Event* work() const { return work_.get(); }
    // The block in view inside the working copy; null without one.
    ORV_ACQ_Data* view() const { return view_; }
    // A new working copy of frame `pos` (none when there is no such frame), in the view
    // of that name. The old copy goes first.
    void renew(size_t pos, const std::string& view_name);
    // No working copy and no view.
    void release();
    // Shows the block of that name of the working copy ("acqdata" or any name not of
    // a block: the event's own).
    void choose_view(const std::string& name);
    // The names of the views of the working copy: "acqdata", then its named blocks.
    std::vector<std::string> view_names() const;

    // Writes the working copy into frame `index` and marks it edited; false when there
    // is no working copy or no such frame.
    bool commit(size_t index);
    // Makes the working copy a copy of frame `index` again, in the same view; false
    // when there is no working copy or no such frame.
    bool undo(size_t index);

    // Appends the block and vehicle lists of `other` to `event`: axle positions behind
    // the joined block move on by its former length.
    static void append_event(ORV_Event& event, const ORV_Event& other);
    // Adds the block "logical": the channels whose names hold tokens of the families
    // w<n>[_<n>], s<d><d>[<d>] and a<d>[<d>], each under its token, the w family first,
    // then s, then a, each in text order; a later channel with a token wins. Nothing
    // when no channel matches.
    static void build_logical_block(ORV_Event& event);

private:
    std::string view_name_of(const ORV_ACQ_Data* block) const;

    std::unique_ptr<ORV_Event> work_;
    ORV_ACQ_Data* view_ = nullptr;
};
