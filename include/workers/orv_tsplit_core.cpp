#include "workers/orv_tsplit_core.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_conf_keys.h"
#include "orv/orv_event.h"
#include "orv/orv_oru.h"
#include "orv/orv_txt.h"
#include "utils/convert.h"
#include "utils/throw.h"

namespace keys = orv_keys::tsplit_core;

namespace {

// Log signatures (see orv_core_base.h): block mode (process_block) logs as process_acqdata.
const char* const load_conf_signature = "ORV_TSplit_Core::load_conf()";
const char* const process_acqdata_signature = "ORV_TSplit_Core::process_acqdata()";
const char* const process_chop_signature = "ORV_TSplit_Core::process_chop()";
const char* const process_event_signature = "ORV_TSplit_Core::process_event()";
const char* const process_psdp_signature = "ORV_TSplit_Core::process_psdp()";

std::string not_power_of_two(const std::string& section, const std::string& key)
{
    return "Value '" + section + ":" + key + "' not a power of 2";
}

std::string incompatible(const std::string& a, const std::string& b)
{
    return "Incompatible modes " + a + " and " + b + " in conf";
}

bool power_of_two(const uint32_t& v)
{
    return (v & (v - 1u)) == 0;
}

// Where one passage is cut from the buffer: samples first to last, both included;
// afterwards the buffer drops its first `trim` samples.
struct Passage {
    uint32_t first;
    uint32_t last;
    uint32_t trim;
};

// The first passage of a buffer of n samples whose triggered stretches are `triggered`,
// with idle margin I. The quiet gaps are the complement of the stretches within
// [0, n]; gap 0 is the one before the first stretch (empty when the buffer begins
// inside a stretch, which then opens the passage at sample 0). The passage closes at
// the first later gap of at least I; a last gap that leaves fewer than I samples after
// the stretch is not closed yet. The buffer is then trimmed so that it keeps the I
// samples before the next stretch (before its end when none follows).
std::optional<Passage> find_passage(const Intervals<unsigned int>& triggered, const uint32_t& n, const uint32_t& margin)
{
    Intervals<unsigned int> stretches(triggered);
    stretches.normalise();
    if (stretches.empty())
        return std::nullopt;
    std::vector<Intrvl<unsigned int>> gaps;
    if (stretches[0].l() == 0)
        gaps.emplace_back(0u, 0u);
    const Intervals<unsigned int> quiet = stretches.complement(Intrvl<unsigned int>(0u, n));
    for (size_t i = 0; i < quiet.size(); ++i)
        gaps.push_back(quiet[i]);
    for (size_t k = 1; k < gaps.size(); ++k) {
        const Intrvl<unsigned int>& gap = gaps[k];
        if (gap.length() < margin)
            continue;
        const uint64_t last = uint64_t(gap.l()) + margin;
        if (last >= n)
            return std::nullopt; // the closing margin is not complete yet
        const uint32_t first = margin < gaps[0].r() ? gaps[0].r() - margin : 0u;
        return Passage{first, static_cast<uint32_t>(last), gap.r() - margin};
    }
    return std::nullopt;
}

} // namespace

ORV_TSplit_Core::ORV_TSplit_Core(const std::string& module_name, const std::string& chain_name)
    : ORV_Core_Base(module_name, chain_name)
{
}

ORV_TSplit_Core::~ORV_TSplit_Core() = default;

std::string ORV_TSplit_Core::core_name()
{
    return "tsplit";
}

ORV_Core_Base::Entry ORV_TSplit_Core::entry()
{
    return own_conf_entry("ORV_TSplit_Core", [this](const ORV_Conf& c) { load_conf(c); }, [this] { return conf != nullptr; });
}

int ORV_TSplit_Core::work(ORV_Object* data)
{
    const std::string kind = data->class_name();
    if (kind == ORV_ACQ_Data::static_class_name()) {
        if (psdp_mode)
            return process_psdp();
        if (block_mode)
            return process_block();
        return process_acqdata();
    }
    if (kind == ORV_Event::static_class_name())
        return chop_mode ? process_chop() : process_event();
    return 0;
}

