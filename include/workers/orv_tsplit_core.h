// Splitting of the acquisition stream into events ("tsplit").
//
// Acquisition blocks arrive one per unit of work and are joined in a stream buffer
// while their block numbers rise (a block whose number is not greater than the
// buffer's starts a new buffer). In triggered mode the trigger set is evaluated over
// the whole buffer on every block, and each passage becomes one event: the samples
// from the idle margin I (= sampling rate x min_idle_time__s) before its first
// triggered sample to I after its last, where a passage ends at the first quiet gap
// of at least I. One passage is cut per block; the buffer then keeps the I samples
// before the next triggered stretch. While nothing triggers the buffer is cut back to
// its last I samples (complement mode first moves the rest into the complement buffer,
// emitted as one event when something triggers again or when it reaches the maximum
// event length). A buffer longer than max_event_length__s whole seconds is handed on
// under "dump".
//
// Every event gets a copy of the configuration under the module's base name and,
// unless no_diags, a diagnostic block of what the triggers saw (see add_diagnostics);
// with save_txt_files its channel table goes under "save" as an ORV_TXT.
//
// Configuration "<base name>.conf":
//   [global]  max_event_length__s  unsigned, default 120
//             min_idle_time__s     float > 0, required in triggered mode; elsewhere
//                                  default 1 s (a value not above 0 also gives 1 s)
//             complement_trigger, no_diags, save_txt_files   bool, default false
//             psdp_mode, block_mode, chop_mode   bool, default false; at most one
//   [psdp]    block_length__s (required, power of 2), min_length__% (default 100),
//             dump_unused_data
//   [block]   block_length__s (required, power of 2), unconditional,
//             prepend__s (required unless unconditional, below block_length__s)
//   [chop]    block_length__s (required, power of 2)
//   trigger sections: see orv_triggers.h
//
// Blocks go to triggered splitting unless psdp_mode or block_mode is on; events go to
// chop splitting in chop mode and to the splitting of events otherwise.
//
// Block mode: unconditional, the buffer becomes an event whenever it holds exactly
// block_length__s seconds (a buffer a block would carry past that starts again with
// the block); the blocks themselves travel on. Triggered, the blocks are kept: while
// idle the buffer is cut back to its last prepend__s seconds; a block in which the
// trigger set fires starts or extends an event, which is emitted once the buffer holds
// at least block_length__s seconds and prepend__s seconds after the last block that
// fired. An event still firing past max_event_length__s (or block_length__s) goes
// under "dump".
// Chop mode: an event is cut into consecutive events of exactly block_length__s
// seconds, each a full copy of it but for its samples and diagnostics; a remainder is
// dropped.
// Splitting of events: an event in which nothing triggers is dropped. Every quiet gap
// after the first that lasts at least min_idle_time__s (m samples) is a candidate; with
// g candidates the first g - 1 split the event into g new events, each keeping m quiet
// samples on either side of a split, numbered from the event counter. Without a
// candidate the event travels on with the next number.
// PSDP mode: blocks are collected into pieces of at least block_length__s seconds. A
// piece with unusable or drifted trigger channels, or triggered for more than
// (100 - min_length__%) percent of its samples, is rejected (under "dump" with
// dump_unused_data); otherwise its triggered stretches are set to each usable channel's
// offset at sample 0 and it travels on as an event.
#pragma once

#include "workers/orv_core_base.h"
#include "workers/orv_triggers.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class ORV_ACQ_Data;
class ORV_Conf;
class ORV_Event;

class ORV_TSplit_Core : public ORV_Core_Base {
public:
    // The quiet gap that ends a passage when no triggered-mode configuration set one.
    static constexpr float default_min_idle_time = 1.0f;
    static constexpr uint32_t default_max_event_length = 120;

    ORV_TSplit_Core(const std::string& module_name, const std::string& chain_name);
    ~ORV_TSplit_Core() override;

    // The type name under which the factory makes this core.
    static std::string core_name();

