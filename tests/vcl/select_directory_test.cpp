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

#include <sys/fsuid.h>
#include <unistd.h>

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

// A folder that cannot be made is reported with the system's cause, and the answer is a
// cancel: the directory stays the one given. The parent may only be read; the superuser
// makes the folder with the file-system rights of an ordinary user (setfsuid), as a user
// without the right to write there does.
TEST_F(SelectDirectoryTest, AFolderThatCannotBeMadeIsReportedAndTheChoiceCancelled)
{
    namespace fs = std::filesystem;
    const std::string parent = dir / "locked";
    fs::create_directory(parent);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string wanted = parent + "/run2";
    String directory = QString::fromStdString(dir.path());
    Play([&](QFileDialog& d) { TypeAndEnter(d, wanted); });
    ui.answers = {mrYes};
    const bool superuser = ::geteuid() == 0;
    if (superuser)
        ::setfsuid(65534);
    const bool chosen = Select(directory);
    if (superuser)
        ::setfsuid(0);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(directory.toStdString(), dir.path()) << "the directory is unchanged";
    EXPECT_FALSE(fs::exists(wanted));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text.toStdString(), "The directory " + wanted + " does not exist. Create it?");
    EXPECT_EQ(ui.messages[1].text.toStdString(), "Could not create directory " + wanted + ": Permission denied");
    EXPECT_EQ(ui.messages[1].type, mtError);
    fs::permissions(parent, fs::perms::owner_all);
}

} // namespace
