// The main window: start-up with and without files, the loader's roads and messages,
// the lane count, the hint area, the About box and the report of uncaught exceptions.
#include "app/about.h"
#include "app/eventviewermain.h"
#include "orv/orv_fs.h"
#include "orv/orv_packed_object.h"
#include "vcl/sysutils.h"

#include "scripted_ui.h"
#include "temp_dir.h"

#include <QAction>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vcl;

namespace {

ORV_ACQ_Data MakeBlock(unsigned channels, unsigned samples)
{
    ORV_ACQ_Data data(512, channels, 0, samples, 7);
    data.set_timestamp(0, Timestamp(1273671930, 0));
    for (unsigned c = 0; c < channels; ++c) {
        std::vector<float> v(samples);
        for (unsigned k = 0; k < samples; ++k)
            v[k] = static_cast<float>(c) + 0.001f * static_cast<float>(k);
        data.a(c).v(v);
        data.a(c).set_label("w0" + std::to_string(c + 1));
    }
    return data;
}

// A previous-generation file: header, NUL, then the samples channel after channel.
// Channels 0 to 3 are detectors (lanes 1 and 2), the others strain levels.
void WriteNacq(const std::string& path, unsigned channels, unsigned samples)
{
    std::string bytes = "[global]\nsampling_rate=512\nnumber_of_channels=" + std::to_string(channels) +
                        "\nnumber_of_samples=" + std::to_string(samples) + "\ntimestamp_sec=1273671930\ntimestamp_usec=0\n";
    bytes.push_back('\0');
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < samples; ++i) {
            const float v = c < 4 ? ((i / 100) % 2 ? 4.0f : 0.0f) : 0.5f * static_cast<float>(c) + 0.001f * static_cast<float>(i);
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    put_file(path, bytes);
}

class MainWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<TfrmEventViewerMain> Open(std::vector<std::string> files = {})
    {
        return std::make_unique<TfrmEventViewerMain>(nullptr, std::move(files));
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : ui.messages)
            texts.push_back(m.text.toStdString());
        return texts;
    }

    InstalledScriptedUi ui;
    Temp_Dir dir;
    ORV_FS fs{true};
};

} // namespace

TEST_F(MainWindowTest, WithoutFilesTheGraphIsEmptyAndExportIsDisabled)
{
    auto w = Open();
    EXPECT_TRUE(w->frameXYGraph->model().frames.empty());
    EXPECT_FALSE(w->timerDraw->GetEnabled());
    EXPECT_FALSE(w->mnuExport->GetEnabled());
    EXPECT_FALSE(w->mnuSaveEmptyEvent->GetVisible());
    EXPECT_EQ(w->GetCaption(),
              "ORVEL Event View v" + String::fromStdString(ORV_FS::file_version(ORV_FS::program_path().c_str())));
    EXPECT_TRUE(w->GetCaption().startsWith("ORVEL Event View v5."));
    EXPECT_EQ(w->dlgOpenEvent->InitialDir.toStdString(), ORV_FS::program_path());
    EXPECT_EQ(w->mnuExport->GetCaption(), "E&xport [2 lanes]");
    EXPECT_EQ(w->mnuSelectDirectory->GetCaption(), "&Select Directory [NONE]");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MainWindowTest, FilesOnTheCommandLineLoadInOrderAndAutozoomOnce)
{
    ORV_Event event(MakeBlock(3, 100));
    fs.write_object(dir / "a.event", event, false);
    fs.write_object(dir / "b.acqdata", MakeBlock(2, 200), false);

    auto w = Open({dir / "a.event", dir / "b.acqdata"});
    TframeXYGraph& graph = *w->frameXYGraph;
    ASSERT_EQ(graph.model().frames.size(), 2u);
    EXPECT_EQ(graph.model().frames[0].first->acq_data.number_of_analogue_channels(), 3u);
    EXPECT_EQ(graph.model().frames[1].first->acq_data.number_of_analogue_channels(), 2u);
    EXPECT_EQ(graph.model().frames[0].first->path(), dir / "a.event");
    EXPECT_EQ(graph.model().frames[1].first->path(), "") << "a block's event carries no path";
    EXPECT_EQ(graph.lblFrame->GetCaption(), "Frame: 1/2");
    EXPECT_EQ(w->exportDirectory, dir.path());
    EXPECT_EQ(w->mnuSelectDirectory->GetCaption().toStdString(), "&Select Directory [" + dir.path() + "]");
    EXPECT_TRUE(w->mnuExport->GetEnabled());
    EXPECT_TRUE(w->mnuExportCurrent->GetEnabled());
    EXPECT_TRUE(w->mnuExportAll->GetEnabled());
    EXPECT_TRUE(w->mnuExportCurrentView->GetEnabled());

    graph.XY->SetYMax(100);
    EXPECT_TRUE(w->timerDraw->GetEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->timerDraw->GetEnabled(); }, 2000));
    EXPECT_LT(graph.XY->GetYMax(), 3.0) << "the tick zoomed the y range to the data";
    EXPECT_TRUE(ui.messages.empty());
}

