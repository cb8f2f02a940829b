// ApplicationForms: every form of the program, created once in the start-up order (the main
// window first, then the Index File dialog, the indexing status window, the About box, the
// two bookmark dialogs, the Open Text File dialog and the splash screen) and kept until the
// program ends, so that each dialog keeps its last choices. The main window reaches the
// dialogs through it. Made by main() and by tests; the main window is destroyed first.
#pragma once

#include <memory>

#include "platform/desktop_services.h"

namespace tessel {

class EngineCalls;
class TAboutBox;
class TAddBookmarkForm;
class TIndexFileDialog;
class TIndexingStatus;
class TMainForm;
class TOpenTextFileForm;
class TRemoveBookmarkForm;
class TSplashScreen;

class ApplicationForms {
 public:
  // REQUIRES: the services and the engine outlive the forms.
  ApplicationForms(const DesktopServices& services, EngineCalls& engine);
  ~ApplicationForms();
  ApplicationForms(const ApplicationForms&) = delete;
  ApplicationForms& operator=(const ApplicationForms&) = delete;

  TMainForm& MainForm() { return *mainForm_; }
  TIndexFileDialog& IndexFileDialog() { return *indexFileDialog_; }
  TIndexingStatus& IndexingStatus() { return *indexingStatus_; }
  TAboutBox& AboutBox() { return *aboutBox_; }
  TAddBookmarkForm& AddBookmarkForm() { return *addBookmarkForm_; }
  TRemoveBookmarkForm& RemoveBookmarkForm() { return *removeBookmarkForm_; }
  TOpenTextFileForm& OpenTextFileForm() { return *openTextFileForm_; }
  TSplashScreen& SplashScreen() { return *splashScreen_; }

 private:
  std::unique_ptr<TMainForm> mainForm_;
  std::unique_ptr<TIndexFileDialog> indexFileDialog_;
  std::unique_ptr<TIndexingStatus> indexingStatus_;
  std::unique_ptr<TAboutBox> aboutBox_;
  std::unique_ptr<TAddBookmarkForm> addBookmarkForm_;
  std::unique_ptr<TRemoveBookmarkForm> removeBookmarkForm_;
  std::unique_ptr<TOpenTextFileForm> openTextFileForm_;
  std::unique_ptr<TSplashScreen> splashScreen_;
};

}  // namespace tessel
