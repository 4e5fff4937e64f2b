// Message boxes, the beep and the file dialogs, all through the user-interface seam
// (vcl/seam.h): a test scripts the dialog that the seam is asked to run.
#pragma once

#include "vcl/seam.h"
#include "vcl/system.h"

#include <QStringList>

class QFileDialog;

namespace vcl {

// A plain message with one OK button.
void ShowMessage(const String& text);

// A message box of the given kind and buttons; returns the modal result chosen.
TModalResult MessageDlg(const String& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);

// The system beep of a kind; 0 is the default beep.
void MessageBeep(unsigned type);

// The default beep.
void Beep();

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofAllowMultiSelect,
    ofPathMustExist,
    ofFileMustExist,
    ofEnableSizing
};
using TOpenOptions = Set<TOpenOption>;

// A file dialog. Filter is "Description|pattern|Description|pattern..."; FilterIndex
// counts from 1. Execute runs the dialog modally and on OK fills FileName and Files.
class TOpenDialog : public TObject {
public:
    explicit TOpenDialog(TObject* AOwner = nullptr);
    ~TOpenDialog() override;

    String Filter;
    int FilterIndex = 1;
    String InitialDir;
    String FileName;
    String DefaultExt;
    String Title;
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};
    // The chosen files, in the dialog's order.
    QStringList Files;

    // True when the user chose OK.
    virtual bool Execute();

protected:
    virtual bool Saving() const { return false; }
    // Sets up the Qt dialog the seam runs.
    void Prepare(QFileDialog& dialog) const;
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool Saving() const override { return true; }
};

// Asks for a directory, starting at `directory`; on OK stores the choice there and
// returns true.
bool SelectDirectory(const String& caption, const String& root, String& directory);

enum TSelectDirOpt { sdAllowCreate, sdPerformCreate, sdPrompt };
using TSelectDirOpts = Set<TSelectDirOpt>;

// Asks for a directory, starting at `directory`. With sdAllowCreate the user may name
// one that does not exist; sdPrompt then asks before accepting it and sdPerformCreate
// creates it. On OK stores the choice in `directory` and returns true.
bool SelectDirectory(String& directory, TSelectDirOpts options, int helpContext);

} // namespace vcl