// A packed file, compressed or not, event or block, opens with exactly its samples.
TEST_F(MainWindowTest, APackedFileOpensWithItsSamples)
{
    const ORV_ACQ_Data block = MakeBlock(3, 70000);
    for (const bool compress : {true, false})
        for (const char* name : {"big.event", "big.acqdata"}) {
            const std::string file = dir / ((compress ? "z" : "p") + std::string(name));
            if (std::string(name) == "big.event")
                fs.write_packed_object(file, ORV_Packed_Object(ORV_Event(block), compress), false, compress);
            else
                fs.write_packed_object(file, ORV_Packed_Object(block, compress), false, compress);
            auto w = Open({file});
            ASSERT_EQ(w->frameXYGraph->model().frames.size(), 1u) << file;
            const ORV_ACQ_Data& shown = w->frameXYGraph->model().frames[0].first->acq_data;
            ASSERT_EQ(shown.number_of_analogue_channels(), 3u) << file;
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_TRUE(std::ranges::equal(shown.a(c).samples(), block.a(c).samples())) << file << " channel " << c;
            EXPECT_TRUE(ui.messages.empty()) << file;
        }
}

TEST_F(MainWindowTest, FileOpenLoadsTheChosenFiles)
{
    fs.write_object(dir / "one.acqdata", MakeBlock(1, 50), false);
    fs.write_object(dir / "two.acqdata", MakeBlock(4, 50), false);
    auto w = Open();
    QStringList filters;
    ui.modal = [&](QDialog& d) {
        auto& files = static_cast<QFileDialog&>(d);
        filters = files.nameFilters();
        EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFiles);
        files.setDirectory(QString::fromStdString(dir.path()));
        files.selectFile("\"one.acqdata\" \"two.acqdata\"");
        return mrOk;
    };
    w->mnuFileOpen->Action()->trigger();
    EXPECT_EQ(filters.size(), 4);
    ASSERT_EQ(w->frameXYGraph->model().frames.size(), 2u);
    EXPECT_EQ(w->frameXYGraph->model().frames[1].first->acq_data.number_of_analogue_channels(), 4u);
    EXPECT_FALSE(w->timerDraw->GetEnabled());

    ui.modal = [](QDialog&) { return mrCancel; };
    w->mnuFileOpen->Action()->trigger();
    EXPECT_EQ(w->frameXYGraph->model().frames.size(), 2u);
}

TEST_F(MainWindowTest, EachFailingFileShowsItsMessageAndMovesNothing)
{
    put_file(dir / "junk.event", "not a packed object");
    put_file(dir / "junk.nacq", "no header");
    put_file(dir / "word.txt", "Timestamp A B C\n01/01/2010 00:00:00 1 x1 3\n");
    ASSERT_EQ(::mkfifo((dir / "pipe.event").c_str(), 0600), 0);
    const struct {
        std::string file;
        std::string message; // a prefix
    } cases[] = {
        {dir / "missing.event", "Cannot read file " + (dir / "missing.event") + ": "},
        {dir / "junk.event", "Cannot read file " + (dir / "junk.event") + ": "},
        {dir / "pipe.event", "Cannot read file " + (dir / "pipe.event") + ": "},
        {dir / "junk.nacq", "ERROR: Cannot read file junk.nacq"},
        {dir / "missing.txt", "Cannot open file " + (dir / "missing.txt")},
        {dir / "word.txt", "Cannot convert x1 to number"},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        auto w = Open({c.file});
        ASSERT_EQ(ui.messages.size(), 1u) << c.file;
        EXPECT_EQ(Messages()[0].rfind(c.message, 0), 0u) << Messages()[0];
        EXPECT_TRUE(w->exportDirectory.empty()) << c.file;
        EXPECT_TRUE(w->frameXYGraph->model().frames.empty());
    }
}

