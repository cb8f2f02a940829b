// FileChooser: runs the platform's file dialogs for opening and saving, from the settings a
// form keeps for each of its file-dialog components (title, filter, default suffix, folder).
// The program holds one for its whole run; forms that ask for file names are handed it. Tests
// derive from it and answer with a name of their own, or with a cancel, without blocking.
#pragma once

#include <QString>

class QWidget;

namespace tessel {

// The filter of the program's text-file dialogs: text files first, then any file.
inline constexpr char kTextFileFilter[] = "Text File (*.txt);;Any File (*)";

// What a file-dialog component of a form is set to.
struct FileDialogSettings {
  enum class Purpose { OPEN, SAVE };
  Purpose purpose = Purpose::OPEN;
  QString title;          // empty: the platform's own title
  QString filter;         // in the platform's form: "Text File (*.txt);;Any File (*)"
  QString defaultSuffix;  // appended to a name typed without one, without the dot
  QString folder;         // the folder shown first; empty: the current folder
};

class FileChooser {
 public:
  FileChooser() = default;
  virtual ~FileChooser() = default;
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  // Runs a modal file dialog set up as settings says. Returns true and stores the chosen
  // name in *fileName when the user confirmed a name; returns false and leaves *fileName
  // alone when the dialog was cancelled.
  virtual bool Choose(QWidget* owner, const FileDialogSettings& settings, QString* fileName);
};

}  // namespace tessel
