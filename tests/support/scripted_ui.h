// A user interface for GUI tests: records message boxes, modal dialogs, beeps,
// clipboard writes and screen cursors, and answers with scripted results.
#pragma once

#include "vcl/seam.h"

#include <deque>
#include <functional>
#include <vector>

class QDialog;

struct ScriptedUi : vcl::TUserInterface {
    struct Message {
        vcl::String text;
        vcl::TMsgDlgType type;
        vcl::TMsgDlgButtons buttons;
    };

    std::vector<Message> messages;
    std::deque<vcl::TModalResult> answers;            // next message box answers; mrOk when empty
    std::function<vcl::TModalResult(QDialog&)> modal; // plays the user of a modal dialog
    int modalCount = 0;
    std::vector<unsigned> beeps;
    vcl::String clipboard;
    int clipboardWrites = 0;
    std::vector<vcl::TCursor> cursors;

    vcl::TModalResult MessageDlg(const vcl::String& text, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons) override
    {
        messages.push_back({text, type, buttons});
        if (answers.empty())
            return vcl::mrOk;
        const vcl::TModalResult r = answers.front();
        answers.pop_front();
        return r;
    }
    vcl::TModalResult ShowModal(QDialog& dialog) override
    {
        ++modalCount;
        return modal ? modal(dialog) : vcl::mrCancel;
    }
    void Beep(unsigned type) override { beeps.push_back(type); }
    vcl::String GetClipboardText() override { return clipboard; }
    void SetClipboardText(const vcl::String& text) override
    {
        clipboard = text;
        ++clipboardWrites;
    }
    void SetScreenCursor(vcl::TCursor cursor) override { cursors.push_back(cursor); }
};

// A scripted interface installed for the life of the object.
struct InstalledScriptedUi : ScriptedUi {
    InstalledScriptedUi() : guard(*this) {}
    vcl::ScopedUserInterface guard;
};