int ORV_TSplit_Core::load_conf(const ORV_Conf& c)
{
    conf.reset();
    const auto refuse = [this](const std::string& message) {
        log(orv_log::error, load_conf_signature, message, true);
        return -1;
    };
    // A required unsigned that must be a power of two; nullopt after the refusal.
    // A length of 0 is refused where it would never make progress (chop and block).
    const auto power_of_two_key = [&](const std::string& section, const std::string& key,
                                      const bool& zero_allowed) -> std::optional<uint32_t> {
        uint32_t value = 0;
        try {
            value = c.getUnsigned(section, key);
        } catch (const std::exception&) {
            refuse(missing_value(section, key));
            return std::nullopt;
        }
        if (value == 0 && !zero_allowed) {
            refuse(missing_value(section, key));
            return std::nullopt;
        }
        if (!power_of_two(value)) {
            refuse(not_power_of_two(section, key));
            return std::nullopt;
        }
        return value;
    };

    try {
        max_event_length = c.getUnsigned(keys::global, keys::max_event_length_s);
    } catch (...) {
        max_event_length = default_max_event_length;
    }
    try {
        triggers.conf(c);
    } catch (const std::invalid_argument& e) {
        return refuse(std::string(e.what()) + " in conf");
    }
    complement_trigger = c.getBool(keys::global, keys::complement_trigger, false);
    no_diags = c.getBool(keys::global, keys::no_diags, false);
    psdp_mode = c.getBool(keys::global, keys::psdp_mode, false);
    block_mode = c.getBool(keys::global, keys::block_mode, false);
    chop_mode = c.getBool(keys::global, keys::chop_mode, false);

    if (psdp_mode && block_mode)
        return refuse(incompatible(keys::psdp_mode, keys::block_mode));
    if (psdp_mode && chop_mode)
        return refuse(incompatible(keys::psdp_mode, keys::chop_mode));
    if (block_mode && chop_mode)
        return refuse(incompatible(keys::block_mode, keys::chop_mode));

    if (psdp_mode) {
        const auto length = power_of_two_key(keys::psdp, keys::psdp_block_length_s, true);
        if (!length)
            return -1;
        psdp_block_length = *length;
        try {
            psdp_min_length = c.getFloat(keys::psdp, keys::min_length_pct) * 0.01f;
        } catch (const std::exception&) {
            psdp_min_length = 1.0f;
        }
        psdp_dump_unused_data = c.getBool(keys::psdp, keys::dump_unused_data, false);
    } else if (block_mode) {
        const auto length = power_of_two_key(keys::block, keys::block_block_length_s, false);
        if (!length)
            return -1;
        block_length = *length;
        block_unconditional = c.getBool(keys::block, keys::unconditional, false);
        if (block_unconditional) {
            block_prepend = 0;
        } else {
            try {
                block_prepend = c.getUnsigned(keys::block, keys::prepend_s);
            } catch (const std::exception&) {
                return refuse(missing_value(keys::block, keys::prepend_s));
            }
            if (block_prepend >= block_length)
                return refuse(std::string("'") + keys::block + ":" + keys::prepend_s + "' must be smaller than '" +
                              keys::block + ":" + keys::block_block_length_s + "' in conf");
        }
    } else if (chop_mode) {
        const auto length = power_of_two_key(keys::chop, keys::chop_block_length_s, false);
        if (!length)
            return -1;
        chop_block_length = *length;
    }

    if (psdp_mode || block_mode || chop_mode) {
        // Not required here, but blocks in chop mode and events in the other modes are
        // still split at quiet gaps.
        const float value = c.getFloat(keys::global, keys::min_idle_time_s, default_min_idle_time);
        min_idle_time = value > 0.0f ? value : default_min_idle_time;
    } else {
        try {
            min_idle_time = c.getFloat(keys::global, keys::min_idle_time_s);
        } catch (const std::exception&) {
            return refuse(missing_value(keys::global, keys::min_idle_time_s));
        }
        if (!(min_idle_time > 0.0f))
            return refuse(std::string("Invalid value '") + keys::global + ":" + keys::min_idle_time_s + "=" +
                          c.getString(keys::global, keys::min_idle_time_s) + "' in conf");
    }
    save_txt_files = c.getBool(keys::global, keys::save_txt_files, false);
    conf = c.copy();
    return 0;
}

