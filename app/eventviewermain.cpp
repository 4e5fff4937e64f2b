#include "app/eventviewermain.h"

#include "app/about.h"
#include "app/opticalfile.h"
#include "app/systemcppexception.h"
#include "orv/orv_acq_data.h"
#include "orv/orv_conf.h"
#include "orv/orv_fs.h"
#include "orv/orv_kvd.h"
#include "orv/orv_oru.h"
#include "orv/orv_packed_object.h"
#include "utils/convert.h"
#include "vala/vala_nacq_file.h"
#include "workers/orv_core_base.h"
#include "workers/orv_core_factory.h"

#include <QCoreApplication>

using namespace vcl;

TfrmEventViewerMain* frmEventViewerMain = nullptr;

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> args;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        args.push_back(all[i].toStdString());
    return args;
}

TfrmEventViewerMain::TfrmEventViewerMain(QWidget* AOwner) : TfrmEventViewerMain(AOwner, CommandLineArguments()) {}

TfrmEventViewerMain::TfrmEventViewerMain(QWidget* AOwner, std::vector<std::string> files)
    : TForm(AOwner), FCommandLine(std::move(files))
{
    Build();
    exportDirectory.clear();
    frameXYGraph = new TframeXYGraph(this);
    frameXYGraph->SetParent(GroupBox1);
    SetAlign(frameXYGraph, alClient);
    KeyPreview = true;
    frameXYGraph->clear();
    statusbarHints->SetSimpleText(Application->GetHint());
    numberOfLanes = 2;
    SetCaption(QStringLiteral("ORVEL Event View v") +
               String::fromStdString(ORV_FS::file_version(ORV_FS::program_path().c_str())));
    mnuSaveEmptyEvent->SetVisible(false);
    DoCreate();
}

TfrmEventViewerMain::~TfrmEventViewerMain()
{
    if (frmEventViewerMain == this)
        frmEventViewerMain = nullptr;
}

TMenuItem* TfrmEventViewerMain::Item(TMenuItem* parent, const char* name, const char* caption,
                                     void (TfrmEventViewerMain::*handler)(TObject*))
{
    auto* item = new TMenuItem();
    item->SetName(QString::fromLatin1(name));
    item->SetCaption(QString::fromLatin1(caption));
    if (handler)
        item->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    if (parent)
        parent->Add(item);
    else
        MainMenu1->Add(item);
    return item;
}

