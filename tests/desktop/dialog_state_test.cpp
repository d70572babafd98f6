// The Open dialog keeps nothing between runs and reads nothing that Qt
// programs remember: this program gives Qt a configuration folder of its own
// (empty, made before the application), as a fresh user account has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/application.h"
#include "desktop/dialog_host.h"
#include "desktop/open_dialog.h"
#include "desktop/runtime_folder.h"
#include "desktop/wait.h"
#include "pictures/pictures.h"

namespace {

namespace fs = std::filesystem;

fs::path configFolder;

// A folder of its own for each test, removed afterwards.
class Folder {
 public:
  explicit Folder(const char* pattern = "quillet-state-XXXXXX") {
    std::string path = (fs::temp_directory_path() / pattern).string();
    if (::mkdtemp(path.data())) path_ = path;
  }
  ~Folder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

rt::OpenRequest RequestIn(const fs::path& folder) {
  return {"Datei öffnen", "", rt::ParseFilter(pictures::kOpenFilter), 1, 0, folder.string()};
}

// Every file below the configuration folder, with its contents.
std::string ConfigContents() {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(configFolder)) {
    all += entry.path().string() + "\n";
    if (entry.is_regular_file()) {
      std::ostringstream text;
      text << std::ifstream(entry.path()).rdbuf();
      all += text.str();
    }
  }
  return all;
}

QPushButton* Button(QDialog* d, QDialogButtonBox::StandardButton which) {
  return d->findChild<QDialogButtonBox*>()->button(which);
}

// Run first (the order of definition): the folder is still as fresh.
TEST(DialogState, AnOpenedAndCancelledAndAConfirmedDialogWriteNothing) {
  ASSERT_EQ(ConfigContents(), "");
  Folder folder;
  std::ofstream(folder.Path() / "cat.bmp") << "x";
  desktop::QtDialogHost host(nullptr);

  dt::OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
  EXPECT_FALSE(host.ShowOpen(RequestIn(folder.Path())).has_value());
  dt::OnDialog([&](QDialog* d) {
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setText(QStringLiteral("cat.bmp"));
    Button(d, QDialogButtonBox::Open)->click();
  });
  const auto chosen = host.ShowOpen(RequestIn(folder.Path()));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->fileName, (folder.Path() / "cat.bmp").string());
  dt::OnDialog([](QDialog* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
  EXPECT_FALSE(host.ShowColor(0x123456, 3).has_value());

  EXPECT_EQ(ConfigContents(), "");
}

// What a Qt program (another one, or an earlier run) remembered: another
// folder, the list view, a history.
TEST(DialogState, WhatAQtProgramRememberedIsNotRead) {
  Folder other, start;
  const std::string remembered =
      "[FileDialog]\n"
      "history=file://" +
      other.Path().string() +
      "\n"
      "lastVisited=file://" +
      other.Path().string() +
      "\n"
      "qtVersion=6.4.2\n"
      "shortcuts=file:, file://" +
      other.Path().string() +
      "\n"
      "sidebarWidth=300\n"
      "viewMode=List\n";
  const fs::path conf = configFolder / "QtProject.conf";
  std::ofstream(conf) << remembered;
  // A folder whose name is no UTF-8, which Qt cannot show: the dialog shows
  // the folder above it, not the remembered one.
  fs::create_directories(start.Path() / "caf\xe9");
  desktop::QtDialogHost host(nullptr);

  for (const fs::path& folder : {start.Path(), start.Path() / "caf\xe9"}) {
    SCOPED_TRACE(folder.string());
    bool checked = false;
    dt::OnDialog([&](QDialog* d) {
      auto* dialog = qobject_cast<desktop::OpenDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->directory().absolutePath().toStdString(), start.Path().string());
      EXPECT_EQ(dialog->viewMode(), desktop::OpenDialog::Detail);
      const QString elsewhere = QString::fromStdString(other.Path().string());
      EXPECT_FALSE(dialog->history().contains(elsewhere))
          << dialog->history().join(' ').toStdString();
      EXPECT_FALSE(dialog->sidebarUrls().contains(QUrl::fromLocalFile(elsewhere)));
      checked = true;
      Button(d, QDialogButtonBox::Cancel)->click();
    });
    host.ShowOpen(RequestIn(folder));
    EXPECT_TRUE(checked);
  }
  std::ostringstream after;
  after << std::ifstream(conf).rdbuf();
  EXPECT_EQ(after.str(), remembered);
  fs::remove(conf);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const dt::RuntimeFolder runtime;
  const Folder config("quillet-config-XXXXXX");
  if (config.Path().empty()) return 1;
  configFolder = config.Path();
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configFolder.string()));
  int status = 0;
  {
    QApplication app(argc, argv);
    desktop::PrepareApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  // Nor as the application ends.
  if (status == 0 && !fs::is_empty(configFolder)) {
    std::fprintf(stderr, "the configuration folder is no longer empty at exit\n");
    status = 1;
  }
  return status;
}