int ORV_TSplit_Core::process_acqdata()
{
    ORV_ACQ_Data* const block = stream_block(process_acqdata_signature);
    if (!block)
        return 0;
    if (join_block(*block, false))
        event_counter = 0;
    oru()->clear(oru_tag::data);

    const uint32_t rate = buffer->sampling_rate();
    const uint32_t n = buffer->number_of_samples();
    const uint32_t margin = idle_margin(rate);
    const Evaluation evaluation = evaluate(*buffer, false);
    if (!evaluation.invalid.empty())
        log(orv_log::info, process_acqdata_signature,
            channel_message("Invalid data or missing offset in channel(s) ", evaluation.invalid, ", ignoring them"),
            false);

    if (n / rate > max_event_length) {
        if (!evaluation.drifted.empty())
            log(orv_log::info, process_acqdata_signature,
                channel_message("Channels ", evaluation.drifted, " have drifted, ignoring them"), false);
        drop_buffer(process_acqdata_signature);
        return 0;
    }

    if (evaluation.triggered.empty()) {
        if (margin >= n)
            return 0;
        if (complement_trigger) {
            if (complement_buffer)
                *complement_buffer += head(n - margin);
            else
                complement_buffer = std::make_unique<ORV_ACQ_Data>(head(n - margin));
            // Untriggered data is emitted in pieces of at most the maximum event length.
            if (complement_buffer->number_of_samples() / rate > max_event_length)
                emit_complement();
        }
        *buffer -= n - margin;
        return 0;
    }

    if (complement_trigger && complement_buffer)
        emit_complement();
    const std::optional<Passage> passage = find_passage(evaluation.triggered, n, margin);
    if (!passage)
        return 0;
    if (!complement_trigger) {
        ORV_ACQ_Data cut = buffer->slice(passage->first, passage->last);
        cut.set_block_number(event_counter);
        std::unique_ptr<ORV_Event> event = new_event(std::move(cut));
        if (!no_diags && !add_diagnostics(*event, event->acq_data, evaluation, passage->first,
                                          process_acqdata_signature, On_Missing_Channel::abort))
            return 0;
        ++event_counter;
        emit(std::move(event));
    }
    *buffer -= passage->trim;
    return 0;
}

int ORV_TSplit_Core::process_block()
{
    ORV_ACQ_Data* const block = stream_block(process_acqdata_signature);
    if (!block)
        return 0;
    const uint32_t rate = block->sampling_rate();

    if (block_unconditional) {
        const uint64_t length = uint64_t(rate) * block_length;
        // A buffer the block would carry past the event length can never match it:
        // the block starts a new buffer instead.
        if (buffer && block->block_number() > buffer->block_number() && buffer->compatible(*block) &&
            uint64_t(buffer->number_of_samples()) + block->number_of_samples() > length)
            buffer.reset();
        if (join_block(*block, true)) {
            event_counter = 0;
            triggered_length = 0;
        }
        if (buffer->number_of_samples() != length)
            return 0;
        emit(new_event(std::move(*buffer)));
        buffer.reset();
        return 0;
    }

    // Only the new block decides whether the trigger set fired.
    const Evaluation latest = evaluate(*block, true);
    if (join_block(*block, false)) {
        event_counter = 0;
        triggered_length = 0;
    }
    if (!latest.invalid.empty())
        log(orv_log::info, process_acqdata_signature,
            channel_message("Invalid data or missing offset in channel(s) ", latest.invalid, ", ignoring them"), false);
    oru()->clear(oru_tag::data);

    const uint32_t seconds = buffer->number_of_samples() / rate;
    const uint64_t need = std::max<uint64_t>(block_length, uint64_t(triggered_length) + block_prepend);
    const auto progress = [&](const char* tail) {
        log(orv_log::info, process_acqdata_signature,
            Convert::unsigned2str(seconds, 0) + "/" + std::to_string(need) + " blocks" + tail, false);
    };
    // What stays of the buffer as the start of the next event.
    const auto keep_prepend = [&] {
        if (seconds > block_prepend)
            *buffer -= size_t(rate) * (seconds - block_prepend);
    };

    if (!latest.triggered.empty()) {
        // A trigger set that keeps firing ends the event at the maximum event length.
        if (seconds > std::max(max_event_length, block_length)) {
            drop_buffer(process_acqdata_signature);
            return 0;
        }
        if (triggered_length == 0 || triggered_length != seconds) {
            log(orv_log::info, process_acqdata_signature, "Triggered", false);
            progress("");
        }
        triggered_length = seconds;
        return 0;
    }
    if (triggered_length == 0) {
        keep_prepend();
        return 0;
    }
    if (need > seconds) {
        progress("");
        return 0;
    }
    progress(", done");
    std::unique_ptr<ORV_Event> event = new_event(ORV_ACQ_Data(*buffer));
    if (!no_diags && !add_diagnostics(*event, event->acq_data, evaluate(event->acq_data, true), 0,
                                      process_acqdata_signature, On_Missing_Channel::abort)) {
        // The next block tries again, up to the maximum event length.
        if (seconds > std::max<uint64_t>(max_event_length, need))
            drop_buffer(process_acqdata_signature);
        return 0;
    }
    emit(std::move(event));
    keep_prepend();
    triggered_length = 0;
    return 0;
}