void TfrmEventViewerMain::Build()
{
    SetCaption(QStringLiteral("ORVEL Event View"));
    SetPosition(poScreenCenter);
    GetFont()->SetName(QStringLiteral("MS Sans Serif"));
    GetFont()->SetHeight(-11);

    MainMenu1 = std::make_unique<TMainMenu>(this);
    mnuFile = Item(nullptr, "mnuFile", "&File");
    mnuFileOpen = Item(mnuFile, "mnuFileOpen", "&Open", &TfrmEventViewerMain::mnuFileOpenClick);
    mnuSaveView = Item(mnuFile, "mnuSaveView", "Save View", &TfrmEventViewerMain::mnuSaveViewClick);
    mnuSaveEmptyEvent = Item(mnuFile, "mnuSaveEmptyEvent", "Save Empty Event",
                             &TfrmEventViewerMain::mnuSaveEmptyEventClick);
    N1 = Item(mnuFile, "N1", "-");
    mnuFileAxleMode = Item(mnuFile, "mnuFileAxleMode", "&Axle Mode", &TfrmEventViewerMain::mnuFileAxleModeClick);
    N4 = Item(mnuFile, "N4", "-");
    mnuFileExit = Item(mnuFile, "mnuFileExit", "E&xit", &TfrmEventViewerMain::mnuFileExitClick);
    mnuExport = Item(nullptr, "mnuExport", "E&xport [2 lanes]");
    mnuExport->SetEnabled(false);
    mnuSelectDirectory = Item(mnuExport, "mnuSelectDirectory", "&Select Directory [NONE]",
                              &TfrmEventViewerMain::mnuSelectDirectoryClick);
    N3 = Item(mnuExport, "N3", "-");
    mnuIncreaseNumberofLanes = Item(mnuExport, "mnuIncreaseNumberofLanes", "&Increase Number of Lanes",
                                    &TfrmEventViewerMain::mnuIncreaseNumberofLanesClick);
    mnuDecreaseNumberofLanes = Item(mnuExport, "mnuDecreaseNumberofLanes", "&Decrease Number of Lanes",
                                    &TfrmEventViewerMain::mnuDecreaseNumberofLanesClick);
    mnuIncludeEmptyChannels = Item(mnuExport, "mnuIncludeEmptyChannels", "Include &Empty Channels",
                                   &TfrmEventViewerMain::mnuIncludeEmptyChannelsClick);
    mnuIgnoreOffsets = Item(mnuExport, "mnuIgnoreOffsets", "Ignore &Offsets", &TfrmEventViewerMain::mnuIgnoreOffsetsClick);
    N2 = Item(mnuExport, "N2", "-");
    mnuExportCurrent =
        Item(mnuExport, "mnuExportCurrent", "Export &Current Event", &TfrmEventViewerMain::mnuExportCurrentClick);
    mnuExportCurrent->SetEnabled(false);
    mnuExportAll = Item(mnuExport, "mnuExportAll", "Export &All Events", &TfrmEventViewerMain::mnuExportAllClick);
    mnuExportAll->SetEnabled(false);
    mnuExportCurrentView = Item(mnuExport, "mnuExportCurrentView", "Export Current &View",
                                &TfrmEventViewerMain::mnuExportCurrentViewClick);
    mnuExportCurrentView->SetEnabled(false);
    mnuHelp = Item(nullptr, "mnuHelp", "&Help");
    mnuHelpHints = Item(mnuHelp, "mnuHelpHints", "&Hints", &TfrmEventViewerMain::mnuHelpHintsClick);
    mnuHelpHints->SetChecked(true);
    About1 = Item(mnuHelp, "About1", "&About", &TfrmEventViewerMain::About1Click);

    statusbarHints = new TStatusBar(this);
    statusbarHints->SetName(QStringLiteral("statusbarHints"));
    statusbarHints->SetHeight(19);
    statusbarHints->SetSimplePanel(true);
    statusbarHints->SetAutoHint(true);
    statusbarHints->SetShowHint(false);
    statusbarHints->SetHint(QStringLiteral("|Show or hide this hint area by using menu \"Help|Hints\""));
    SetAlign(statusbarHints, alBottom);
    GroupBox1 = new TGroupBox(this);
    GroupBox1->SetName(QStringLiteral("GroupBox1"));
    GroupBox1->SetCaption(QStringLiteral("Event"));
    SetAlign(GroupBox1, alClient);

    dlgOpenEvent = std::make_unique<TOpenDialog>(this);
    dlgOpenEvent->Filter = QStringLiteral(
        "Event files|*.event|ACQ Data files|*.acqdata|Vala NACQ files|*.nacq|Optical sensor data|*.txt");
    dlgOpenEvent->FilterIndex = 1;
    dlgOpenEvent->Options = {ofHideReadOnly, ofAllowMultiSelect, ofPathMustExist, ofFileMustExist, ofEnableSizing};
    dlgSaveEvent = std::make_unique<TSaveDialog>(this);
    dlgSaveEvent->Filter = QStringLiteral("Orvel Events|*.event");
    dlgSaveEvent->Options = {ofOverwritePrompt, ofHideReadOnly, ofEnableSizing};

    timerDraw = new TTimer(this);
    timerDraw->SetEnabled(false);
    timerDraw->SetInterval(1);
    timerDraw->SetOnTimer([this](TObject* s) { timerDrawTimer(s); });

    ApplicationEvents = std::make_unique<TApplicationEvents>(this);
    ApplicationEvents->OnException = [this](TObject* s, std::exception_ptr e) { ApplicationEventsException(s, e); };

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnKeyUp = [this](TObject* s, int& key, TShiftState shift) { FormKeyUp(s, key, shift); };
    SetClientWidth(800);
    SetClientHeight(394);
}

void TfrmEventViewerMain::FormCreate(TObject*)
{
    if (!FCommandLine.empty()) {
        LoadFiles(FCommandLine);
        timerDraw->SetEnabled(true);
    } else {
        dlgOpenEvent->InitialDir = String::fromStdString(ORV_FS::program_path());
    }
}

void TfrmEventViewerMain::timerDrawTimer(TObject*)
{
    frameXYGraph->autozoom_view(false, false, false);
    timerDraw->SetEnabled(false);
}

// --- lanes, options and help ----------------------------------------------------------

void TfrmEventViewerMain::UpdateExportCaption()
{
    mnuExport->SetCaption(String::fromStdString("E&xport [" + Convert::unsigned2str(numberOfLanes, 0) + " lanes]"));
}

void TfrmEventViewerMain::mnuIncreaseNumberofLanesClick(TObject*)
{
    ++numberOfLanes;
    UpdateExportCaption();
}

void TfrmEventViewerMain::mnuDecreaseNumberofLanesClick(TObject*)
{
    if (numberOfLanes == 0) {
        MessageBeep(0);
        return;
    }
    --numberOfLanes;
    UpdateExportCaption();
}

