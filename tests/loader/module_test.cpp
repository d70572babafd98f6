// The decoders as the program opens them: a module of their own, loaded with
// the first picture. This program links the module's client only, not the
// decoders, so that it sees what the program sees.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/loader/decoders_client.h"

namespace {

namespace fs = std::filesystem;
using rt::loader::OpenDecoders;

// Which of the decoding libraries the process has loaded.
std::vector<std::string> LoadedDecodingLibraries() {
  std::vector<std::string> found;
  // The callback must be a plain function pointer, so the lambda captures nothing and reaches
  // `found` through the data argument. It runs once for each object loaded at that moment, so the
  // result is a snapshot and has to be taken again after an opening.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        // A substring match, since loaded names carry a folder and usually a version:
        // "/usr/lib/libtiff.so.6" counts as "libtiff.so".
        for (const char* lib : {"libjpeg.so", "libtiff.so", "libwebp.so", "libgif.so"})
          if (name.find(lib) != std::string::npos)
            static_cast<std::vector<std::string>*>(data)->push_back(lib);
        // Zero keeps the walk going; any other value would end it at this object.
        return 0;
      },
      &found);
  return found;
}

// A 2 x 2 bitmap of 24 bits, bottom row first: red, green over blue, white.
std::vector<std::uint8_t> SmallBitmap() {
  // clang-format off
  return {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,      // 2 x 2, 24 bits,
      0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // 16 bytes of rows
      0, 0, 0, 0, 0, 0, 0, 0,
      0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,                    // blue, white
      0, 0, 0xFF, 0, 0xFF, 0, 0, 0,                          // red, green
  };
  // clang-format on
}

// Gives each test a folder of its own, named after the process and the test, so that runs side by
// side do not touch each other's files.
class DecodersModule : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("quillet_module_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  // Runs after a failed ASSERT too, so a test may return early without leaving its folder behind.
  void TearDown() override { fs::remove_all(folder_); }

  // The stream is a temporary that ends with its statement, so the file is flushed and closed
  // before the path is handed out.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  fs::path folder_;
};

// First in this file: nothing before it has opened the module.
TEST_F(DecodersModule, BindsTheDecodingLibrariesOnlyWhenOpened) {
  // RTLD_NOLOAD only asks whether the module is already in the process and does not load it.
  // Shuffled or repeated tests can run this one late, when the state before the first opening can
  // no longer be seen.
  if (::dlopen(QUILLET_DECODERS_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD))
    GTEST_SKIP() << "an earlier test of this run opened the module";
  EXPECT_TRUE(LoadedDecodingLibraries().empty());
  OpenDecoders(QUILLET_DECODERS_MODULE_PATH);
  // One entry for each of the four names searched for; the same library loaded from two files
  // would count twice and fail here.
  EXPECT_EQ(LoadedDecodingLibraries().size(), 4u);
}

TEST_F(DecodersModule, LoadsAndDecodesAsTheLoaderDoes) {
  const rt::loader::DecodersEntry& decoders = OpenDecoders(QUILLET_DECODERS_MODULE_PATH);
  const std::vector<std::uint8_t> bytes = SmallBitmap();
  // The same bitmap goes once through a file and once through memory, and both must give the same
  // picture. The empty region stands for the whole of it.
  for (const rt::PicturePtr& picture : {rt::loader::Load(decoders, Write("small.bmp", bytes), {}),
                                        rt::loader::Decode(decoders, bytes, {})}) {
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 2);
    // Fatal, unlike the size checks above, because the lines below read the second column.
    ASSERT_EQ(picture->region.width, 2);
    // The bitmap's last stored row is its top one, and each pixel is stored blue, green, red: the
    // bytes 0, 0, 0xFF that open that row are the red pixel at (0, 0).
    EXPECT_EQ(picture->region.at(0, 0), rt::RGB(0xFF, 0, 0));
    EXPECT_EQ(picture->region.at(1, 0), rt::RGB(0, 0xFF, 0));
    EXPECT_EQ(picture->region.at(0, 1), rt::RGB(0, 0, 0xFF));
    EXPECT_EQ(picture->region.at(1, 1), rt::RGB(0xFF, 0xFF, 0xFF));
  }
  // The region asked for is the region decoded.
  const rt::PicturePtr corner = rt::loader::Decode(decoders, bytes, {1, 1});
  ASSERT_TRUE(corner);
  // The picture keeps its full width of 2 while the decoded region shrinks to 1.
  EXPECT_EQ(corner->width, 2);
  EXPECT_EQ(corner->region.width, 1);
  EXPECT_EQ(corner->region.at(0, 0), rt::RGB(0xFF, 0, 0));
}

