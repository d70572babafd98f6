#include "desktop/command_line.h"

#include <QByteArray>
#include <QMetaObject>
#include <ostream>
#include <string_view>

#include "desktop/local_files.h"
#include "desktop/main_window.h"

namespace desktop {

namespace {

// Qt's options that QApplication takes out of the arguments itself, with
// whether each takes a value (as the next argument, or after "=").
struct QtOption {
  std::string_view name;
  bool value;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"geometry", true},
    {"title", true},           {"icon", true},
    {"display", true},         {"name", true},
    {"session", true},         {"style", true},
    {"stylesheet", true},      {"qmljsdebugger", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},           {"testability", false},
};

// The Qt option `arg` names ("-name", "--name" or either with "=value").
const QtOption* QtOptionOf(std::string_view arg) {
  // The argument must start with "-", which the caller has checked.
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
  const auto equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  // An option without a value does not match when "=" follows: "-style=fusion" is found, but
  // "-sync=1" is not and so counts as unknown.
  for (const QtOption& option : kQtOptions)
    if (option.name == name && (equals == std::string_view::npos || option.value)) return &option;
  return nullptr;
}

// A name made absolute, without its "." parts; ".." stays, as a link may
// lead elsewhere than the folder above.
std::string Absolute(const std::string& name, const std::string& currentDirectory) {
  // Without a known current directory the name stays as given: the loader
  // looks it up there.
  if (name.front() != '/' && currentDirectory.empty()) return name;
  // The name must not be empty, since front() is read; the caller skips empty arguments. In
  // "/home/u", "./a//b/../c" becomes "/home/u/a/b/../c".
  std::string path = name.front() == '/' ? "" : currentDirectory;
  std::string::size_type start = 0;
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (path.empty() || path.back() != '/') path += '/';
      path += part;
    }
    // For the last part, end is the name's size, so this step moves past it and ends the loop.
    start = end + 1;
  }
  // Names such as "/" or "/." leave no parts at all.
  if (path.empty()) path = "/";
  return path;
}

constexpr char kUsage[] = "Aufruf: quillet [--help] [--version] [DATEI]\n";

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::string& currentDirectory) {
  CommandLine line;
  line.qtArguments = argc;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      // Qt's parser knows no end of options: what follows would be taken
      // as its options (-qwindowtitle, -stylesheet, -platformpluginpath).
      options = false;
      line.qtArguments = i;
      continue;
    }
    if (options && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--help" || arg == "-h") {
        line.action = CommandLine::Action::kHelp;
        return line;
      }
      if (arg == "--version") {
        line.action = CommandLine::Action::kVersion;
        return line;
      }
      const QtOption* qt = QtOptionOf(arg);
      if (!qt) {
        line.action = CommandLine::Action::kUsage;
        line.unknown = arg;
        return line;
      }
      if (qt->value && arg.find('=') == std::string::npos) ++i;  // its value follows
      continue;
    }
    if (line.file || arg.empty()) continue;  // the first file is opened
    if (auto local = LocalPathOfUri(QByteArray::fromStdString(arg)))
      line.file = *local;
    else
      line.file = Absolute(arg, currentDirectory);
  }
  return line;
}

std::optional<int> Answer(const CommandLine& line, std::ostream& out, std::ostream& err) {
  switch (line.action) {
    case CommandLine::Action::kRun:
      return std::nullopt;
    case CommandLine::Action::kHelp:
      out << kUsage
          << "Quillet, ein kleiner Pixelbild-Editor: 71 x 61 Pixel in achtfacher Vergrößerung.\n"
             "Eine genannte DATEI (ein Bild, auch als file://-URI) wird beim Start geöffnet;\n"
             "von mehreren die erste. Gespeichert wird nie etwas.\n"
             "\n"
             "  --help      diese Hilfe zeigen und beenden\n"
             "  --version   die Version zeigen und beenden\n";
      return 0;
    case CommandLine::Action::kVersion:
      out << "Quillet " << QUILLET_VERSION << "\n";
      return 0;
    case CommandLine::Action::kUsage:
      err << "quillet: unbekannte Option \u201E" << line.unknown << "\u201C\n" << kUsage;
      return 2;
  }
  return std::nullopt;
}

std::vector<char*> QtArgumentVector(char** argv, const CommandLine& line) {
  std::vector<char*> qt(argv, argv + 1 + line.qtArguments);
  qt.push_back(nullptr);
  return qt;
}

void OpenOnStart(MainWindow& window, const CommandLine& line) {
  if (!line.file) return;
  const std::string path = *line.file;
  // The call runs later from the event loop, so the lambda holds its own copy of the path and does
  // not depend on `line`. With the window as context object, Qt drops the call if the window is
  // destroyed first.
  QMetaObject::invokeMethod(
      &window, [&window, path] { window.OpenDroppedFile(path); }, Qt::QueuedConnection);
}

}  // namespace desktop
