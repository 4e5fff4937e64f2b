// Collects what is written to this thread's ACE log while it lives, instead of
// printing it: each record's priority and text.
#pragma once

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Callback.h>
#include <ace/Log_Record.h>

#include <string>
#include <utility>
#include <vector>

class Ace_Log_Capture : public ACE_Log_Msg_Callback {
public:
    Ace_Log_Capture()
    {
        ACE_Log_Msg* const log = ACE_Log_Msg::instance();
        flags_ = log->flags();
        callback_ = log->msg_callback(this);
        log->set_flags(ACE_Log_Msg::MSG_CALLBACK);
        log->clr_flags(ACE_Log_Msg::STDERR);
    }
    Ace_Log_Capture(const Ace_Log_Capture&) = delete;
    Ace_Log_Capture& operator=(const Ace_Log_Capture&) = delete;
    ~Ace_Log_Capture() override
    {
        ACE_Log_Msg* const log = ACE_Log_Msg::instance();
        log->msg_callback(callback_);
        log->clr_flags(log->flags());
        log->set_flags(flags_);
    }
    void log(ACE_Log_Record& record) override { records.emplace_back(record.type(), record.msg_data()); }

    // The texts of the records, one after the other.
    std::string text() const
    {
        std::string all;
        for (const auto& record : records)
            all += record.second;
        return all;
    }

    std::vector<std::pair<unsigned, std::string>> records;

private:
    u_long flags_ = 0;
    ACE_Log_Msg_Callback* callback_ = nullptr;
};