TEST_F(MainWindowTest, AnOpticalFailureStopsTheLoaderButOthersGoOnToTheNextFile)
{
    fs.write_object(dir / "good.acqdata", MakeBlock(1, 50), false);
    put_file(dir / "word.txt", "Timestamp A B C\n01/01/2010 00:00:00 1 x1 3\n");
    auto w = Open({dir / "word.txt", dir / "good.acqdata"});
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(w->frameXYGraph->model().frames.empty()) << "the second file was not loaded";
    EXPECT_FALSE(w->mnuExport->GetEnabled());

    ui.messages.clear();
    auto v = Open({dir / "missing.event", dir / "good.acqdata"});
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(v->frameXYGraph->model().frames.size(), 1u);
    EXPECT_TRUE(v->mnuExport->GetEnabled());
}

// An optical file that ends early is shown as far as it is whole, the user is told,
// and the loader goes on.
TEST_F(MainWindowTest, AnOpticalFileThatEndsEarlyLoadsItsWholeRowsAndSaysSo)
{
    fs.write_object(dir / "good.acqdata", MakeBlock(1, 50), false);
    put_file(dir / "cut.txt", "Timestamp A B C\n01/01/2010 00:00:00 1 2 3\n01/01/2010 00:00:01 4 5");
    auto w = Open({dir / "cut.txt", dir / "good.acqdata"});
    EXPECT_EQ(Messages(), std::vector<std::string>{"File " + (dir / "cut.txt") +
                                                   " ends early: its last line (line 3) is cut short and is left out"});
    ASSERT_EQ(w->frameXYGraph->model().frames.size(), 2u);
    EXPECT_EQ(w->frameXYGraph->model().frames[0].first->acq_data.number_of_samples(), 1u);
    EXPECT_TRUE(w->mnuExport->GetEnabled());
}

TEST_F(MainWindowTest, AnUnknownClassIsSkippedSilentlyButMovesTheExportDirectory)
{
    put_file(dir / "settings.conf", "[global]\nnacq_mode=true\n");
    auto w = Open({dir / "settings.conf"});
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_TRUE(w->frameXYGraph->model().frames.empty());
    EXPECT_EQ(w->exportDirectory, dir.path());
    EXPECT_TRUE(w->mnuExportCurrent->GetEnabled());
}

TEST_F(MainWindowTest, APathWithoutFolderEmptiesTheExportDirectory)
{
    fs.write_object(dir / "block.acqdata", MakeBlock(1, 50), false);
    const Working_Dir here(dir.path());
    auto w = Open({dir / "block.acqdata", "block.acqdata"});
    EXPECT_EQ(w->frameXYGraph->model().frames.size(), 2u);
    EXPECT_EQ(w->exportDirectory, "");
    EXPECT_EQ(w->mnuSelectDirectory->GetCaption(), "&Select Directory [NONE]");
}

TEST_F(MainWindowTest, NacqFilesGoThroughTheOffsetCoreWithOrWithoutItsConfiguration)
{
    WriteNacq(dir / "A.NACQ", 6, 600);
    const Working_Dir here(dir.path());
    for (bool withConf : {false, true}) {
        if (withConf)
            put_file(dir / "offset.conf", "[global]\nmax_delta__V=0.0001\nmax_subintervals=7\n");
        auto w = Open({dir / "A.NACQ"});
        ASSERT_TRUE(ui.messages.empty());
        ASSERT_EQ(w->frameXYGraph->model().frames.size(), 1u);
        const ORV_Event& event = *w->frameXYGraph->model().frames[0].first;
        EXPECT_EQ(event.path(), dir / "A.NACQ");
        EXPECT_EQ(event.acq_data.number_of_digital_channels(), 4u) << "two per lane";
        ASSERT_EQ(event.acq_data.number_of_analogue_channels(), 2u);
        EXPECT_EQ(event.acq_data.a(0).name(), "w01");
        EXPECT_EQ(event.acq_data.a(0).has_offsets(), withConf);
    }
}