TEST_F(DecodersModule, GivesTheLoadersFailuresBack) {
  const rt::loader::DecodersEntry& decoders = OpenDecoders(QUILLET_DECODERS_MODULE_PATH);
  const std::vector<std::uint8_t> text = {'k', 'e', 'i', 'n', ' ', 'B', 'i', 'l', 'd'};
  const std::vector<std::uint8_t> whole = SmallBitmap();
  // Thirty bytes hold the 14 of the file header but only 16 of the 40 that follow, so the format
  // is still recognised and the failure is about the missing rest.
  const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 30);
  // The call is stored and not made here, so that its exception is thrown inside the try block
  // below. The lambdas hold references to this test's locals and must not outlive it.
  struct Case {
    std::function<rt::PicturePtr()> call;
    const char* message;
  } cases[] = {
      {[&] { return rt::loader::Load(decoders, (folder_ / "fehlt.bmp").string(), {}); },
       "Die Datei wurde nicht gefunden."},
      {[&] { return rt::loader::Load(decoders, folder_.string(), {}); },
       "Das ist ein Ordner, keine Datei."},
      {[&] { return rt::loader::Decode(decoders, text, {}); },
       "Das Dateiformat wird nicht unterstützt."},
      {[&] { return rt::loader::Load(decoders, Write("cut.bmp", cut), {}); },
       "Die Datei ist unvollständig."},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only when the call returns; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no failure, expected: " << c.message;
    } catch (const rt::RuntimeError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(DecodersModule, RefusesWhatIsNoModuleOfThisBuild) {
  // Nothing is written under this name, while the next file exists but holds only text. The two
  // need different messages: missing, and present but not loadable.
  const std::string missing = (folder_ / "decoders.so").string();
  const std::string notModule = Write("text.so", {'n', 'o', 'p', 'e'});
  const struct {
    std::string path, message;
  } cases[] = {
      {missing, "Das Modul zum Lesen von Bildern fehlt: " + missing},
      {notModule, "Das Modul zum Lesen von Bildern lässt sich nicht laden: " + notModule},
      {QUILLET_FOREIGN_MODULE_PATH, std::string("Das Modul zum Lesen von Bildern gehört nicht zu "
                                                "diesem Programm: ") +
                                        QUILLET_FOREIGN_MODULE_PATH},
  };
  for (const auto& c : cases) {
    try {
      OpenDecoders(c.path);
      ADD_FAILURE() << "opened " << c.path;
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// This test program has no module beside it, as a program whose module went
// missing: the empty name needs none, every picture fails with the message,
// each time.
TEST_F(DecodersModule, WithoutTheModuleEveryPictureFailsInGerman) {
  EXPECT_EQ(rt::LoadPicture(""), nullptr);
  const std::string file = Write("small.bmp", SmallBitmap());
  const std::vector<std::uint8_t> bytes = SmallBitmap();
  // The second round shows that a failed opening leaves nothing behind that would make the next
  // call succeed or fail differently.
  for (int round = 0; round < 2; ++round) {
    // The inner handler checks the text and throws again, so that the outer macro still sees the
    // exception and checks its type.
    EXPECT_THROW(
        {
          try {
            rt::LoadPicture(file);
          } catch (const rt::RuntimeError& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The slash demands an absolute path; the rest depends on where the test program
            // lies.
            EXPECT_EQ(std::string(e.what()).rfind("Das Modul zum Lesen von Bildern fehlt: /", 0),
                      0u)
                << e.what();
            throw;
          }
        },
        rt::RuntimeError);
    EXPECT_THROW(rt::DecodePicture(bytes), rt::RuntimeError);
  }
}

}  // namespace
