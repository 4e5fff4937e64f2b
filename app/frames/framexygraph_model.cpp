#include "app/frames/framexygraph_model.h"

#include "utils/convert.h"
#include "utils/parseline.h"

#include <map>

void XYGraphModel::add(ORV_Event&& event)
{
    auto frame = std::make_unique<ORV_Event>(std::move(event));
    build_logical_block(*frame);
    frames.emplace_back(std::move(frame), false);
}

void XYGraphModel::drop_last()
{
    if (!frames.empty())
        frames.pop_back();
}

void XYGraphModel::clear()
{
    release();
    frames.clear();
}

void XYGraphModel::join()
{
    if (frames.empty())
        return;
    auto joined = std::make_unique<ORV_Event>(*frames.front().first);
    for (size_t i = 1; i < frames.size(); ++i)
        append_event(*joined, *frames[i].first);
    clear();
    frames.emplace_back(std::move(joined), false);
}

void XYGraphModel::release()
{
    view_ = nullptr;
    work_.reset();
}

void XYGraphModel::renew(size_t pos, const std::string& view_name)
{
    // The old copy goes first.
    release();
    if (pos >= frames.size())
        return;
    work_ = std::make_unique<ORV_Event>(*frames[pos].first);
    choose_view(view_name);
}

void XYGraphModel::choose_view(const std::string& name)
{
    if (!work_) {
        view_ = nullptr;
        return;
    }
    const auto block = work_->diagnostics.find(name);
    view_ = name == kEventBlock || block == work_->diagnostics.end() ? &work_->acq_data : &block->second;
}

std::string XYGraphModel::view_name_of(const ORV_ACQ_Data* block) const
{
    if (work_)
        for (const auto& [name, named] : work_->diagnostics)
            if (&named == block)
                return name;
    return kEventBlock;
}

std::vector<std::string> XYGraphModel::view_names() const
{
    std::vector<std::string> names{kEventBlock};
    if (work_)
        for (const auto& [name, block] : work_->diagnostics)
            names.push_back(name);
    return names;
}

bool XYGraphModel::commit(size_t index)
{
    if (!work_ || index >= frames.size())
        return false;
    *frames[index].first = *work_;
    frames[index].second = true;
    return true;
}

bool XYGraphModel::undo(size_t index)
{
    if (!work_ || index >= frames.size())
        return false;
    const std::string name = view_name_of(view_);
    *work_ = *frames[index].first;
    choose_view(name);
    return true;
}

void XYGraphModel::append_event(ORV_Event& event, const ORV_Event& other)
{
    const auto shift = static_cast<float>(event.acq_data.number_of_samples());
    event.acq_data += other.acq_data;
    const auto append = [shift](std::vector<ORV_Vehicle>& to, const std::vector<ORV_Vehicle>& from) {
        for (const ORV_Vehicle& vehicle : from) {
            to.push_back(vehicle);
            for (ORV_Axle& axle : to.back().axles)
                axle.t0 += shift;
        }
    };
    append(event.vehicles, other.vehicles);
    append(event.weighed_vehicles, other.weighed_vehicles);
}

void XYGraphModel::build_logical_block(ORV_Event& event)
{
    static const char* const patterns[3] = {"w(\\d+)(_(\\d+))?", "s(\\d)(\\d)(\\d)?", "a(\\d)(\\d)?"};
    const std::string any = std::string(patterns[0]) + "|" + patterns[1] + "|" + patterns[2];
    std::map<std::string, unsigned> families[3];
    bool matched = false;
    const ORV_ACQ_Data& data = event.acq_data;
    for (unsigned i = 0; i < data.number_of_analogue_channels(); ++i) {
        const std::string name = data.a(i).name();
        if (!Convert::regex_match(name, any))
            continue;
        matched = true;
        const ParseLine tokens(name, " ", 0, true);
        for (const std::string& token : tokens.tokens())
            for (int f = 0; f < 3; ++f)
                if (Convert::regex_match(token, patterns[f]))
                    families[f][token] = i;
    }
    if (!matched)
        return;
    ORV_ACQ_Data logical(data.sampling_rate(), 0, 0, data.number_of_samples(), 2147483647u);
    logical.set_timestamps(data.timestamps());
    for (const auto& family : families)
        for (const auto& [token, i] : family) {
            const uint32_t k = logical.add_a(1);
            // Shares the channel's samples.
            logical.a(k) = data.a(i);
            logical.a(k).set_label(token);
        }
    event.diagnostics["logical"] = std::move(logical);
}
