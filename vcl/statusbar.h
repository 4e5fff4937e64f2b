// A status bar: a strip along the bottom of its parent, as wide as the parent, that
// shows one text in its simple-panel mode. With AutoHint it shows the long part of
// the hint (after '|', or the whole hint) of the control under the mouse in its own
// window, and nothing over controls without a hint.
#pragma once

#include "vcl/controls.h"

namespace vcl {

class TCustomStatusBar : public TCustomControl {
public:
    static constexpr int DefaultHeight = 19;

    explicit TCustomStatusBar(QWidget* AOwner);
    ~TCustomStatusBar() override;

    bool GetSimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool v);
    String GetSimpleText() const { return FSimpleText; }
    void SetSimpleText(const String& text);
    bool GetAutoHint() const { return FAutoHint; }
    void SetAutoHint(bool v);

protected:
    void Paint() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* parent);
    void DockAtBottom();
    void ShowHintOf(QWidget* widget);

    QWidget* FFollowed = nullptr;
    bool FSimplePanel = false;
    String FSimpleText;
    bool FAutoHint = false;
};

} // namespace vcl
