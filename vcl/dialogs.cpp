#include "vcl/dialogs.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <system_error>

namespace vcl {

namespace {

// A folder dialog in which the name of a folder that does not exist yet may be typed.
// It runs in "any file" mode, which lets such a name through, but where that mode opens
// a folder this dialog chooses it: the folder named in the name box or, with the box
// empty, the folder shown.
class TNewFolderDialog : public QFileDialog {
public:
    TNewFolderDialog()
    {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::ShowDirsOnly, true);
        FName = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (auto* box = findChild<QDialogButtonBox*>())
            FOpen = box->button(QDialogButtonBox::Open);
        if (FOpen != nullptr)
            FOpen->installEventFilter(this);
        KeepOpenOn();
    }

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && QFileInfo(chosen.first()).isDir())
            QDialog::accept();
        else
            QFileDialog::accept();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FOpen && event->type() == QEvent::EnabledChange)
            KeepOpenOn();
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // The file dialog turns its button off whenever the name box is empty.
    void KeepOpenOn()
    {
        if (FOpen != nullptr && !FOpen->isEnabled() && FName != nullptr && FName->text().isEmpty())
            FOpen->setEnabled(true);
    }

    QLineEdit* FName = nullptr;
    QPushButton* FOpen = nullptr;
};

} // namespace

void ShowMessage(const String& text)
{
    UserInterface().MessageDlg(text, mtCustom, {mbOK});
}

TModalResult MessageDlg(const String& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/)
{
    return UserInterface().MessageDlg(text, type, buttons);
}

void MessageBeep(unsigned type)
{
    UserInterface().Beep(type);
}

void Beep()
{
    MessageBeep(0);
}

TOpenDialog::TOpenDialog(TObject*) {}

TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::Prepare(QFileDialog& dialog) const
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(Saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (Saving())
        dialog.setFileMode(QFileDialog::AnyFile);
    else
        dialog.setFileMode(Options.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                               : QFileDialog::ExistingFile);
    if (!Title.isEmpty())
        dialog.setWindowTitle(Title);
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= filters.size())
            dialog.selectNameFilter(filters[FilterIndex - 1]);
    }
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt);
    QFileInfo initial(InitialDir);
    dialog.setDirectory(initial.isDir() ? InitialDir : initial.absolutePath());
    if (!FileName.isEmpty() && !FileName.contains(u'*'))
        dialog.selectFile(FileName);
}

bool TOpenDialog::Execute()
{
    QFileDialog dialog;
    Prepare(dialog);
    if (UserInterface().ShowModal(dialog) != mrOk)
        return false;
    Files = dialog.selectedFiles();
    if (Files.isEmpty())
        return false;
    FileName = Files.first();
    return true;
}

namespace {

// Runs the dialog from `directory` (when given); true with at least one path chosen.
bool RunFolderDialog(QFileDialog& dialog, const String& directory, QStringList& chosen)
{
    if (!directory.isEmpty())
        dialog.setDirectory(directory);
    if (UserInterface().ShowModal(dialog) != mrOk)
        return false;
    chosen = dialog.selectedFiles();
    return !chosen.isEmpty();
}

} // namespace

bool SelectDirectory(const String& caption, const String& /*root*/, String& directory)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setWindowTitle(caption);
    QStringList chosen;
    if (!RunFolderDialog(dialog, directory, chosen))
        return false;
    directory = chosen.first();
    return true;
}

bool SelectDirectory(String& directory, TSelectDirOpts options, int /*helpContext*/)
{
    QStringList chosen;
    if (options.Contains(sdAllowCreate)) {
        TNewFolderDialog dialog;
        if (!RunFolderDialog(dialog, directory, chosen))
            return false;
    } else {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (!RunFolderDialog(dialog, directory, chosen))
            return false;
    }
    const String path = chosen.first();
    if (!QFileInfo(path).isDir()) {
        if (!options.Contains(sdAllowCreate))
            return false;
        if (options.Contains(sdPrompt) &&
            MessageDlg(QStringLiteral("The directory ") + path + QStringLiteral(" does not exist. Create it?"),
                       mtConfirmation, {mbYes, mbNo}) != mrYes)
            return false;
        if (options.Contains(sdPerformCreate)) {
            std::error_code failure;
            std::filesystem::create_directories(QFile::encodeName(path).toStdString(), failure);
            if (failure) {
                MessageDlg(QStringLiteral("Could not create directory ") + path + QStringLiteral(": ") +
                               QString::fromLocal8Bit(failure.message().c_str()),
                           mtError, {mbOK});
                return false;
            }
        }
    }
    directory = path;
    return true;
}

} // namespace vcl
