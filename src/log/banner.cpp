#include "log/banner.h"

#include <string>

#include "platform/console.h"

namespace tunevane {

// Lower-case "tunevane" in figlet's Graffiti lettering. Every lettering line is padded
// to the same width; the lowest strokes sit one tab further in.
const std::string_view kBanner =
    "\n"
    "\t  __                                                  \n"
    "\t_/  |_ __ __  ____   _______  _______    ____   ____  \n"
    "\t\\   __\\  |  \\/    \\_/ __ \\  \\/ /\\__  \\  /    \\_/ __ \\ \n"
    "\t |  | |  |  /   |  \\  ___/\\   /  / __ \\|   |  \\  ___/ \n"
    "\t |__| |____/|___|  /\\___  >\\_/  (____  /___|  /\\___  >\n"
    "\t\t                 \\/     \\/           \\/     \\/     \\/ \n"
    "\t\t\t\t\n"
    "\tNOW ON WINDOWS!!!!!!!!!!!!!!!!!\n"
    " \t";

void ShowBanner() {
  // A failed clear leaves the old content; the banner is written all the same.
  platform::clearConsole();
  std::string text(kBanner);
  text += '\n';
  // Nothing to report it to yet: the logger starts after the banner.
  (void)platform::stdoutSink().writeLine(text);
}

}  // namespace tunevane
