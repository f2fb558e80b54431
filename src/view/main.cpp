// arealist-view: shows display files as a caller's terminal shows them, or as web
// pages. All the work is in runView; this only gathers what the host tells.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "host/standard_output.h"
#include "view/view_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  arealist::ViewEnvironment environment;
  environment.outputIsTerminal = arealist::prepareStandardOutput();
  if (const char* noColour = std::getenv("NO_COLOR"); noColour != nullptr) {
    environment.noColour = noColour;
  }
  return arealist::runView(arguments, environment, std::cout, std::cerr);
}
