// The main window's export and save commands: file names, contents, the export
// directory, and what a failed write leaves behind.
#include "app/eventviewermain.h"
#include "orv/orv_fs.h"
#include "orv/orv_kvd.h"
#include "orv/orv_packed_object.h"
#include "orv/orv_vehicle.h"
#include "utils/convert.h"

#include "scripted_ui.h"
#include "temp_dir.h"

#include <QAction>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Two strain channels w01, w02 (channel c holds c + 1 plus a ramp), one axle detector
// axle12, first sample at 2010-05-12 13:45:30.125, one weighed vehicle.
ORV_Event MakeEvent(unsigned samples = 100)
{
    ORV_Event event(ORV_ACQ_Data(512, 2, 1, samples, 7));
    event.acq_data.set_timestamp(0, Timestamp(1273671930, 125000));
    for (unsigned c = 0; c < 2; ++c) {
        std::vector<float> v(samples);
        for (unsigned k = 0; k < samples; ++k)
            v[k] = static_cast<float>(c + 1) + 0.01f * static_cast<float>(k);
        event.acq_data.a(c).v(v);
        event.acq_data.a(c).set_label("w0" + std::to_string(c + 1));
    }
    event.acq_data.d(0).set_label("axle12");
    event.acq_data.d(0).intervals().add(Intrvl<float>(10, 20));
    ORV_Vehicle vehicle;
    vehicle.lane = 0;
    vehicle.subclass = 1;
    vehicle.axles.emplace_back(12.0f, 0.0f, 0.05f, 50.0f, 50.0f, 0.0f);
    vehicle.axles.emplace_back(40.0f, 0.0f, 0.05f, 60.0f, 60.0f, 0.0f);
    event.weighed_vehicles.push_back(vehicle);
    return event;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<TfrmEventViewerMain>(nullptr, std::vector<std::string>{});
        w->exportDirectory = dir.path();
    }

    TframeXYGraph& Graph() { return *w->frameXYGraph; }

    // The save dialog is answered with `path`.
    void SaveAs(const std::string& path)
    {
        ui.modal = [path](QDialog& d) {
            auto& files = static_cast<QFileDialog&>(d);
            EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptSave);
            files.selectFile(QString::fromStdString(path));
            return mrOk;
        };
    }

    InstalledScriptedUi ui;
    Temp_Dir dir;
    std::unique_ptr<TfrmEventViewerMain> w;
};

} // namespace

TEST_F(ExportTest, TheCurrentEventGoesToATableAndRecordsNamedAfterItsFile)
{
    ORV_Event event = MakeEvent();
    event.set_path("/data/stations/run7.nacq");
    Graph().add_event(event);
    w->mnuIncreaseNumberofLanesClick(nullptr);
    w->mnuIgnoreOffsetsClick(nullptr);

    w->mnuExportCurrentClick(nullptr);
    std::vector<std::string> lines;
    ORV_KVD records;
    event.to_text(lines, records, 3, false, true, true);
    ASSERT_FALSE(records.object_lines().empty());
    EXPECT_EQ(file_bytes(dir / "run7.txt"), Joined(lines));
    EXPECT_EQ(file_bytes(dir / "run7.kvd"), Joined(records.object_lines()));
    EXPECT_EQ(entry_count(dir.path()), 2u);

    // Exporting again overwrites both without a question.
    w->mnuExportCurrentClick(nullptr);
    EXPECT_EQ(file_bytes(dir / "run7.txt"), Joined(lines));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ExportTest, AnEventWithoutAPathIsNamedAfterItsFirstSample)
{
    Graph().add_event(MakeEvent());
    w->mnuExportAllClick(nullptr);
    EXPECT_FALSE(file_bytes(dir / "2010-05-12-13-45-30-125.txt").empty());
    EXPECT_FALSE(file_bytes(dir / "2010-05-12-13-45-30-125.kvd").empty());
}

