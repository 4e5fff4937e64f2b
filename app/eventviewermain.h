// The viewer's main window: the graph frame in the "Event" group box, the File,
// Export and Help menus, the hint status bar, the one-shot draw timer after a start
// with files, and the report of exceptions that no handler caught.
#pragma once

#include "app/frames/orvel_f_framexygraph.h"
#include "vcl/comctrls.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/menus.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

class TfrmEventViewerMain : public vcl::TForm {
public:
    // Loads the files named on the process's command line.
    explicit TfrmEventViewerMain(QWidget* AOwner);
    // Loads `files` as if named on the command line.
    TfrmEventViewerMain(QWidget* AOwner, std::vector<std::string> files);
    ~TfrmEventViewerMain() override;

    std::unique_ptr<vcl::TMainMenu> MainMenu1;
    vcl::TMenuItem* mnuFile;
    vcl::TMenuItem* mnuFileOpen;
    vcl::TMenuItem* N1;
    vcl::TMenuItem* mnuFileExit;
    std::unique_ptr<vcl::TOpenDialog> dlgOpenEvent;
    vcl::TStatusBar* statusbarHints;
    vcl::TMenuItem* mnuHelp;
    vcl::TMenuItem* mnuHelpHints;
    vcl::TGroupBox* GroupBox1;
    vcl::TMenuItem* About1;
    vcl::TMenuItem* mnuExportCurrent;
    vcl::TMenuItem* mnuExportAll;
    vcl::TMenuItem* mnuExport;
    vcl::TMenuItem* mnuSelectDirectory;
    vcl::TMenuItem* mnuIncreaseNumberofLanes;
    vcl::TMenuItem* mnuDecreaseNumberofLanes;
    vcl::TMenuItem* N2;
    vcl::TMenuItem* N3;
    vcl::TMenuItem* mnuIncludeEmptyChannels;
    std::unique_ptr<vcl::TApplicationEvents> ApplicationEvents;
    vcl::TTimer* timerDraw;
    vcl::TMenuItem* mnuIgnoreOffsets;
    vcl::TMenuItem* mnuSaveView;
    std::unique_ptr<vcl::TSaveDialog> dlgSaveEvent;
    vcl::TMenuItem* mnuSaveEmptyEvent;
    vcl::TMenuItem* N4;
    vcl::TMenuItem* mnuFileAxleMode;
    vcl::TMenuItem* mnuExportCurrentView;

    TframeXYGraph* frameXYGraph;
    std::string exportDirectory;
    unsigned numberOfLanes = 2;

    void FormCreate(vcl::TObject* Sender);
    void timerDrawTimer(vcl::TObject* Sender);
    void mnuFileOpenClick(vcl::TObject* Sender);
    void LoadFiles(const std::vector<std::string>& files);
    void mnuIncreaseNumberofLanesClick(vcl::TObject* Sender);
    void mnuDecreaseNumberofLanesClick(vcl::TObject* Sender);
    void mnuIncludeEmptyChannelsClick(vcl::TObject* Sender);
    void mnuIgnoreOffsetsClick(vcl::TObject* Sender);
    void mnuFileAxleModeClick(vcl::TObject* Sender);
    void mnuHelpHintsClick(vcl::TObject* Sender);
    void About1Click(vcl::TObject* Sender);
    void mnuFileExitClick(vcl::TObject* Sender);
    void FormKeyUp(vcl::TObject* Sender, int& Key, vcl::TShiftState Shift);
    void ApplicationEventsException(vcl::TObject* Sender, std::exception_ptr E);

    // Export and save.
    // Writes the event's channel table (.txt) and vehicle records (.kvd) into the
    // export directory.
    void ExportEvent(const ORV_Event& event);
    void mnuExportCurrentClick(vcl::TObject* Sender);
    void mnuExportAllClick(vcl::TObject* Sender);
    void mnuExportCurrentViewClick(vcl::TObject* Sender);
    void mnuSaveViewClick(vcl::TObject* Sender);
    void mnuSaveEmptyEventClick(vcl::TObject* Sender);
    void mnuSelectDirectoryClick(vcl::TObject* Sender);
    // The name an event is exported under: its file's name without the extension, or
    // the time of its first sample; always a plain file name.
    static std::string ExportName(const ORV_Event& event);

private:
    void Build();
    vcl::TMenuItem* Item(vcl::TMenuItem* parent, const char* name, const char* caption,
                         void (TfrmEventViewerMain::*handler)(vcl::TObject*) = nullptr);
    // One .nacq file through the offset core; false when it could not be read.
    bool LoadNacq(const std::string& path);
    // Returns false when the loader stops (a message was shown).
    bool LoadOptical(const std::string& path);
    bool LoadPacked(const std::string& path);
    void FileLoaded(const std::string& path);
    void UpdateExportCaption();
    // The export directory joined with a file name; the current directory when none.
    std::string ExportPath(const std::string& file) const;
    // Asks for a file name and writes the event there as a packed event.
    void SaveEvent(const ORV_Event& event);

    std::vector<std::string> FCommandLine;
};

extern TfrmEventViewerMain* frmEventViewerMain;

// The program's arguments after its name.
std::vector<std::string> CommandLineArguments();
