// Files of this machine named by URIs, as drags, the clipboard and launchers
// hand them over. Names are bytes: a name that is no UTF-8 comes through as
// it is.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>

class QMimeData;

namespace desktop {

// The path of a file: URI of this machine (no host, or localhost), its
// percent-escapes decoded to the bytes they stand for; nothing for any other
// URI, or one with a query or a fragment.
std::optional<std::string> LocalPathOfUri(QByteArray uri);

// The one local regular file (or link to one) that `data` names, in a URI
// list or as a file manager's copied files, if it names nothing else.
std::optional<std::string> OneLocalFile(const QMimeData* data);

}  // namespace desktop