    Entry entry() override;
    int work(ORV_Object* data) override;
    // 0, or -1 after logging why the configuration is refused; the core stays
    // unconfigured from the start of the call until it succeeds.
    int load_conf(const ORV_Conf& c);

    // Mode entries on the current unit of work; each returns 0.
    int process_acqdata();
    int process_block();
    int process_chop();
    int process_event();
    int process_psdp();

private:
    // What one evaluation of the trigger set gives.
    struct Evaluation {
        Intervals<unsigned int> triggered;
        ORV_Triggers::Interval_Map channels;
        ORV_Triggers::Interval_Map conditions;
        std::set<uint32_t> invalid;
        std::set<uint32_t> drifted;
    };
    enum class On_Missing_Channel { abort, skip };

    Evaluation evaluate(const ORV_ACQ_Data& data, const bool& ignore_drift) const;
    // The unit's data object as a stream block, or null; a sampling rate of 0 throws.
    ORV_ACQ_Data* stream_block(const char* signature);
    // Continuity and append of a stream block (taken over when it starts a buffer,
    // unless keep_block); true when it started a new buffer. An incompatible block
    // throws, the buffer as it was.
    bool join_block(ORV_ACQ_Data& block, const bool& keep_block);
    // Hands the buffer on under "dump" as too long (logged, flag set) and forgets it.
    void drop_buffer(const char* signature);
    // head, the channel numbers counted from 1 joined by ", ", tail.
    static std::string channel_message(const std::string& head, const std::set<uint32_t>& channels,
                                       const std::string& tail);
    // The first count samples of the buffer.
    ORV_ACQ_Data head(const uint32_t& count) const;
    // A new event holding data and a copy of the configuration under the base name.
    std::unique_ptr<ORV_Event> new_event(ORV_ACQ_Data&& data) const;
    // Puts the event under "data" and, with save_txt_files, its table under "save".
    void emit(std::unique_ptr<ORV_Event> event);
    // Emits the complement buffer as an event and forgets it.
    void emit_complement();
    // The channel table of the event (no header, time and offset-free samples) under
    // "save", named after the unit of work.
    void save_text(const ORV_Event& event);
    // Stores in the event's diagnostics, under the base name, a block of the data's
    // rate, length and anchors with a copy of every trigger channel and digital
    // channels of the triggered runs per trigger ("trg<N>"), per condition
    // ("cond<K>") and of the whole set ("tsplit"), each moved down by shift samples.
    // A trigger channel beyond the data is logged (128, flag set); false when the
    // caller asked to abort there.
    bool add_diagnostics(ORV_Event& event, const ORV_ACQ_Data& data, const Evaluation& evaluation,
                         const uint32_t& shift, const std::string& function, const On_Missing_Channel& on_missing);
    // Samples of the idle margin at this rate.
    uint32_t idle_margin(const uint32_t& rate) const;

    std::unique_ptr<ORV_Conf> conf;
    ORV_Triggers triggers;
    float min_idle_time = default_min_idle_time;
    // Blocks of the stream not yet cut, and untriggered data waiting to be emitted.
    std::unique_ptr<ORV_ACQ_Data> buffer;
    std::unique_ptr<ORV_ACQ_Data> complement_buffer;
    uint32_t event_counter = 0;
    bool complement_trigger = false;
    bool psdp_mode = false;
    uint32_t psdp_block_length = 1;
    float psdp_min_length = 1.0f;
    bool psdp_dump_unused_data = false;
    uint32_t max_event_length = default_max_event_length;
    bool no_diags = false;
    bool block_mode = false;
    uint32_t block_length = 0;
    bool block_unconditional = false;
    uint32_t block_prepend = 0;
    // Block mode: the buffer's whole seconds when the trigger set last fired; 0 while idle.
    uint32_t triggered_length = 0;
    bool save_txt_files = false;
    bool chop_mode = false;
    uint32_t chop_block_length = 0;
};
