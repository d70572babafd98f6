#include "desktop/local_files.h"

#include <QList>
#include <QMimeData>
#include <filesystem>
#include <system_error>

namespace desktop {

namespace {

// The URIs of a list as the bytes it came as (RFC 2483: one URI a line, "#"
// lines are comments), not as QUrl reads it: QUrl turns the bytes of a name
// that is no UTF-8 into U+FFFD, and such a file could not be found.
QList<QByteArray> UrisOf(const QByteArray& list) {
  QList<QByteArray> uris;
  for (QByteArray line : list.split('\n')) {
    line = line.trimmed();
    if (!line.isEmpty() && !line.startsWith('#')) uris.push_back(line);
  }
  return uris;
}

// A file manager's Copy or Cut: the action on the first line, then the URIs.
constexpr char kCopiedFiles[] = "x-special/gnome-copied-files";

}  // namespace

std::optional<std::string> LocalPathOfUri(QByteArray uri) {
  if (!uri.toLower().startsWith("file:")) return std::nullopt;
  uri.remove(0, 5);
  if (uri.startsWith("//")) {
    // A file of this machine: no host, or localhost.
    const qsizetype slash = uri.indexOf('/', 2);
    if (slash < 0) return std::nullopt;
    const QByteArray host = uri.mid(2, slash - 2).toLower();
    if (!host.isEmpty() && host != "localhost") return std::nullopt;
    uri.remove(0, slash);
  }
  if (uri.contains('?') || uri.contains('#')) return std::nullopt;
  std::string path = QByteArray::fromPercentEncoding(uri).toStdString();
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
    return std::nullopt;
  return path;
}

std::optional<std::string> OneLocalFile(const QMimeData* data) {
  if (!data) return std::nullopt;
  QList<QByteArray> uris;
  if (data->hasUrls()) {
    uris = UrisOf(data->data(QStringLiteral("text/uri-list")));
  } else if (data->hasFormat(QLatin1String(kCopiedFiles))) {
    uris = UrisOf(data->data(QLatin1String(kCopiedFiles)));
    if (uris.isEmpty() || (uris.front() != "copy" && uris.front() != "cut")) return std::nullopt;
    uris.pop_front();
  }
  if (uris.size() != 1) return std::nullopt;
  auto path = LocalPathOfUri(uris.front());
  // A regular file, or a link to one: no folder, device or pipe.
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
  return path;
}

}  // namespace desktop
