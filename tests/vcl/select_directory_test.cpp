// The directory dialog that lets a new folder be named, driven as a user drives it: the
// dialog is shown, a name typed, Enter pressed or the button clicked, and what the
// dialog itself then decides is the answer.
#include "vcl/dialogs.h"

#include "scripted_ui.h"
#include "temp_dir.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace vcl;

namespace {

class SelectDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(dir / "old"); }

    // Plays the user: shows the dialog, does `act` to it, and answers what the dialog
    // decided (OK only when it accepted).
    void Play(const std::function<void(QFileDialog&)>& act)
    {
        ui.modal = [act](QDialog& d) {
            auto& files = static_cast<QFileDialog&>(d);
            files.show();
            act(files);
            const bool accepted = files.result() == QDialog::Accepted;
            files.hide();
            return accepted ? mrOk : mrCancel;
        };
    }

    static QLineEdit* NameBox(QFileDialog& d) { return d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    static QPushButton* OpenButton(QFileDialog& d)
    {
        return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    }
    static void TypeAndEnter(QFileDialog& d, const std::string& name)
    {
        QLineEdit* box = NameBox(d);
        ASSERT_NE(box, nullptr);
        box->setFocus();
        box->setText(QString::fromStdString(name));
        QTest::keyClick(box, Qt::Key_Return);
    }

    bool Select(String& directory)
    {
        return SelectDirectory(directory, {sdAllowCreate, sdPerformCreate, sdPrompt}, 0);
    }

    InstalledScriptedUi ui;
    Temp_Dir dir;
};

TEST_F(SelectDirectoryTest, ATypedFolderThatExistsIsChosenNotOpened)
{
    for (const std::string& typed : {std::string("old"), dir / "old"}) {
        String directory = QString::fromStdString(dir.path());
        Play([&](QFileDialog& d) { TypeAndEnter(d, typed); });
        ASSERT_TRUE(Select(directory)) << typed;
        EXPECT_EQ(directory.toStdString(), dir / "old") << typed;
        EXPECT_TRUE(ui.messages.empty()) << "nothing to create, nothing to ask";
    }
}

TEST_F(SelectDirectoryTest, WithTheNameEmptyTheButtonChoosesTheFolderShown)
{
    String directory = QString::fromStdString(dir / "old");
    bool enabled = false;
    Play([&](QFileDialog& d) {
        NameBox(d)->clear();
        enabled = OpenButton(d)->isEnabled();
        QTest::mouseClick(OpenButton(d), Qt::LeftButton);
    });
    ASSERT_TRUE(Select(directory));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(directory.toStdString(), dir / "old");
}

TEST_F(SelectDirectoryTest, ATypedNewFolderIsCreatedOnlyAfterAYes)
{
    String directory = QString::fromStdString(dir.path());
    Play([&](QFileDialog& d) { TypeAndEnter(d, "new"); });
    ui.answers = {mrNo};
    EXPECT_FALSE(Select(directory));
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    EXPECT_EQ(directory.toStdString(), dir.path());

    ui.answers = {mrYes};
    ASSERT_TRUE(Select(directory));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new"));
    EXPECT_EQ(directory.toStdString(), dir / "new");
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text.toStdString(), "The directory " + (dir / "new") + " does not exist. Create it?");
}

} // namespace
