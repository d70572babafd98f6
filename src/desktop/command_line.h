// The program's command line: quillet [--help | --version] [FILE...]. Qt's
// own options (-platform, -style, ...) pass on to the application; after
// "--" every argument is a file name, and none of them reaches Qt.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

class MainWindow;

struct CommandLine {
  enum class Action {
    kRun,      // start the window, opening `file` if one is named
    kHelp,     // print the help and end
    kVersion,  // print the version and end
    kUsage,    // an unknown option: print the usage to stderr and end
  };
  Action action = Action::kRun;
  // The first file named, as bytes, made absolute against the current
  // directory; a file: URI as its local path.
  std::optional<std::string> file;
  // The option that was not understood (kUsage).
  std::string unknown;
  // How many of the arguments, from the first, Qt's own parser is given:
  // those before the "--" that ends the options, or all.
  int qtArguments = 0;
};

// Reads the arguments after the program's name. `currentDirectory` makes a
// relative name absolute.
CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::string& currentDirectory);

// Answers --help, --version or an unknown option on `out` or `err`, and gives
// the exit status the program ends with; nothing for a run.
std::optional<int> Answer(const CommandLine& line, std::ostream& out, std::ostream& err);

// The argument vector for QApplication: the program's name (argv[0]) and the
// arguments Qt is given, then a null. It points into argv, which must live
// as long as the application.
std::vector<char*> QtArgumentVector(char** argv, const CommandLine& line);

// Opens the named file once the event loop runs, right after the window is
// shown, exactly as a dropped file opens.
void OpenOnStart(MainWindow& window, const CommandLine& line);

}  // namespace desktop