void TfrmEventViewerMain::mnuIncludeEmptyChannelsClick(TObject*)
{
    mnuIncludeEmptyChannels->SetChecked(!mnuIncludeEmptyChannels->GetChecked());
}

void TfrmEventViewerMain::mnuIgnoreOffsetsClick(TObject*)
{
    mnuIgnoreOffsets->SetChecked(!mnuIgnoreOffsets->GetChecked());
}

void TfrmEventViewerMain::mnuFileAxleModeClick(TObject*)
{
    frameXYGraph->set_axle_mode(true, false);
}

void TfrmEventViewerMain::mnuHelpHintsClick(TObject*)
{
    mnuHelpHints->SetChecked(!mnuHelpHints->GetChecked());
    statusbarHints->SetHeight(mnuHelpHints->GetChecked() ? 19 : 0);
}

void TfrmEventViewerMain::About1Click(TObject*)
{
    if (!frmAbout)
        Application->CreateForm(frmAbout);
    frmAbout->ShowModal();
}

void TfrmEventViewerMain::mnuFileExitClick(TObject*)
{
    Close();
}

void TfrmEventViewerMain::FormKeyUp(TObject*, int&, TShiftState) {}

void TfrmEventViewerMain::ApplicationEventsException(TObject*, std::exception_ptr E)
{
    const std::optional<String> report = UnhandledExceptionReport(E);
    if (!report)
        return;
    ApplicationEvents->CancelDispatch();
    MessageDlg(*report, mtError, {mbOK}, 0);
}

// --- loading ----------------------------------------------------------------------------

void TfrmEventViewerMain::mnuFileOpenClick(TObject*)
{
    dlgOpenEvent->DefaultExt.clear();
    dlgOpenEvent->FileName = QStringLiteral("*.event");
    if (!dlgOpenEvent->Execute())
        return;
    std::vector<std::string> files;
    for (const String& f : dlgOpenEvent->Files)
        files.push_back(f.toStdString());
    LoadFiles(files);
}

void TfrmEventViewerMain::LoadFiles(const std::vector<std::string>& files)
{
    const CursorGuard hourglass(crHourGlass);
    for (const std::string& path : files) {
        const std::string ext = Convert::lowercase(Convert::extension(path));
        bool loaded;
        if (ext == "nacq") {
            loaded = LoadNacq(path);
        } else if (ext == "txt") {
            if (!LoadOptical(path))
                return;
            loaded = true;
        } else {
            loaded = LoadPacked(path);
        }
        if (loaded)
            FileLoaded(path);
    }
    frameXYGraph->draw();
    mnuExport->SetEnabled(true);
}

void TfrmEventViewerMain::FileLoaded(const std::string& path)
{
    const std::string dir = Convert::dirname(path, false);
    dlgOpenEvent->InitialDir = String::fromStdString(dir);
    exportDirectory = dir;
    mnuSelectDirectory->SetCaption(
        String::fromStdString("&Select Directory [" + (exportDirectory.empty() ? "NONE" : exportDirectory) + "]"));
    mnuExportCurrent->SetEnabled(true);
    mnuExportAll->SetEnabled(true);
    mnuExportCurrentView->SetEnabled(true);
}

bool TfrmEventViewerMain::LoadNacq(const std::string& path)
{
    std::unique_ptr<ORV_Event> event;
    try {
        const Vala_NACQ_File file(path, 0);
        ORV_ACQ_Data data(file, 2 * numberOfLanes, 0.0f);
        event = std::make_unique<ORV_Event>();
        event->acq_data = std::move(data);
    } catch (...) {
        ShowMessage(String::fromStdString("ERROR: Cannot read file " + ORV_FS(true).basename(path)));
        return false;
    }
    event->set_path(path);
    ORV_ORU oru;
    oru.put(oru_tag::data, std::move(event));
    auto conf = std::make_unique<ORV_Conf>("offset.conf", true);
    conf->setBool("global", "nacq_mode", true);
    oru.put(oru_tag::conf, std::move(conf));
    if (const auto core = orv_core::make("offset", "offset", "main"))
        core->process(&oru);
    if (auto* processed = dynamic_cast<ORV_Event*>(oru.data()))
        frameXYGraph->add_event(std::move(*processed));
    oru.clear();
    return true;
}

bool TfrmEventViewerMain::LoadOptical(const std::string& path)
{
    OpticalFileResult result = read_optical_file(path);
    if (!result.message.empty())
        ShowMessage(String::fromStdString(result.message));
    if (!result.event)
        return false;
    frameXYGraph->add_event(std::move(*result.event));
    return true;
}