TEST_F(MainWindowTest, LaneCountCaptionsAndTheBeepAtZero)
{
    fs.write_object(dir / "block.acqdata", MakeBlock(1, 50), false);
    auto w = Open({dir / "block.acqdata"});
    const std::vector<std::pair<TMenuItem*, const char*>> steps = {
        {w->mnuDecreaseNumberofLanes, "E&xport [1 lanes]"},
        {w->mnuDecreaseNumberofLanes, "E&xport [0 lanes]"},
        {w->mnuDecreaseNumberofLanes, "E&xport [0 lanes]"},
        {w->mnuIncreaseNumberofLanes, "E&xport [1 lanes]"},
    };
    for (const auto& [item, caption] : steps) {
        item->Action()->trigger();
        EXPECT_EQ(w->mnuExport->GetCaption(), caption);
    }
    EXPECT_EQ(ui.beeps, std::vector<unsigned>{0});
    EXPECT_EQ(w->numberOfLanes, 1u);
}

TEST_F(MainWindowTest, OptionsToggleTheirCheckMarksAndHintsTheHintArea)
{
    auto w = Open();
    w->mnuIgnoreOffsets->Action()->trigger();
    w->mnuIncludeEmptyChannels->Action()->trigger();
    w->mnuIncludeEmptyChannels->Action()->trigger();
    EXPECT_TRUE(w->mnuIgnoreOffsets->GetChecked());
    EXPECT_FALSE(w->mnuIncludeEmptyChannels->GetChecked());

    w->mnuHelpHints->Action()->trigger();
    EXPECT_FALSE(w->mnuHelpHints->GetChecked());
    EXPECT_EQ(w->statusbarHints->GetHeight(), 0);
    w->mnuHelpHints->Action()->trigger();
    EXPECT_TRUE(w->mnuHelpHints->GetChecked());
    EXPECT_EQ(w->statusbarHints->GetHeight(), 19);
}

TEST_F(MainWindowTest, UncaughtStandardExceptionsAreReportedWithWhereTheyWereThrown)
{
    auto w = Open();
    const QString head = "Unhandled exception occured!\nPlease write down the following lines carefully and notify "
                         "author!\n\n";
    const std::string missing = dir / "missing.event";
    struct Case {
        const char* what;
        std::function<void()> thrower;
        QString pattern; // of the whole report; empty: no report
    };
    const Case cases[] = {
        {"a library throw", [&] { fs.read_object(missing); },
         QRegularExpression::escape(head + "ORV_FS::read_packed_object(): cannot read file '" +
                                    QString::fromStdString(missing) + "'\n") +
             ".*orv_fs\\.cpp:[1-9][0-9]*"},
        {"a throw without a site", [] { throw std::runtime_error("plain"); },
         QRegularExpression::escape(head + "plain\n:0")},
        {"a thrown int", [] { throw 42; }, {}},
        {"a layer exception", [] { throw EConvertError("'x' is not a valid floating point value"); }, {}},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        w->mnuSaveView->OnClick = [&](TObject*) { c.thrower(); };
        w->mnuSaveView->Action()->trigger();
        if (c.pattern.isEmpty()) {
            EXPECT_TRUE(ui.messages.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u) << c.what;
        EXPECT_EQ(ui.messages[0].type, mtError);
        EXPECT_TRUE(QRegularExpression("^" + c.pattern + "$", QRegularExpression::DotMatchesEverythingOption)
                        .match(ui.messages[0].text)
                        .hasMatch())
            << c.what << ": " << ui.messages[0].text.toStdString();
    }
}

TEST_F(MainWindowTest, TheAboutBoxCentresItsCreditAndClosesWithOk)
{
    auto w = Open();
    ui.modal = [](QDialog& dialog) {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "Ok")
                b->click();
        return dialog.result();
    };
    w->About1->Action()->trigger();
    ASSERT_NE(frmAbout, nullptr);
    EXPECT_EQ(ui.modalCount, 1);
    EXPECT_EQ(frmAbout->GetModalResult(), mrOk);
    const int left = frmAbout->lblAuthor->GetLeft();
    EXPECT_EQ(left, (frmAbout->GetClientWidth() - frmAbout->lblAuthor->GetWidth()) / 2);
    EXPECT_TRUE(frmAbout->lblAuthor->GetCaption().contains("\n  in cooperation with the Orvel team"));
    delete frmAbout;
    frmAbout = nullptr;
}