int ORV_TSplit_Core::process_chop()
{
    auto* const source = dynamic_cast<ORV_Event*>(oru()->data());
    if (!source)
        return 0;
    if (source->acq_data.sampling_rate() == 0)
        ORV_THROW(std::invalid_argument, std::string(process_chop_signature) + ": sampling rate 0");
    std::unique_ptr<ORV_Object> taken = oru()->take(oru_tag::data, 0);
    // The pieces copy everything but the samples and the diagnostics.
    const ORV_ACQ_Data data = std::exchange(source->acq_data, ORV_ACQ_Data());
    source->diagnostics.clear();
    const uint64_t length = uint64_t(data.sampling_rate()) * chop_block_length;
    for (uint64_t first = 0; first + length <= data.number_of_samples(); first += length) {
        std::unique_ptr<ORV_Event> piece = source->copy();
        piece->acq_data = data.slice(first, first + length - 1);
        emit(std::move(piece));
    }
    return 0;
}

int ORV_TSplit_Core::process_event()
{
    auto* const source = dynamic_cast<ORV_Event*>(oru()->data());
    if (!source)
        return 0;
    const ORV_ACQ_Data& data = source->acq_data;
    const uint32_t n = data.number_of_samples();
    const uint32_t margin = idle_margin(data.sampling_rate());
    const Evaluation evaluation = evaluate(data, false);
    if (!evaluation.invalid.empty())
        log(orv_log::info, process_event_signature,
            channel_message("Invalid data or missing offset in channel(s) ", evaluation.invalid, ", skipping them"),
            false);
    if (!evaluation.drifted.empty())
        log(orv_log::info, process_event_signature,
            channel_message("Channel(s) ", evaluation.drifted, " have drifted, skipping them"), false);
    if (evaluation.triggered.empty()) {
        oru()->clear(oru_tag::data);
        return 0;
    }

    // Split at the quiet gaps of at least the margin after the first gap; the last of
    // them only ends the last piece.
    const Intervals<unsigned int> gaps = evaluation.triggered.complement(Intrvl<unsigned int>(0u, n));
    std::vector<size_t> splits;
    for (size_t k = 1; k < gaps.size(); ++k)
        if (gaps[k].length() >= margin)
            splits.push_back(k);
    if (splits.empty()) {
        source->acq_data.set_block_number(event_counter++);
        return 0;
    }

    const std::unique_ptr<ORV_Object> taken = oru()->take(oru_tag::data, 0);
    for (size_t k = 0; k < splits.size(); ++k) {
        const uint32_t first = k == 0 ? 0u : gaps[splits[k - 1]].r() - margin;
        const uint32_t last = k + 1 == splits.size() ? n - 1u : gaps[splits[k]].l() + margin;
        ORV_ACQ_Data cut = data.slice(first, last);
        cut.set_block_number(event_counter);
        std::unique_ptr<ORV_Event> event = new_event(std::move(cut));
        event->texts = source->texts;
        if (!no_diags && !add_diagnostics(*event, event->acq_data, evaluation, first, process_event_signature,
                                          On_Missing_Channel::abort))
            return 0;
        event->acq_data.set_timestamp(0, data.timestamp(first, false));
        ++event_counter;
        emit(std::move(event));
    }
    return 0;
}

