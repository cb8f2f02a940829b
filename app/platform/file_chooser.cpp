/*
 * Turns the settings into a QFileDialog, runs it, and writes the caller's name only at the end, so
 * both false returns leave it untouched.
 */
#include "platform/file_chooser.h"

#include <QFileDialog>
#include <QStringList>

namespace tessel {

bool FileChooser::Choose(QWidget* owner, const FileDialogSettings& settings,
                         QString* fileName) {
  QFileDialog dialog(owner, settings.title, settings.folder, settings.filter);
  const bool saving = settings.purpose == FileDialogSettings::Purpose::SAVE;
  dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile lets the user name a file that does not exist yet; ExistingFile insists on one that
  // does.
  dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(settings.defaultSuffix);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  *fileName = chosen.first();
  return true;
}

}  // namespace tessel
