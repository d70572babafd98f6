/*
 * Turns metafile text into pixels by matching a font request to a font file, scaling that face and
 * scan-converting its outlines into a callback. Measure and Draw take the same route: Fonts::Face
 * finds or opens the face, SetSize scales it, and Glyph and Advance step through the characters.
 * Cached faces are shared and carry their size and loaded glyph as state, so both functions hold
 * the Fonts mutex for the whole call. Spans receives each rasterised row and passes its pixels on.
 */
#include "runtime/loader/wmf_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>

#ifdef QUILLET_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <unistd.h>
#endif

namespace rt::loader::wmftext {

char32_t FromCharset(unsigned char b, int charset) {
  if (charset == 2) return 0xF000 + b;  // symbol fonts: their private-use range
  static constexpr char16_t kCp1252[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  // Windows-1252 and Latin-1 differ only in 0x80 to 0x9F, so other bytes pass through. Byte 0x93
  // takes entry 19 and becomes 0x201C; bytes without a character become 0xFFFD.
  if ((charset == 0 || charset == 1) && b >= 0x80 && b < 0xA0) return kCp1252[b - 0x80];
  return b;
}

#ifndef QUILLET_HAVE_FREETYPE

bool Available() {
  return false;
}
bool Measure(const Font&, const std::u32string&, const std::vector<double>&, Metrics&) {
  return false;
}
void Draw(const Font&, const std::u32string&, const std::vector<double>&, double, double, int, int,
          const std::function<void(int, int)>&, const std::function<bool(std::uint64_t)>&) {}

#else

namespace {

// Glyphs beyond this em size are not drawn: they would cover far more than
// any region a target shows.
constexpr double kMaxEm = 4000;

// Unused key slots are null and the search skips them, so a family may also fill all six without a
// terminator.
struct Family {
  const char* keys[6];   // lower-case parts of face names that pick the family
  const char* files[4];  // regular, bold, italic, bold italic (URW base 35)
};

// The first family with a matching key wins, so the order of the entries matters for names that
// contain keys of two families.
constexpr Family kFamilies[] = {
    {{"courier", "mono", "consol", "lucida console", "fixed", nullptr},
     {"NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-Italic",
      "NimbusMonoPS-BoldItalic"}},
    {{"narrow", nullptr},
     {"NimbusSansNarrow-Regular", "NimbusSansNarrow-Bold", "NimbusSansNarrow-Oblique",
      "NimbusSansNarrow-BoldOblique"}},
    {{"bookman", nullptr},
     {"URWBookman-Light", "URWBookman-Demi", "URWBookman-LightItalic", "URWBookman-DemiItalic"}},
    {{"palatino", "book antiqua", nullptr},
     {"P052-Roman", "P052-Bold", "P052-Italic", "P052-BoldItalic"}},
    {{"schoolbook", "century", nullptr}, {"C059-Roman", "C059-Bold", "C059-Italic", "C059-BdIta"}},
    {{"gothic", "avant", nullptr},
     {"URWGothic-Book", "URWGothic-Demi", "URWGothic-BookOblique", "URWGothic-DemiOblique"}},
    {{"chancery", nullptr},
     {"Z003-MediumItalic", "Z003-MediumItalic", "Z003-MediumItalic", "Z003-MediumItalic"}},
    {{"symbol", nullptr},
     {"StandardSymbolsPS", "StandardSymbolsPS", "StandardSymbolsPS", "StandardSymbolsPS"}},
    {{"dingbat", "wingding", "webding", nullptr}, {"D050000L", "D050000L", "D050000L", "D050000L"}},
    {{"times", "roman", "serif", "georgia", "cambria", "garamond"},
     {"NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusRoman-BoldItalic"}},
};
// This is the default family and also the mark for "nothing matched yet": Face compares against
// its address.
constexpr Family kSans = {
    {nullptr},
    {"NimbusSans-Regular", "NimbusSans-Bold", "NimbusSans-Italic", "NimbusSans-BoldItalic"}};

const char* const kDirs[] = {"/usr/share/fonts/opentype/urw-base35/",
                             "/usr/share/fonts/type1/urw-base35/"};
const char* const kExts[] = {".otf", ".t1"};
// Indexed by the same style number as Family::files, so both must keep the order regular, bold,
// italic, bold italic.
const char* const kFallbacks[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf"};

class Fonts {
 public:
  static Fonts& Get() {
    static Fonts fonts;
    return fonts;
  }
  // Callers lock this before Face and keep it until they are done with the returned face, since
  // another call could resize it or replace its loaded glyph.
  std::mutex mutex;

  // The face for a font, or nullptr when no font file is at hand.
  FT_Face Face(const Font& f) {
    if (!lib_) return nullptr;
    std::string name;
    for (char c : f.face) {
      // Stops at an embedded NUL, so that bytes after the terminator cannot match a key.
      if (c == 0) break;
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const Family* fam = &kSans;
    for (const Family& cand : kFamilies) {
      for (const char* k : cand.keys)
        if (k && name.find(k) != std::string::npos) {
          fam = &cand;
          break;
        }
      if (fam != &kSans) break;
    }
    // The "serif" key would send these names to the Roman family. Names with "mono" or "narrow"
    // keep their match, so "DejaVu Sans Mono" stays monospaced.
    if (name.find("sans") != std::string::npos && fam != &kSans &&
        name.find("mono") == std::string::npos && name.find("narrow") == std::string::npos)
      fam = &kSans;  // "MS Sans Serif", "Microsoft Sans Serif"
    // Weight 700 with italic gives 1 + 2 = 3, the bold italic entry.
    const int style = (f.weight >= 600 ? 1 : 0) + (f.italic ? 2 : 0);
    const std::string key = std::string(fam->files[style]);
    auto it = faces_.find(key);
    // A null entry counts as a hit too: a failed search is remembered and the disk is not searched
    // again.
    if (it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    for (const char* dir : kDirs)
      for (const char* ext : kExts) {
        const std::string path = std::string(dir) + fam->files[style] + ext;
        // Once a face is open, the remaining candidates are skipped; a file that FreeType rejects
        // leaves the way free for the next one.
        if (!face && ::access(path.c_str(), R_OK) == 0 &&
            FT_New_Face(lib_, path.c_str(), 0, &face) != 0)
          face = nullptr;
      }
    if (!face && ::access(kFallbacks[style], R_OK) == 0 &&
        FT_New_Face(lib_, kFallbacks[style], 0, &face) != 0)
      face = nullptr;
    // Bitmap-only faces are dropped, because Draw needs outlines that scale to any size.
    if (face && !FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      face = nullptr;
    }
    faces_[key] = face;
    return face;
  }

  FT_Library lib() const { return lib_; }

 private:
  Fonts() {
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
  }
  ~Fonts() {
    // Faces go before the library, since FT_Done_FreeType would destroy them along with it.
    for (auto& [k, f] : faces_)
      if (f) FT_Done_Face(f);
    if (lib_) FT_Done_FreeType(lib_);
  }
  FT_Library lib_ = nullptr;
  std::map<std::string, FT_Face> faces_;
};

// Sets the face's size for a font; gives the em size in pixels and the
// cell's ascent and descent.
bool SetSize(FT_Face face, const Font& f, double& em, double& ascent, double& descent) {
  double asc = face->ascender, desc = -face->descender;
  // Windows takes the cell height from these OS/2 values. Faces without that table, such as Type 1
  // fonts, keep the general ascender and descender.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
  }
  if (asc + desc <= 0) {
    asc = face->units_per_EM * 0.8;
    desc = face->units_per_EM * 0.2;
  }
  const double upem = face->units_per_EM ? face->units_per_EM : 1000;
  double h = f.height;
  if (h == 0) h = 16;  // the default font height
  // With 1000 units per em, ascent 900 and descent 300, a height of 24 gives an em of 20, ascent
  // 18 and descent 6; a height of -24 gives an em of 24.
  em = h < 0 ? -h : h * upem / (asc + desc);
  // Written as a negation so that NaN fails as well. On failure em is already overwritten, but
  // ascent and descent are not.
  if (!(em >= 1) || em > kMaxEm) return false;
  ascent = asc * em / upem;
  descent = desc * em / upem;
  // FreeType takes 26.6 fixed-point points; at 72 dpi a point is one pixel, so an em of 20 is
  // passed as 1280.
  const auto size = static_cast<FT_F26Dot6>(std::lround(em * 64));
  return FT_Set_Char_Size(face, size, size, 72, 72) == 0;
}

FT_UInt Glyph(FT_Face face, char32_t c) {
  FT_UInt g = FT_Get_Char_Index(face, c);
  // Symbol text arrives as 0xF000 plus the byte; a face without that range is asked for the bare
  // byte, so 0xF041 is retried as 0x41. A result of 0 is the face's missing-glyph index.
  if (!g && c >= 0xF000 && c <= 0xF0FF) g = FT_Get_Char_Index(face, c - 0xF000);
  return g;
}

double Advance(FT_Face face, FT_UInt g) {
  FT_Fixed adv = 0;
  // Needs SetSize first, as the result is in pixels at the current size, in 16.16 fixed point.
  // Hinting is off here as in Draw, so advances match the drawn outlines.
  if (FT_Get_Advance(face, g, FT_LOAD_NO_HINTING, &adv) != 0) return 0;
  return adv / 65536.0;
}

struct SpanCtx {
  int w, h;
  const std::function<void(int, int)>* pixel;
};

void Spans(int y, int count, const FT_Span* spans, void* user) {
  auto* c = static_cast<SpanCtx*>(user);
  if (y < 0 || y >= c->h) return;
  for (int i = 0; i < count; ++i) {
    // Antialiased coverage becomes a yes or no: a pixel counts when it is at least about half
    // covered.
    if (spans[i].coverage < 128) continue;
    // A span at x = -2 with length 5 is cut to pixels 0, 1 and 2.
    const int x0 = std::max(0, static_cast<int>(spans[i].x));
    const int x1 = std::min(c->w, static_cast<int>(spans[i].x) + static_cast<int>(spans[i].len));
    for (int x = x0; x < x1; ++x) (*c->pixel)(x, y);
  }
}

}  // namespace

bool Available() {
  Fonts& fonts = Fonts::Get();
  std::lock_guard lock(fonts.mutex);
  // A default Font has an empty name, so this tests the regular sans face or its fallback.
  return fonts.Face(Font{}) != nullptr;
}

bool Measure(const Font& f, const std::u32string& text, const std::vector<double>& dx,
             Metrics& out) {
  Fonts& fonts = Fonts::Get();
  std::lock_guard lock(fonts.mutex);
  FT_Face face = fonts.Face(f);
  if (!face) return false;
  if (!SetSize(face, f, out.emSize, out.ascent, out.descent)) return false;
  out.advance = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    out.advance += i < dx.size() ? dx[i] : Advance(face, Glyph(face, text[i]));
  return true;
}

void Draw(const Font& f, const std::u32string& text, const std::vector<double>& dx, double x,
          double y, int w, int h, const std::function<void(int, int)>& pixel,
          const std::function<bool(std::uint64_t)>& spend) {
  Fonts& fonts = Fonts::Get();
  std::lock_guard lock(fonts.mutex);
  FT_Face face = fonts.Face(f);
  if (!face || w <= 0 || h <= 0) return;
  double em, ascent, descent;
  if (!SetSize(face, f, em, ascent, descent)) return;
  const double th = f.escapement * M_PI / 180;
  // Screen y grows downward, hence the minus: at 90 degrees the direction is (0, -1) and the text
  // climbs.
  const double ux = std::cos(th), uy = -std::sin(th);  // the baseline's direction on the screen
  const double slop = 2 * em + 4;
  double pen = 0;
  SpanCtx ctx{w, h, &pixel};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const FT_UInt g = Glyph(face, text[i]);
    const double adv = i < dx.size() ? dx[i] : Advance(face, g);
    const double gx = x + pen * ux, gy = y + pen * uy;
    // The pen moves before any skip below, so that an undrawn glyph still keeps its place in the
    // line.
    pen += adv;
    // Glyphs that cannot reach the region are skipped unloaded.
    if (gx < -slop || gy < -slop || gx > w + slop || gy > h + slop) continue;
    // A flat charge for each glyph near the region, taken before it is loaded; a refusal ends the
    // whole string.
    if (!spend(2000)) return;
    // The outline, rotated, flipped to the screen's downward y, moved to its
    // place; then rasterised into the region only.
    FT_Matrix rot;
    rot.xx = static_cast<FT_Fixed>(std::lround(std::cos(th) * 65536));
    rot.xy = static_cast<FT_Fixed>(std::lround(-std::sin(th) * 65536));
    rot.yx = static_cast<FT_Fixed>(std::lround(std::sin(th) * 65536));
    rot.yy = rot.xx;
    FT_Set_Transform(face, &rot, nullptr);
    const FT_Error err = FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING);
    // The face is cached and shared, so the rotation must not stay on it for later calls.
    FT_Set_Transform(face, nullptr, nullptr);
    if (err != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    FT_Outline& outline = face->glyph->outline;
    FT_Matrix flip = {65536, 0, 0, -65536};
    FT_Outline_Transform(&outline, &flip);
    FT_Outline_Translate(&outline, static_cast<FT_Pos>(std::lround(gx * 64)),
                         static_cast<FT_Pos>(std::lround(gy * 64)));
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // The box is in 1/64 pixels, hence the factor 64. It encloses the curves' control points too,
    // so it never cuts off a visible part.
    if (box.xMax < 0 || box.yMax < 0 || box.xMin > w * 64L || box.yMin > h * 64L) continue;
    FT_Raster_Params params{};
    params.source = &outline;
    // Direct mode sends spans to the callback instead of a bitmap and works only with
    // antialiasing; the clip box is in whole pixels.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = Spans;
    params.user = &ctx;
    params.clip_box = {0, 0, w, h};
    FT_Outline_Render(fonts.lib(), &outline, &params);
  }
}

#endif

}  // namespace rt::loader::wmftext