int ORV_TSplit_Core::process_psdp()
{
    ORV_ACQ_Data* const block = stream_block(process_psdp_signature);
    if (!block)
        return 0;
    join_block(*block, false);
    oru()->clear(oru_tag::data);
    if (buffer->number_of_samples() < uint64_t(buffer->sampling_rate()) * psdp_block_length)
        return 0;

    std::unique_ptr<ORV_Event> event = new_event(std::move(*buffer));
    buffer.reset();
    ORV_ACQ_Data& piece = event->acq_data;
    const double n = piece.number_of_samples();
    const double rate = piece.sampling_rate();
    const Evaluation evaluation = evaluate(piece, false);
    const auto reject = [&](const std::string& message) {
        log(orv_log::info, process_psdp_signature, message, psdp_dump_unused_data);
        if (psdp_dump_unused_data)
            oru()->put(oru_tag::dump, std::move(event));
        return 0;
    };
    if (!evaluation.invalid.empty())
        return reject(channel_message("Invalid data or missing offset in channel(s) ", evaluation.invalid,
                                      ", skipping this block"));
    if (!evaluation.drifted.empty())
        return reject(channel_message("Channels ", evaluation.drifted, " have drifted, skipping them"));
    if (!no_diags)
        add_diagnostics(*event, piece, evaluation, 0, process_psdp_signature, On_Missing_Channel::skip);

    const double triggered = evaluation.triggered.length(false);
    const double fraction = psdp_min_length;
    if (!(triggered <= (1.0 - fraction) * n)) {
        const float untriggered = static_cast<float>((n - triggered) / rate);
        const float required = static_cast<float>(n * fraction / rate);
        return reject("Length of untriggered data " + Convert::float2str_g(untriggered, 3) + "s less than required " +
                      Convert::float2str_g(required, 6) + "s in PSDP mode");
    }

    // The triggered stretches of every usable channel become its offset at sample 0.
    if (!evaluation.triggered.empty()) {
        for (uint32_t c = 0; c < piece.number_of_analogue_channels(); ++c) {
            ORV_ACQ_Analogue_Data& channel = piece.a(c);
            if (!channel.valid(false))
                continue;
            const float level = channel.offset(0);
            std::vector<float> samples = channel.v(false);
            for (size_t i = 0; i < evaluation.triggered.size(); ++i) {
                const Intrvl<unsigned int> stretch = evaluation.triggered[i];
                const size_t end = std::min<size_t>(stretch.r(), samples.size());
                std::fill(samples.begin() + std::min<size_t>(stretch.l(), end), samples.begin() + end, level);
            }
            channel.v(samples);
        }
    }
    emit(std::move(event));
    return 0;
}

ORV_TSplit_Core::Evaluation ORV_TSplit_Core::evaluate(const ORV_ACQ_Data& data, const bool& ignore_drift) const
{
    Evaluation e;
    e.triggered = triggers.evaluate(data, &e.channels, &e.conditions, &e.invalid, &e.drifted, ignore_drift);
    return e;
}

std::string ORV_TSplit_Core::channel_message(const std::string& head, const std::set<uint32_t>& channels,
                                             const std::string& tail)
{
    return head + join_channel_numbers(channels, 1) + tail;
}

ORV_ACQ_Data* ORV_TSplit_Core::stream_block(const char* signature)
{
    auto* block = dynamic_cast<ORV_ACQ_Data*>(oru()->data());
    if (block && block->sampling_rate() == 0)
        ORV_THROW(std::invalid_argument, std::string(signature) + ": sampling rate 0");
    return block;
}

bool ORV_TSplit_Core::join_block(ORV_ACQ_Data& block, const bool& keep_block)
{
    if (buffer && !(block.block_number() > buffer->block_number()))
        buffer.reset();
    if (!buffer) {
        buffer = keep_block ? std::make_unique<ORV_ACQ_Data>(block) : std::make_unique<ORV_ACQ_Data>(std::move(block));
        return true;
    }
    *buffer += block;
    buffer->set_block_number(block.block_number());
    return false;
}

void ORV_TSplit_Core::drop_buffer(const char* signature)
{
    oru()->put(oru_tag::dump, std::move(buffer));
    triggered_length = 0;
    log(orv_log::info, signature, "Maximum event length exceeded", true);
}

ORV_ACQ_Data ORV_TSplit_Core::head(const uint32_t& count) const
{
    return buffer->slice(0, count - 1u);
}

