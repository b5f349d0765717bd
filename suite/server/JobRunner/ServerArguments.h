#pragma once

#include <string>
#include <vector>

#include "suite/server/JobRunner/Runner.h"

namespace jobrunner {

/* What the command line of vkrunner asks for:

     vkrunner [--db FILE] [--workers N] [--lease SECONDS] [--time-limit SECONDS]
              [--notice-lease SECONDS] [--poll MS] [--memory-limit MB]
              [--work-folder DIR]... [--now "yyyy-mm-dd hh:nn:ss"] [--once]

   Options starts from the defaults given (the configured database, the
   memory limit of the environment); each option given replaces its field.
   WorkFolders holds the --work-folder folders, each ending in "/", in their
   order; --now sets a clock that stands still at that local time. */
struct Arguments {
  TRunnerOptions Options;
  bool Help = false;
};

/* Parses the arguments after the program name. Raises platform::EConvertError
   with a message for the user for an unknown option, a missing value, a
   number out of range or a time that is not one. */
Arguments ParseArguments(const std::vector<std::string>& args, TRunnerOptions defaults = {});

/* The usage text printed for --help and after a bad argument. */
const char* UsageText();

}  // namespace jobrunner
