#include "application_forms.h"

#include "abkmrk.h"
#include "about.h"
#include "demo.h"
#include "idx_status_form.h"
#include "index_file_dlg.h"
#include "open_form.h"
#include "rbkmrk.h"
#include "splash.h"

namespace tessel {

ApplicationForms::ApplicationForms(const DesktopServices& services, EngineCalls& engine)
    : mainForm_(std::make_unique<TMainForm>(services, engine, *this)),
      indexFileDialog_(std::make_unique<TIndexFileDialog>()),
      indexingStatus_(std::make_unique<TIndexingStatus>()),
      aboutBox_(std::make_unique<TAboutBox>()),
      addBookmarkForm_(std::make_unique<TAddBookmarkForm>()),
      removeBookmarkForm_(std::make_unique<TRemoveBookmarkForm>()),
      openTextFileForm_(std::make_unique<TOpenTextFileForm>(services)),
      splashScreen_(std::make_unique<TSplashScreen>()) {}

// The main window goes first: closing its document may still ask questions, and it must not
// outlive the dialogs it reaches.
ApplicationForms::~ApplicationForms() { mainForm_.reset(); }

}  // namespace tessel
