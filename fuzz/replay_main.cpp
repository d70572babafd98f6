// Runs a fuzz target over files and folders of inputs, without libFuzzer:
// the tests replay each seed corpus this way.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Turns each command-line path into inputs, descending into folders, and hands each file's bytes
// to the fuzz entry point linked in with this main. RunFile also times the call and remembers the
// slowest input for the closing summary. Results are not judged here: an input fails by crashing
// or by an exception that nothing catches, so the summary appears only when every call has
// returned.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

double slowest = 0;
std::string slowestName;

int RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const auto t0 = std::chrono::steady_clock::now();
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (ms > slowest) {
    slowest = ms;
    slowestName = path.string();
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) files += RunFile(e.path());
    } else if (std::filesystem::is_regular_file(p)) {
      files += RunFile(p);
    } else {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      return 2;
    }
  }
  // An empty corpus folder ends with status 2, so a replay that tested nothing cannot pass as a
  // success.
  if (files == 0) {
    std::fprintf(stderr, "no inputs\n");
    return 2;
  }
  std::printf("%d inputs replayed; slowest %.1f ms: %s\n", files, slowest, slowestName.c_str());
  return 0;
}