bool TfrmEventViewerMain::LoadPacked(const std::string& path)
{
    std::unique_ptr<ORV_Packed_Object> packed;
    try {
        packed = std::make_unique<ORV_Packed_Object>(ORV_FS(true).read_object(path));
    } catch (const std::exception& e) {
        ShowMessage(String::fromStdString("Cannot read file " + path + ": " + e.what()));
        return false;
    }
    try {
        // The packed form goes before the intake takes the data.
        const std::string kind = packed->class_name();
        if (kind == "acqdata") {
            ORV_ACQ_Data data(*packed);
            packed.reset();
            frameXYGraph->AddAcqData(std::move(data));
        }
        if (kind == "event") {
            ORV_Event event(*packed);
            packed.reset();
            frameXYGraph->add_event(std::move(event));
        }
    } catch (const std::exception& e) {
        ShowMessage(String::fromStdString("Cannot display file " + path + ": " + e.what()));
        return false;
    }
    return true;
}

// --- export and save --------------------------------------------------------------------

namespace {

// One path component made from a name taken from data: separators become "_", and so
// does every run of two or more points, so the name cannot climb out of its folder.
std::string PlainFileName(const std::string& name)
{
    std::string plain;
    plain.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '/' || c == '\\' || c == '\0') {
            plain += '_';
        } else if (c == '.' && i + 1 < name.size() && name[i + 1] == '.') {
            while (i + 1 < name.size() && name[i + 1] == '.')
                ++i;
            plain += '_';
        } else {
            plain += c;
        }
    }
    return plain;
}

} // namespace

std::string TfrmEventViewerMain::ExportName(const ORV_Event& event)
{
    const std::string path = event.path();
    if (!path.empty())
        return PlainFileName(Convert::strip_extension(Convert::basename(path)));
    return event.acq_data.timestamp(0, false).date_time_string("-", true);
}

std::string TfrmEventViewerMain::ExportPath(const std::string& file) const
{
    return exportDirectory.empty() ? file : exportDirectory + "/" + file;
}

void TfrmEventViewerMain::ExportEvent(const ORV_Event& event)
{
    std::vector<std::string> lines;
    ORV_KVD records;
    const CursorGuard hourglass(crHourGlass);
    event.to_text(lines, records, numberOfLanes, mnuIncludeEmptyChannels->GetChecked(), true,
                  mnuIgnoreOffsets->GetChecked());
    const std::string name = ExportName(event);
    const ORV_FS fs(true);
    fs.write_lines(ExportPath(name + ".txt"), lines);
    fs.write_lines(ExportPath(name + ".kvd"), records.object_lines());
}

void TfrmEventViewerMain::mnuExportCurrentClick(TObject*)
{
    ExportEvent(*frameXYGraph->current_event());
}

void TfrmEventViewerMain::mnuExportAllClick(TObject*)
{
    for (const ORV_Event* event : frameXYGraph->events())
        ExportEvent(*event);
}

void TfrmEventViewerMain::mnuExportCurrentViewClick(TObject*)
{
    const CursorGuard hourglass(crHourGlass);
    const std::vector<std::string> lines = frameXYGraph->view_lines();
    const std::string name = ExportName(*frameXYGraph->current_event());
    ORV_FS(true).write_lines(ExportPath(name + "-" + PlainFileName(frameXYGraph->view_name()) + ".txt"), lines);
}

void TfrmEventViewerMain::SaveEvent(const ORV_Event& event)
{
    dlgSaveEvent->FileName = String::fromStdString(event.filename());
    if (!dlgSaveEvent->Execute())
        return;
    try {
        ORV_FS(true).write_object(dlgSaveEvent->FileName.toStdString(), event, false);
    } catch (...) {
        ShowMessage(QStringLiteral("Sorry, cannot write file."));
    }
}

void TfrmEventViewerMain::mnuSaveViewClick(TObject*)
{
    ORV_Event view;
    try {
        view = frameXYGraph->current_view();
    } catch (...) {
        ShowMessage(QStringLiteral("Sorry, cannot get view. You have probably zoomed out to more than signal "
                                   "length.\nTry zooming in!"));
        return;
    }
    SaveEvent(view);
}

void TfrmEventViewerMain::mnuSaveEmptyEventClick(TObject*)
{
    SaveEvent(ORV_Event());
}

void TfrmEventViewerMain::mnuSelectDirectoryClick(TObject*)
{
    String directory = String::fromStdString(exportDirectory);
    if (!SelectDirectory(directory, {sdAllowCreate, sdPerformCreate, sdPrompt}, 0))
        return;
    exportDirectory = directory.toStdString();
    mnuSelectDirectory->SetCaption(String::fromStdString("&Select Directory [" + exportDirectory + "]"));
    mnuExportCurrent->SetEnabled(true);
    mnuExportAll->SetEnabled(true);
    mnuExportCurrentView->SetEnabled(true);
}