TEST_F(ExportTest, ExportAllWritesEveryFramesOwnEvent)
{
    ORV_Event a = MakeEvent(100), b = MakeEvent(50);
    a.set_path("/x/a.event");
    b.set_path("/x/b.event");
    Graph().add_event(a);
    Graph().add_event(b);
    Graph().model().work()->acq_data.a(0)[0] = 99; // only in the working copy
    w->mnuExportAllClick(nullptr);
    for (const ORV_Event* e : {&a, &b}) {
        std::vector<std::string> lines;
        ORV_KVD records;
        e->to_text(lines, records, 2, false, true, false);
        EXPECT_EQ(file_bytes(dir / (Convert::basename(e->path()).substr(0, 1) + ".txt")), Joined(lines));
    }
}

TEST_F(ExportTest, TheCurrentViewGoesToATextNamedAfterTheEventAndTheView)
{
    ORV_Event event = MakeEvent(3);
    event.set_path("/data/x.event");
    event.diagnostics["../up"] = ORV_ACQ_Data(512, 1, 0, 4, 7);
    Graph().add_event(event);
    w->mnuExportCurrentViewClick(nullptr);
    const std::string text = file_bytes(dir / "x-acqdata.txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), "t\tA01:w01\tA02:w02\tD03:axle1");
    EXPECT_EQ(Joined(Graph().view_lines()), text);

    // A view name never leaves the export directory.
    Graph().cboxView->Choose(Graph().cboxView->GetItems().indexOf("../up"));
    ASSERT_EQ(Graph().view_name(), "../up");
    w->mnuExportCurrentViewClick(nullptr);
    EXPECT_FALSE(file_bytes(dir / "x-__up.txt").empty());
    EXPECT_EQ(entry_count(dir.path()), 2u);
}

TEST_F(ExportTest, WithoutAnExportDirectoryFilesGoToTheCurrentDirectory)
{
    Temp_Dir cwd;
    const Working_Dir in(cwd.path());
    ORV_Event event = MakeEvent();
    event.set_path("run7.nacq");
    Graph().add_event(event);
    w->exportDirectory.clear();
    w->mnuExportCurrentClick(nullptr);
    w->mnuExportCurrentViewClick(nullptr);
    EXPECT_FALSE(file_bytes(cwd / "run7.txt").empty());
    EXPECT_FALSE(file_bytes(cwd / "run7.kvd").empty());
    EXPECT_FALSE(file_bytes(cwd / "run7-acqdata.txt").empty());
}

TEST_F(ExportTest, AFailedExportLeavesTheExistingFileWhole)
{
    ORV_Event event = MakeEvent();
    event.set_path("/data/run7.nacq");
    Graph().add_event(event);
    put_file(dir / "run7.txt", "old table\n");
    ::chmod((dir / "run7.txt").c_str(), 0444);
    EXPECT_THROW(w->mnuExportCurrentClick(nullptr), std::exception);
    EXPECT_EQ(file_bytes(dir / "run7.txt"), "old table\n");
    EXPECT_TRUE(file_bytes(dir / "run7.kvd").empty()) << "the records follow only a written table";
    EXPECT_EQ(entry_count(dir.path()), 1u) << "no temporary file left";
}

TEST_F(ExportTest, WithoutDataTheExportsFailAsExceptions)
{
    EXPECT_THROW(w->mnuExportCurrentClick(nullptr), std::out_of_range);
    EXPECT_THROW(w->mnuExportCurrentViewClick(nullptr), std::out_of_range);
    w->mnuExportAllClick(nullptr);
    EXPECT_EQ(entry_count(dir.path()), 0u);
}

TEST_F(ExportTest, SaveViewWritesThePartInViewAsAPackedEvent)
{
    ORV_Event event = MakeEvent(20000);
    Graph().add_event(event);
    Graph().btnStoredClick(Graph().btnStored); // samples 14880 to 19999
    const std::string path = dir / "view.event";
    std::string preset;
    ui.modal = [&](QDialog& d) {
        auto& files = static_cast<QFileDialog&>(d);
        preset = w->dlgSaveEvent->FileName.toStdString();
        EXPECT_EQ(files.nameFilters(), QStringList{"Orvel Events (*.event)"});
        files.selectFile(QString::fromStdString(path));
        return mrOk;
    };
    w->mnuSaveView->Action()->trigger();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(preset, ORV_Event(event.acq_data.slice(14880, 19999)).filename());

    const ORV_Event saved(ORV_FS(true).read_object(path));
    ASSERT_EQ(saved.acq_data.number_of_samples(), 5120u);
    EXPECT_EQ(saved.acq_data.a(1).v(false), event.acq_data.slice(14880, 19999).a(1).v(false));
    EXPECT_EQ(saved.acq_data.d(0).name(), "axle12");
    EXPECT_TRUE(saved.weighed_vehicles.empty());

    // Cancelled: nothing written.
    std::filesystem::remove(path);
    ui.modal = [](QDialog&) { return mrCancel; };
    w->mnuSaveViewClick(nullptr);
    EXPECT_EQ(entry_count(dir.path()), 0u);
}

TEST_F(ExportTest, SaveViewZoomedOutOrOntoAFileItCannotWriteSaysSo)
{
    Graph().add_event(MakeEvent(100));
    Graph().XY->SetXMin(-100);
    w->mnuSaveViewClick(nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "Sorry, cannot get view. You have probably zoomed out to more than signal length.\nTry zooming in!");
    EXPECT_EQ(ui.modalCount, 0);

    Graph().XY->SetXMin(0);
    const std::string path = dir / "old.event";
    put_file(path, "old bytes");
    ::chmod(path.c_str(), 0444);
    SaveAs(path);
    w->mnuSaveViewClick(nullptr);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, "Sorry, cannot write file.");
    EXPECT_EQ(file_bytes(path), "old bytes");
}

