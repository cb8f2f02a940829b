// DesktopServices: the services of the desktop that the forms use instead of calling the
// platform themselves: prompts and modal dialogs, file dialogs, help, and web addresses. A
// bundle of references; the objects belong to whoever built the bundle (main() for the
// program, the test for a test) and outlive every form that holds it.
#pragma once

namespace tessel {

class FileChooser;
class HelpSystem;
class PromptLayer;
class UrlOpener;

struct DesktopServices {
  PromptLayer& prompts;
  FileChooser& files;
  HelpSystem& help;
  UrlOpener& urls;
};

}  // namespace tessel
