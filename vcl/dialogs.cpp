#include "vcl/dialogs.h"

#include <QDir>
#include <QFileDialog>

namespace vcl {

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

bool SelectDirectory(const String& caption, const String& /*root*/, String& directory)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setWindowTitle(caption);
    if (!directory.isEmpty())
        dialog.setDirectory(directory);
    if (UserInterface().ShowModal(dialog) != mrOk)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    directory = chosen.first();
    return true;
}

bool SelectDirectory(String& directory, TSelectDirOpts options, int /*helpContext*/)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(options.Contains(sdAllowCreate) ? QFileDialog::AnyFile : QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!directory.isEmpty())
        dialog.setDirectory(directory);
    if (UserInterface().ShowModal(dialog) != mrOk)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    const String path = chosen.first();
    if (!QFileInfo(path).isDir()) {
        if (!options.Contains(sdAllowCreate))
            return false;
        if (options.Contains(sdPrompt) &&
            MessageDlg(QStringLiteral("The directory ") + path + QStringLiteral(" does not exist. Create it?"),
                       mtConfirmation, {mbYes, mbNo}) != mrYes)
            return false;
        if (options.Contains(sdPerformCreate) && !QDir().mkpath(path))
            return false;
    }
    directory = path;
    return true;
}

} // namespace vcl