TEST_F(ExportTest, SaveEmptyEventWritesANewEvent)
{
    EXPECT_FALSE(w->mnuSaveEmptyEvent->GetVisible());
    const std::string path = dir / "empty.event";
    SaveAs(path);
    w->mnuSaveEmptyEventClick(nullptr);
    EXPECT_TRUE(ui.messages.empty());
    const ORV_Event saved(ORV_FS(true).read_object(path));
    EXPECT_TRUE(saved.weighed_vehicles.empty());
    EXPECT_EQ(saved.acq_data.number_of_analogue_channels(), 0u);
}

TEST_F(ExportTest, SelectDirectoryCreatesANewFolderAfterAskingAndEnablesTheExports)
{
    const std::string chosen = dir / "new";
    ui.modal = [&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(chosen));
        return mrOk;
    };
    ui.answers = {mrNo};
    w->mnuSelectDirectoryClick(nullptr);
    EXPECT_EQ(w->exportDirectory, dir.path()) << "not created: nothing changes";
    EXPECT_FALSE(std::filesystem::exists(chosen));

    ui.answers = {mrYes};
    w->mnuSelectDirectoryClick(nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(chosen));
    EXPECT_EQ(w->exportDirectory, chosen);
    EXPECT_EQ(w->mnuSelectDirectory->GetCaption().toStdString(), "&Select Directory [" + chosen + "]");
    EXPECT_TRUE(w->mnuExportCurrent->GetEnabled());
    EXPECT_TRUE(w->mnuExportAll->GetEnabled());
    EXPECT_TRUE(w->mnuExportCurrentView->GetEnabled());

    ui.modal = [](QDialog&) { return mrCancel; };
    w->mnuSelectDirectoryClick(nullptr);
    EXPECT_EQ(w->exportDirectory, chosen);
}

TEST_F(ExportTest, FileAxleModeChoosesTheFirstWeighingView)
{
    ORV_Event event = MakeEvent();
    for (const char* name : {"il1", "weigh1", "weigh2"})
        event.diagnostics[name] = ORV_ACQ_Data(512, 1, 0, 100, 7);
    Graph().add_event(event);
    w->mnuFileAxleMode->Action()->trigger();
    EXPECT_EQ(Graph().view_name(), "weigh1");
    EXPECT_TRUE(Graph().btnAxleMode->GetVisible());
}