uint32_t ORV_TSplit_Core::idle_margin(const uint32_t& rate) const
{
    const float samples = static_cast<float>(rate) * min_idle_time;
    if (!(samples > 0.0f))
        return 0;
    if (samples >= static_cast<float>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(samples);
}

std::unique_ptr<ORV_Event> ORV_TSplit_Core::new_event(ORV_ACQ_Data&& data) const
{
    auto event = std::make_unique<ORV_Event>();
    event->acq_data = std::move(data);
    event->confs[base_name()] = *conf;
    return event;
}

void ORV_TSplit_Core::emit(std::unique_ptr<ORV_Event> event)
{
    const ORV_Event& emitted = *event;
    oru()->put(oru_tag::data, std::move(event));
    if (save_txt_files)
        save_text(emitted);
}

void ORV_TSplit_Core::emit_complement()
{
    std::unique_ptr<ORV_ACQ_Data> data = std::move(complement_buffer);
    emit(new_event(std::move(*data)));
}

void ORV_TSplit_Core::save_text(const ORV_Event& event)
{
    auto txt = std::make_unique<ORV_TXT>(event.acq_data.text_table(0, false, false, false, false, false, 1));
    // Named after the event itself: one unit of work may carry several events.
    txt->set_filename(Convert::strip_extension(event.filename()));
    oru()->put(oru_tag::save, std::move(txt));
}

bool ORV_TSplit_Core::add_diagnostics(ORV_Event& event, const ORV_ACQ_Data& data, const Evaluation& evaluation,
                                      const uint32_t& shift, const std::string& function,
                                      const On_Missing_Channel& on_missing)
{
    ORV_ACQ_Data& block = event.diagnostics[base_name()] =
        ORV_ACQ_Data(data.sampling_rate(), 0, 0, data.number_of_samples(), ORV_ACQ_Data::no_block_number);
    block.set_timestamps(data.timestamps());
    const float moved = static_cast<float>(shift);

    const ORV_Triggers::Levels above = triggers.trigger_above();
    const ORV_Triggers::Levels below = triggers.trigger_below();
    const ORV_Triggers::Conditions conditions = triggers.conditions();

    const auto trigger_channels = [&](const ORV_Triggers::Levels& levels, const std::string& section, const char* sign) {
        for (const auto& [c, level] : levels) {
            if (c >= data.number_of_analogue_channels()) {
                log(orv_log::error, function,
                    "Channel " + Convert::unsigned2str(c + 1u, 0) + " (specified in " + section +
                        " section in conf) not present in data",
                    true);
                if (on_missing == On_Missing_Channel::abort)
                    return false;
                continue;
            }
            block.a(block.add_a(1)) = data.a(c);
            ORV_ACQ_Digital_Data& d = block.d(block.add_d(1));
            const auto runs = evaluation.channels.find(c);
            if (runs != evaluation.channels.end()) {
                d.assign(runs->second);
                d.intervals() -= moved;
            }
            const std::string label = "trg" + Convert::unsigned2str(c + 1u, 0);
            d.set_description(label + sign + Convert::float2str_g(level, 6) + "V) <- " + data.a(c).description());
            d.set_label(label);
        }
        return true;
    };
    if (!trigger_channels(above, orv_keys::triggers::trigger_above_V, "(>") ||
        !trigger_channels(below, orv_keys::triggers::trigger_below_V, "(<"))
        return false;

    std::string condition_labels;
    for (const auto& [k, list] : conditions) {
        ORV_ACQ_Digital_Data& d = block.d(block.add_d(1));
        const auto held = evaluation.conditions.find(k);
        if (held != evaluation.conditions.end()) {
            d.assign(held->second);
            d.intervals() -= moved;
        }
        const std::string label = "cond" + Convert::unsigned2str(k, 0);
        std::string description = label + " <- trg";
        for (size_t i = 0; i < list.size(); ++i)
            description += (i ? " trg" : "") + Convert::unsigned2str(list[i] + 1u, 0);
        d.set_description(description);
        d.set_label(label);
        condition_labels += (condition_labels.empty() ? "" : " ") + label;
    }

    ORV_ACQ_Digital_Data& whole = block.d(block.add_d(1));
    whole.assign(evaluation.triggered);
    whole.intervals() -= moved;
    whole.set_description("tsplit <- " + condition_labels);
    whole.set_label("tsplit");
    return true;
}
