// interface-images: draws the browser interface's images (button sets, player
// icons, clock digits, now-playing pictures, backgrounds, spacer), the
// splash images the cover frame shows before a track has a cover, the
// placeholder cover of albums without one, and the
// host web site's header images into a host folder's html folder:
//   interface-images HTML_FOLDER
// Every image is drawn here; nothing is copied. Run by the build into the
// default files of a new host folder.

#include <gd.h>
#include <gdfontg.h>
#include <gdfontl.h>
#include <gdfontmb.h>
#include <gdfonts.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ImageDeleter {
  void operator()(gdImagePtr image) const noexcept { gdImageDestroy(image); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

struct Rgb {
  int r, g, b;
};

// Throws instead of returning null, so callers draw without a check. The canvas starts black, with
// blending on.
Image NewImage(int width, int height) {
  Image image(gdImageCreateTrueColor(width, height));
  if (!image) throw std::runtime_error("cannot create an image");
  gdImageAlphaBlending(image.get(), 1);
  return image;
}

// On a true-colour image this merely packs the three channels into an int. No palette entry is
// used up, so it can be called for each pixel, and the value is equally valid on another
// true-colour canvas.
int Colour(const Image& image, Rgb c) { return gdImageColorAllocate(image.get(), c.r, c.g, c.b); }

// t = 0 gives a and t = 1 gives b, with fractions cut off: 38 towards 120 at 0.35 is 66.7, stored
// as 66. t is not clamped, so callers must keep it from 0 to 1 for the channels to stay in range.
Rgb Mix(Rgb a, Rgb b, double t) {
  return Rgb{static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
             static_cast<int>(a.b + (b.b - a.b) * t)};
}

void VerticalGradient(const Image& image, Rgb top, Rgb bottom) {
  const int height = gdImageSY(image.get());
  for (int y = 0; y < height; ++y) {
    // Dividing by height - 1 gives the last row exactly the bottom colour; the max avoids dividing
    // by zero for an image one row high.
    const int colour = Colour(image, Mix(top, bottom, static_cast<double>(y) / std::max(1, height - 1)));
    gdImageLine(image.get(), 0, y, gdImageSX(image.get()) - 1, y, colour);
  }
}

// Writes the image as a GIF (palette of 256 colours), or as a JPEG for a
// ".jpg" name.
void Save(const Image& image, const fs::path& file) {
  // Creates the folder on demand, so the drawing functions can run in any order on an empty host
  // folder.
  fs::create_directories(file.parent_path());
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
  if (file.extension() == ".jpg") {
    gdImageJpeg(image.get(), out, 90);
  } else {
    // GIF holds at most 256 colours, so the true-colour picture is reduced first; the 1 turns on
    // dithering, which hides steps in the gradients.
    Image palette(gdImageCreatePaletteFromTrueColor(image.get(), 1, 256));
    gdImageGif(palette.get(), out);
  }
  std::fclose(out);
}

// Draws at four times the size and scales down, so edges are smooth.
constexpr int kScale = 4;
using Painter = std::function<void(const Image& canvas, int size_x, int size_y)>;

Image Smooth(int width, int height, const Painter& paint, const std::function<void(const Image&)>& background) {
  Image big = NewImage(width * kScale, height * kScale);
  background(big);
  paint(big, width * kScale, height * kScale);
  Image small = NewImage(width, height);
  gdImageCopyResampled(small.get(), big.get(), 0, 0, 0, 0, width, height, width * kScale, height * kScale);
  return small;
}

// The points are taken by value because gd wants a pointer to points it could change.
void Polygon(const Image& c, std::vector<gdPoint> points, int colour) {
  gdImageFilledPolygon(c.get(), points.data(), static_cast<int>(points.size()), colour);
}

// --- Button sets -----------------------------------------------------------

struct Theme {
  // The face runs from top to bottom; rim and glyph are the normal edge and symbol. In the lit
  // state, lit replaces both of these and is also mixed into the top of the face.
  Rgb top, bottom, rim, glyph, lit;
};

// Set n's pressed look is set n + 2 (mod 5): each set's theme is chosen so
// that its partner reads as the same button lit up.
const Theme kThemes[5] = {
    {{38, 70, 128}, {14, 28, 64}, {96, 140, 210}, {230, 238, 255}, {120, 220, 255}},    // 00 blue
    {{40, 104, 64}, {14, 44, 24}, {100, 180, 120}, {232, 255, 236}, {170, 255, 120}},   // 01 green
    {{70, 74, 86}, {22, 24, 30}, {128, 134, 150}, {236, 238, 244}, {110, 210, 255}},    // 02 steel
    {{128, 84, 24}, {60, 34, 8}, {210, 160, 80}, {255, 244, 224}, {255, 210, 90}},      // 03 amber
    {{60, 120, 170}, {20, 50, 90}, {150, 210, 255}, {255, 255, 255}, {160, 240, 255}},  // 04 steel, pressed
};

// Paints a rounded square over the whole canvas and leaves the corners outside it black. On the
// 256-pixel canvas the corner radius is 42, the inset 8 and the border 10, so the face inside has
// corners of radius 32.
void ButtonFace(const Image& c, const Theme& theme, bool lit) {
  const int w = gdImageSX(c.get());
  const int h = gdImageSY(c.get());
  gdImageFilledRectangle(c.get(), 0, 0, w, h, Colour(c, {0, 0, 0}));
  const int r = w / 6;
  // Serves as a colour table for the rows: the gradient doesn't change along x, so the loop below
  // reads just column 0.
  Image face = NewImage(w, h);
  VerticalGradient(face, lit ? Mix(theme.top, theme.lit, 0.35) : theme.top, theme.bottom);
  // Rounded square: the face copied inside a rim.
  const int rim = Colour(c, lit ? theme.lit : theme.rim);
  const int inset = w / 32;
  // Two overlapping bars make a cross, and the four discs that follow fill its notches to round
  // the corners.
  gdImageFilledRectangle(c.get(), inset + r, inset, w - inset - r, h - inset, rim);
  gdImageFilledRectangle(c.get(), inset, inset + r, w - inset, h - inset - r, rim);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {inset + r, inset + r}, {w - inset - r, inset + r}, {inset + r, h - inset - r}, {w - inset - r, h - inset - r}}) {
    gdImageFilledEllipse(c.get(), x, y, 2 * r, 2 * r, rim);
  }
  const int border = w / 24;
  const int x0 = inset + border, x1 = w - inset - border, y0 = inset + border, y1 = h - inset - border;
  const int ri = r - border;
  for (int y = y0; y <= y1; ++y) {
    const int colour = gdImageGetPixel(face.get(), 0, y);
    int dx = 0;
    // Shortens a row by the circle's curve. With ri = 32, the top row gets dx = 32; 16 rows lower,
    // the root of 1024 - 256 is cut to 27 and dx is 5; from row 32 on it is 0. The next line
    // mirrors this at the bottom.
    if (y < y0 + ri) dx = ri - static_cast<int>(std::sqrt(std::max(0.0, ri * ri - std::pow(y0 + ri - y, 2.0))));
    if (y > y1 - ri) dx = ri - static_cast<int>(std::sqrt(std::max(0.0, ri * ri - std::pow(y - (y1 - ri), 2.0))));
    gdImageLine(c.get(), x0 + dx, y, x1 - dx, y, colour);
  }
}

using Glyph = std::function<void(const Image& c, int w, int h, int colour)>;

// x is the left edge in both directions: the flat side when pointing right, the tip when pointing
// left. The triangle is size wide and twice that high, centred on y.
void Triangle(const Image& c, int x, int y, int size, bool right, int colour) {
  if (right) {
    Polygon(c, {{x, y - size}, {x + size, y}, {x, y + size}}, colour);
  } else {
    Polygon(c, {{x + size, y - size}, {x, y}, {x + size, y + size}}, colour);
  }
}

// Sits left of the middle, with its cone ending at about 43% of the width, so the volume and mute
// signs have room from 58% on.
void Speaker(const Image& c, int w, int h, int colour) {
  const int cx = w * 36 / 100, cy = h / 2;
  gdImageFilledRectangle(c.get(), cx - w / 6, cy - h / 12, cx - w / 14, cy + h / 12, colour);
  Polygon(c, {{cx - w / 12, cy - h / 12}, {cx + w / 14, cy - h / 4}, {cx + w / 14, cy + h / 4}, {cx - w / 12, cy + h / 12}},
          colour);
}

// The thickness belongs to the canvas and stays until it is changed, so a glyph that raises it
// sets it back to 1 for whatever is drawn next.
void Thick(const Image& c, int thickness) { gdImageSetThickness(c.get(), thickness); }

// Pairs each file-name suffix with its drawing; the list is built on the first call and then
// shared. Coordinates are percentages of the canvas. ButtonSets looks up "play", "pause" and
// "stop" by name for the lit state images, so renaming one of them would silently drop its state
// image.
const std::vector<std::pair<std::string, Glyph>>& Glyphs() {
  static const std::vector<std::pair<std::string, Glyph>> glyphs = {
      {"play", [](const Image& c, int w, int h, int k) { Triangle(c, w * 38 / 100, h / 2, w / 4, true, k); }},
      {"pause",
       [](const Image& c, int w, int h, int k) {
         gdImageFilledRectangle(c.get(), w * 33 / 100, h * 28 / 100, w * 45 / 100, h * 72 / 100, k);
         gdImageFilledRectangle(c.get(), w * 55 / 100, h * 28 / 100, w * 67 / 100, h * 72 / 100, k);
       }},
      {"stop",
       [](const Image& c, int w, int h, int k) {
         gdImageFilledRectangle(c.get(), w * 31 / 100, h * 31 / 100, w * 69 / 100, h * 69 / 100, k);
       }},
      {"prev",
       [](const Image& c, int w, int h, int k) {
         // The triangles are a fifth of the width each, so the second starts at 51%, where the
         // first ends; "next" mirrors this arrangement.
         gdImageFilledRectangle(c.get(), w * 24 / 100, h * 30 / 100, w * 30 / 100, h * 70 / 100, k);
         Triangle(c, w * 31 / 100, h / 2, w / 5, false, k);
         Triangle(c, w * 51 / 100, h / 2, w / 5, false, k);
       }},
      {"next",
       [](const Image& c, int w, int h, int k) {
         Triangle(c, w * 29 / 100, h / 2, w / 5, true, k);
         Triangle(c, w * 49 / 100, h / 2, w / 5, true, k);
         gdImageFilledRectangle(c.get(), w * 70 / 100, h * 30 / 100, w * 76 / 100, h * 70 / 100, k);
       }},
      {"explode",
       [](const Image& c, int w, int h, int k) {
         const int s = w / 7;
         for (const auto& [x, y] : std::vector<std::pair<int, int>>{{28, 28}, {72, 28}, {28, 72}, {72, 72}}) {
           gdImageFilledRectangle(c.get(), w * x / 100 - s / 2, h * y / 100 - s / 2, w * x / 100 + s / 2,
                                  h * y / 100 + s / 2, k);
         }
         gdImageFilledEllipse(c.get(), w / 2, h / 2, s, s, k);
       }},
      {"condense",
       [](const Image& c, int w, int h, int k) {
         // Trimming each block by 2 keeps the four apart: on a 256-pixel canvas the left ones span
         // 88 to 120 and the right ones 135 to 167.
         const int s = w / 7;
         for (const auto& [x, y] : std::vector<std::pair<int, int>>{{41, 41}, {59, 41}, {41, 59}, {59, 59}}) {
           gdImageFilledRectangle(c.get(), w * x / 100 - s / 2 + 2, h * y / 100 - s / 2 + 2, w * x / 100 + s / 2 - 2,
                                  h * y / 100 + s / 2 - 2, k);
         }
       }},
      {"preview",
       [](const Image& c, int w, int h, int k) {
         Thick(c, w / 24);
         gdImageEllipse(c.get(), w / 2, h / 2, w * 56 / 100, h * 32 / 100, k);
         gdImageFilledEllipse(c.get(), w / 2, h / 2, w / 6, h / 6, k);
         Thick(c, 1);
       }},
      {"alternate",
       [](const Image& c, int w, int h, int k) {
         // The upper shaft runs from 30% to 62% and its head starts there; the lower one is its
         // reverse, with the head's flat side meeting the shaft at 38%.
         gdImageFilledRectangle(c.get(), w * 30 / 100, h * 36 / 100, w * 62 / 100, h * 42 / 100, k);
         Triangle(c, w * 62 / 100, h * 39 / 100, w / 9, true, k);
         gdImageFilledRectangle(c.get(), w * 38 / 100, h * 58 / 100, w * 70 / 100, h * 64 / 100, k);
         Triangle(c, w * 27 / 100, h * 61 / 100, w / 9, false, k);
       }},
      {"optimize",
       [](const Image& c, int w, int h, int k) {
         // A tick: a short stroke down to (44%, 66%), then a longer one up from the same point.
         Thick(c, w / 14);
         gdImageLine(c.get(), w * 30 / 100, h * 52 / 100, w * 44 / 100, h * 66 / 100, k);
         gdImageLine(c.get(), w * 44 / 100, h * 66 / 100, w * 70 / 100, h * 34 / 100, k);
         Thick(c, 1);
       }},
      {"random",
       [](const Image& c, int w, int h, int k) {
         Thick(c, w / 28);
         gdImageRectangle(c.get(), w * 30 / 100, h * 30 / 100, w * 70 / 100, h * 70 / 100, k);
         Thick(c, 1);
         for (const auto& [x, y] : std::vector<std::pair<int, int>>{{40, 40}, {50, 50}, {60, 60}}) {
           gdImageFilledEllipse(c.get(), w * x / 100, h * y / 100, w / 12, w / 12, k);
         }
       }},
      {"shuffle",
       [](const Image& c, int w, int h, int k) {
         Thick(c, w / 18);
         gdImageLine(c.get(), w * 26 / 100, h * 36 / 100, w * 66 / 100, h * 64 / 100, k);
         gdImageLine(c.get(), w * 26 / 100, h * 64 / 100, w * 66 / 100, h * 36 / 100, k);
         Thick(c, 1);
         // The heads start at 64%, a little before the lines end at 66%, so they cover the blunt
         // line ends.
         Triangle(c, w * 64 / 100, h * 36 / 100, w / 10, true, k);
         Triangle(c, w * 64 / 100, h * 64 / 100, w / 10, true, k);
       }},
      {"loop",
       [](const Image& c, int w, int h, int k) {
         Thick(c, w / 18);
         // gd counts degrees clockwise from three o'clock, so the gap from 320 to 20 is at the
         // right, mostly above the middle. The arc ends near (67%, 36%), where the arrowhead's tip
         // is placed.
         gdImageArc(c.get(), w / 2, h / 2, w * 44 / 100, h * 44 / 100, 20, 320, k);
         Thick(c, 1);
         Triangle(c, w * 68 / 100, h * 36 / 100, w / 10, false, k);
       }},
      {"v-up",
       [](const Image& c, int w, int h, int k) {
         Speaker(c, w, h, k);
         // This bar is the same as the minus in "v-down"; the upright below turns it into a plus
         // centred on (67%, 50%).
         gdImageFilledRectangle(c.get(), w * 58 / 100, h * 47 / 100, w * 76 / 100, h * 53 / 100, k);
         gdImageFilledRectangle(c.get(), w * 64 / 100, h * 41 / 100, w * 70 / 100, h * 59 / 100, k);
       }},
      {"v-down",
       [](const Image& c, int w, int h, int k) {
         Speaker(c, w, h, k);
         gdImageFilledRectangle(c.get(), w * 58 / 100, h * 47 / 100, w * 76 / 100, h * 53 / 100, k);
       }},
      {"mute",
       [](const Image& c, int w, int h, int k) {
         Speaker(c, w, h, k);
         Thick(c, w / 22);
         gdImageLine(c.get(), w * 58 / 100, h * 41 / 100, w * 74 / 100, h * 59 / 100, k);
         gdImageLine(c.get(), w * 58 / 100, h * 59 / 100, w * 74 / 100, h * 41 / 100, k);
         Thick(c, 1);
       }},
      {"sleepwake",
       [](const Image& c, int w, int h, int k) {
         gdImageFilledEllipse(c.get(), w / 2, h / 2, w * 44 / 100, h * 44 / 100, k);
         const int bg = gdImageGetPixel(c.get(), w * 62 / 100, h * 40 / 100);
         (void)bg;
         // Cuts the disc to a crescent by covering part of it with the face's colour. The sample
         // at 20% of the width must lie on the face but outside the disc, which reaches from 28%
         // to 72%; inside it, the glyph colour would be read and no crescent would appear.
         gdImageFilledEllipse(c.get(), w * 60 / 100, h * 42 / 100, w * 36 / 100, h * 36 / 100,
                              gdImageGetPixel(c.get(), w * 20 / 100, h * 50 / 100));
       }},
      {"", [](const Image& c, int w, int h, int k) {
         Speaker(c, w, h, k);
         Thick(c, w / 30);
         // From 300 degrees through 0 to 60, so both waves bulge to the right, away from the
         // speaker.
         gdImageArc(c.get(), w * 50 / 100, h / 2, w * 24 / 100, h * 30 / 100, 300, 60, k);
         gdImageArc(c.get(), w * 50 / 100, h / 2, w * 40 / 100, h * 46 / 100, 300, 60, k);
         Thick(c, 1);
       }},
  };
  return glyphs;
}

// The lambdas capture by reference, which holds because Smooth calls them before it returns.
void DrawButton(const fs::path& file, const Theme& theme, const Glyph& glyph, bool lit) {
  const Image image = Smooth(
      64, 64,
      [&](const Image& c, int w, int h) { glyph(c, w, h, Colour(c, lit ? theme.lit : theme.glyph)); },
      [&](const Image& c) { ButtonFace(c, theme, lit); });
  Save(image, file);
}

// The player icons: a labelled plate, brighter for the selected player.
void DrawIcon(const fs::path& file, const Theme& theme, const std::string& label, bool selected) {
  // Drawn at its final size without Smooth, so the built-in bitmap font keeps its exact pixels.
  Image image = NewImage(80, 35);
  VerticalGradient(image, selected ? Mix(theme.top, theme.lit, 0.45) : theme.top, theme.bottom);
  const int rim = Colour(image, selected ? theme.lit : theme.rim);
  gdImageSetThickness(image.get(), selected ? 3 : 1);
  // One pixel in from the edge leaves room for the selected rim, which is 3 thick and so covers 0
  // to 79.
  gdImageRectangle(image.get(), 1, 1, 78, 33, rim);
  gdImageSetThickness(image.get(), 1);
  gdFontPtr font = gdFontGetMediumBold();
  // Centres the label: with a font 7 wide, "Winamp" takes 42 pixels and starts at (80 - 42) / 2 =
  // 19. Longer labels have to stay within the 80-pixel plate.
  const int x = (80 - font->w * static_cast<int>(label.size())) / 2;
  std::string text = label;
  gdImageString(image.get(), font, x, (35 - font->h) / 2, reinterpret_cast<unsigned char*>(text.data()),
                Colour(image, selected ? theme.lit : theme.glyph));
  Save(image, file);
}

// Writes 33 files for each of the five sets: 18 glyphs, 3 lit states and 6 player icons in two
// versions, such as 00_play.gif, 00_playing.gif, 00_cdj.gif and 00_cdjS.gif.
void ButtonSets(const fs::path& web) {
  const std::vector<std::pair<std::string, std::string>> icons = {
      {"cdj", "CDJ"}, {"Audrey", "Audrey"}, {"Winamp", "Winamp"}, {"wmp", "WMP"}, {"Slimp3", "SliMP3"}, {"Custom", "Custom"}};
  for (int set = 0; set < 5; ++set) {
    const std::string prefix = "0" + std::to_string(set);
    const Theme& theme = kThemes[set];
    const fs::path folder = web / "buttons";
    for (const auto& [name, glyph] : Glyphs()) {
      // The speaker's image without a state is the set's name alone.
      const std::string file = name.empty() ? prefix + ".gif" : prefix + "_" + name + ".gif";
      DrawButton(folder / file, theme, glyph, false);
    }
    for (const auto& [state, plain] : std::vector<std::pair<std::string, std::string>>{
             {"playing", "play"}, {"paused", "pause"}, {"stopped", "stop"}}) {
      for (const auto& [name, glyph] : Glyphs()) {
        // The state image is the plain button's own glyph in the lit look, so "playing" shows the
        // same triangle as "play".
        if (name == plain) DrawButton(folder / (prefix + "_" + state + ".gif"), theme, glyph, true);
      }
    }
    for (const auto& [icon, label] : icons) {
      DrawIcon(folder / (prefix + "_" + icon + ".gif"), theme, label, false);
      DrawIcon(folder / (prefix + "_" + icon + "S.gif"), theme, label, true);
    }
  }
}

// --- Clock digits ----------------------------------------------------------

// Seven segments a to g of each digit.
constexpr const char* kSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};

// Letters run clockwise from the top: a top, b and c the right side, d bottom, e and f the left
// side, g the middle; another letter draws nothing. On a 96 × 128 canvas t is 13 and m is 12, so
// segment a covers x 25 to 71 and y 12 to 25, and b starts where a ends.
void Segment(const Image& c, char segment, int w, int h, int colour) {
  const int t = w / 7;  // thickness
  const int m = w / 8;  // margin
  const int x0 = m, x1 = w - m, y0 = m, y1 = h - m, ym = h / 2;
  switch (segment) {
    case 'a': gdImageFilledRectangle(c.get(), x0 + t, y0, x1 - t, y0 + t, colour); break;
    case 'b': gdImageFilledRectangle(c.get(), x1 - t, y0 + t, x1, ym - t / 2, colour); break;
    case 'c': gdImageFilledRectangle(c.get(), x1 - t, ym + t / 2, x1, y1 - t, colour); break;
    case 'd': gdImageFilledRectangle(c.get(), x0 + t, y1 - t, x1 - t, y1, colour); break;
    case 'e': gdImageFilledRectangle(c.get(), x0, ym + t / 2, x0 + t, y1 - t, colour); break;
    case 'f': gdImageFilledRectangle(c.get(), x0, y0 + t, x0 + t, ym - t / 2, colour); break;
    case 'g': gdImageFilledRectangle(c.get(), x0 + t, ym - t / 2, x1 - t, ym + t / 2, colour); break;
    default: break;
  }
}

void Digits(const fs::path& web) {
  const fs::path folder = web / "numbers";
  const Rgb lit{120, 230, 255}, dim{40, 64, 80}, back{4, 8, 16};
  const auto digit = [&](const std::string& segments, Rgb on, const fs::path& file) {
    Save(Smooth(
             24, 32,
             [&](const Image& c, int w, int h) {
               // The seven segments are first drawn faintly, like the unlit parts of a real
               // display; the digit's own segments then go over them, so this order matters.
               for (const char s : std::string("abcdefg")) Segment(c, s, w, h, Colour(c, {18, 26, 36}));
               for (const char s : segments) Segment(c, s, w, h, Colour(c, on));
             },
             [&](const Image& c) { gdImageFilledRectangle(c.get(), 0, 0, gdImageSX(c.get()), gdImageSY(c.get()), Colour(c, back)); }),
         file);
  };
  for (int d = 0; d <= 9; ++d) digit(kSegments[d], lit, folder / ("10_num" + std::to_string(d) + ".gif"));
  // A zero in the dim colour, on the same canvas size as the lit digits, so swapping the two moves
  // nothing on the page.
  digit(kSegments[0], dim, folder / "10_flash0.gif");
  // The colon, on a narrower canvas than the digits but equally high, with its dots the same
  // distance above and below the middle.
  Save(Smooth(
           18, 32,
           [&](const Image& c, int w, int h) {
             gdImageFilledEllipse(c.get(), w / 2, h * 32 / 100, w / 4, w / 4, Colour(c, lit));
             gdImageFilledEllipse(c.get(), w / 2, h * 68 / 100, w / 4, w / 4, Colour(c, lit));
           },
           [&](const Image& c) { gdImageFilledRectangle(c.get(), 0, 0, gdImageSX(c.get()), gdImageSY(c.get()), Colour(c, back)); }),
       folder / "10_flashC.gif");
}

// --- Pictures, backgrounds, spacer -------------------------------------------

void Pictures(const fs::path& web) {
  const Rgb hues[7] = {{60, 140, 255}, {90, 220, 140}, {255, 170, 60}, {220, 90, 200}, {240, 80, 80}, {90, 210, 230}, {200, 200, 90}};
  for (int n = 0; n < 7; ++n) {
    Image image = NewImage(211, 45);
    // Darkens the hue by 72% for the top of the picture: {60, 140, 255} becomes {16, 39, 71}.
    VerticalGradient(image, Mix(hues[n], {0, 0, 0}, 0.72), {6, 8, 14});
    // Bars are 6 wide and start every 8 pixels; the last covers 204 to 209 and so still fits the
    // width of 211.
    for (int bar = 0; bar < 26; ++bar) {
      // Lies between 0.25 and 0.95, which makes bars 5 to 19 pixels tall above their foot at 42. n
      // shifts the phase, so the seven pictures differ, yet each run draws the same ones.
      const double level = 0.25 + 0.7 * std::fabs(std::sin(bar * 0.7 + n * 1.3) * std::cos(bar * 0.23 + n));
      const int top = 42 - static_cast<int>(level * 20);
      // Lower bars are paler: a level of 0.25 is mixed 75% towards white.
      gdImageFilledRectangle(image.get(), 4 + bar * 8, top, 9 + bar * 8, 42, Colour(image, Mix(hues[n], {255, 255, 255}, 1.0 - level)));
    }
    std::string text = "Now Playing";
    gdFontPtr font = gdFontGetGiant();
    // Right-aligned with 6 pixels to spare: with a font 9 wide, the 11 characters take 99 and
    // start at 106.
    gdImageString(image.get(), font, 211 - font->w * static_cast<int>(text.size()) - 6, 4,
                  reinterpret_cast<unsigned char*>(text.data()), Colour(image, {250, 250, 255}));
    Save(image, web / "images" / ("0" + std::to_string(n) + "_cvg.gif"));
  }
  Image blank = NewImage(5, 5);
  // A new palette image has index 0 in each pixel, and the first colour allocated gets index 0.
  // Marking that colour transparent therefore makes the whole picture transparent without drawing
  // anything.
  Image palette(gdImageCreate(5, 5));
  const int clear = gdImageColorAllocate(palette.get(), 0, 0, 0);
  gdImageColorTransparent(palette.get(), clear);
  // This image doesn't go through Save, so its folder is made here.
  fs::create_directories(web / "images");
  std::FILE* out = std::fopen((web / "images" / "blank5x5.gif").c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write blank5x5.gif");
  gdImageGif(palette.get(), out);
  std::fclose(out);
}

// Tiled backgrounds of the three tones d (dark), m (medium) and l (light).
void Backgrounds(const fs::path& web) {
  const std::vector<std::pair<std::string, Rgb>> tones = {{"d", {10, 14, 26}}, {"m", {36, 46, 70}}, {"l", {70, 84, 112}}};
  for (const auto& [tone, base] : tones) {
    Image image = NewImage(64, 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        // The wave runs along the diagonal and repeats every 32 pixels, so a 64-pixel tile holds
        // two full periods and joins its neighbours without a seam. Another tile size should stay
        // a multiple of 32.
        const double wave = 0.5 + 0.5 * std::sin((x + y) * 3.14159 / 16.0);
        // The lightest stripe is 8% towards white: {10, 14, 26} rises to {29, 33, 44}.
        gdImageSetPixel(image.get(), x, y, Colour(image, Mix(base, Mix(base, {255, 255, 255}, 0.08), wave)));
      }
    }
    Save(image, web / "backs" / (tone + "01_bg.gif"));
  }
}

// --- Splash images ------------------------------------------------------------

// The splash images: square JPEGs as large as the largest cover row, each a
// picture of its own with the program's name at the foot.
constexpr int kSplashSize = 400;

// `text` in the giant built-in font, enlarged `times` and smoothed, centred
// on x with its top at y.
void BigText(const Image& image, const std::string& text, int x, int y, int times, Rgb colour) {
  // Draws the text once at its natural size on a transparent scrap image, then enlarges that onto
  // the picture. The extra 2 in each direction leave a clear pixel around the text, so its
  // smoothed edges can fade out.
  gdFontPtr font = gdFontGetGiant();
  const int w = font->w * static_cast<int>(text.size()) + 2;
  const int h = font->h + 2;
  Image small(gdImageCreateTrueColor(w, h));
  if (!small) throw std::runtime_error("cannot create an image");
  // Blending must be off here: with it on, the transparent fill below would leave the black canvas
  // as it is, and the text would arrive in a black box.
  gdImageAlphaBlending(small.get(), 0);
  gdImageSaveAlpha(small.get(), 1);
  gdImageFilledRectangle(small.get(), 0, 0, w, h, gdImageColorAllocateAlpha(small.get(), 0, 0, 0, gdAlphaTransparent));
  std::string copy = text;
  gdImageString(small.get(), font, 1, 1, reinterpret_cast<unsigned char*>(copy.data()),
                gdImageColorAllocateAlpha(small.get(), colour.r, colour.g, colour.b, gdAlphaOpaque));
  // The target blends, so the clear parts let the picture show through. "kvoMusic" in a 9 × 15
  // font makes a 74 × 17 scrap; three times that is 222 × 51, placed from x - 111.
  gdImageCopyResampled(image.get(), small.get(), x - w * times / 2, y, 0, 0, w * times, h * times, w, h);
}

void SplashName(const Image& image) {
  // The black copy, 2 pixels right and down, is a shadow, so it must come before the light one.
  BigText(image, "kvoMusic", kSplashSize / 2 + 2, kSplashSize - 62, 3, {0, 0, 0});
  BigText(image, "kvoMusic", kSplashSize / 2, kSplashSize - 64, 3, {240, 244, 255});
}

// Paints from the largest disc inwards, each smaller one covering the middle of the last; the
// other way round, just the outer colour would remain. Pixels beyond the radius are left alone.
void RadialGradient(const Image& c, Rgb inner, Rgb outer, int cx, int cy, int radius) {
  for (int r = radius; r > 0; r -= 2) {
    const int colour = Colour(c, Mix(inner, outer, static_cast<double>(r) / radius));
    gdImageFilledEllipse(c.get(), cx, cy, 2 * r, 2 * r, colour);
  }
}

// A record on a turntable's dark mat, its label lit.
void RecordSplash(const fs::path& file) {
  Image image = Smooth(
      kSplashSize, kSplashSize,
      [](const Image& c, int w, int h) {
        // On the 1600-pixel canvas the record's radius is 640 and its centre is at 704, so it ends
        // at 1344, or 336 in the finished picture, where SplashName's text begins.
        const int cx = w / 2, cy = h * 44 / 100, r = w * 40 / 100;
        gdImageFilledEllipse(c.get(), cx + w / 60, cy + h / 60, 2 * r, 2 * r, Colour(c, {4, 4, 8}));
        gdImageFilledEllipse(c.get(), cx, cy, 2 * r, 2 * r, Colour(c, {16, 16, 20}));
        // Light caught by the grooves, then the grooves over it.
        gdImageFilledArc(c.get(), cx, cy, 2 * r * 94 / 100, 2 * r * 94 / 100, 205, 230, Colour(c, {40, 42, 52}), gdPie);
        // Lies 180 degrees from the wedge above, so the two glints run through the centre like
        // light from one side.
        gdImageFilledArc(c.get(), cx, cy, 2 * r * 94 / 100, 2 * r * 94 / 100, 25, 50, Colour(c, {34, 36, 44}), gdPie);
        Thick(c, 2);
        // Rings run from 96% of the radius down to just above 40%, where the label area begins,
        // one every fortieth of the radius.
        for (int g = r * 96 / 100; g > r * 40 / 100; g -= r / 40) {
          // The remainder varies the grey from 22 to 34 without random numbers: g = 614 gives 4298
          // % 13 = 8 and so shade 30.
          const int shade = 22 + (g * 7 % 13);
          gdImageEllipse(c.get(), cx, cy, 2 * g, 2 * g, Colour(c, {shade, shade, shade + 4}));
        }
        Thick(c, 1);
        // Wipes the inner ends of the glints before the label goes on; the label is smaller, 36%
        // against 40%, so a dark ring stays around it.
        gdImageFilledEllipse(c.get(), cx, cy, 2 * r * 40 / 100, 2 * r * 40 / 100, Colour(c, {16, 16, 20}));
        RadialGradient(c, {255, 196, 80}, {200, 70, 40}, cx, cy, r * 36 / 100);
        gdImageFilledEllipse(c.get(), cx, cy, r / 14, r / 14, Colour(c, {10, 10, 14}));
      },
      [](const Image& c) { VerticalGradient(c, {34, 40, 60}, {6, 8, 14}); });
  SplashName(image);
  Save(image, file);
}

// Equaliser bars and their reflection under a night sky.
void EqualiserSplash(const fs::path& file) {
  Image image = Smooth(
      kSplashSize, kSplashSize,
      [](const Image& c, int w, int h) {
        const int bars = 12, base = h * 62 / 100, gap = w / 90;
        // Takes the gaps off before dividing: at 1600 wide, (1344 - 11 × 17) / 12 gives bars 96
        // wide, which stay within the 8% margins.
        const int width = (w * 84 / 100 - gap * (bars - 1)) / bars;
        for (int b = 0; b < bars; ++b) {
          const double level = 0.2 + 0.75 * std::fabs(std::sin(b * 0.55 + 0.4) * std::cos(b * 0.21));
          const int x = w * 8 / 100 + b * (width + gap);
          // The level lies between 0.2 and 0.95, so a bar has 2 to 13 cells, and the mixing shares
          // below stay under 1.
          const int cells = static_cast<int>(level * 14);
          for (int k = 0; k < cells; ++k) {
            const Rgb colour = Mix({60, 220, 160}, {255, 90, 80}, k / 13.0);
            // Cells stack upwards from the base, 40 canvas pixels each at this size; trimming 8 at
            // the top and bottom leaves the dark gaps between them.
            const int y = base - (k + 1) * h / 40;
            gdImageFilledRectangle(c.get(), x, y + h / 200, x + width, y + h / 40 - h / 200, Colour(c, colour));
            // The reflection runs downwards at half the cell height and fades from 70% to at most
            // 94% of the dark tone. Thirteen cells end at 1252 of 1600, above the name.
            const int ry = base + k * h / 80;
            gdImageFilledRectangle(c.get(), x, ry + h / 400, x + width, ry + h / 80 - h / 400,
                                   Colour(c, Mix(colour, {8, 10, 24}, 0.7 + k * 0.02)));
          }
        }
      },
      [](const Image& c) {
        VerticalGradient(c, {20, 24, 64}, {4, 6, 16});
        const int w = gdImageSX(c.get()), h = gdImageSY(c.get());
        for (int s = 0; s < 60; ++s) {
          // Remainders of large multiples scatter the stars over the upper half, the same way in
          // each run: on the 1600-pixel canvas star 1 lands at (1519, 729). Bars are painted later
          // and cover the stars behind them.
          const int x = (s * 7919) % w, y = (s * 104729) % (h / 2);
          gdImageFilledEllipse(c.get(), x, y, w / 200 + s % 3 * 2, w / 200 + s % 3 * 2, Colour(c, {200, 210, 255}));
        }
      });
  SplashName(image);
  Save(image, file);
}

// Two beamed notes over a staff.
void NotesSplash(const fs::path& file) {
  Image image = Smooth(
      kSplashSize, kSplashSize,
      [](const Image& c, int w, int h) {
        const int line = Colour(c, {150, 120, 200});
        Thick(c, w / 240);
        for (int k = 0; k < 5; ++k) {
          // The lines lie at 30, 37, 44, 51 and 58% of the height, so the note heads at 58% and
          // 51% sit exactly on the lowest two.
          const int y = h * 30 / 100 + k * h * 7 / 100;
          gdImageLine(c.get(), w * 6 / 100, y, w * 94 / 100, y, line);
        }
        const int ink = Colour(c, {250, 236, 255});
        const int rx = w * 9 / 100, ry = h * 6 / 100;
        const int x1 = w * 33 / 100, y1 = h * 58 / 100, x2 = w * 66 / 100, y2 = h * 51 / 100;
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{x1, y1}, {x2, y2}}) {
          gdImageFilledEllipse(c.get(), x, y, 2 * rx, 2 * ry, ink);
        }
        const int stem = w * 2 / 100;
        // Stems end at the right edge of their heads. Both are 36% of the height long, so the beam
        // joining their tops slants by the same 7% as the heads.
        gdImageFilledRectangle(c.get(), x1 + rx - stem, h * 22 / 100, x1 + rx, y1, ink);
        gdImageFilledRectangle(c.get(), x2 + rx - stem, h * 15 / 100, x2 + rx, y2, ink);
        Polygon(c, {{x1 + rx - stem, h * 22 / 100}, {x2 + rx, h * 15 / 100}, {x2 + rx, h * 23 / 100}, {x1 + rx - stem, h * 30 / 100}},
                ink);
      },
      [](const Image& c) {
        const int w = gdImageSX(c.get()), h = gdImageSY(c.get());
        // Filled with the gradient's outer colour, so the corners beyond its radius join it
        // without a visible edge.
        gdImageFilledRectangle(c.get(), 0, 0, w, h, Colour(c, {24, 10, 40}));
        RadialGradient(c, {110, 50, 150}, {24, 10, 40}, w / 2, h * 40 / 100, w * 60 / 100);
      });
  SplashName(image);
  Save(image, file);
}

// The placeholder of an album without a published cover: an empty sleeve
// with a question mark.
void NoCover(const fs::path& file) {
  Image image = Smooth(
      kSplashSize, kSplashSize,
      [](const Image& c, int w, int h) {
        const int rim = Colour(c, {90, 100, 130});
        Thick(c, w / 60);
        // The sleeve ends at 80% of the height, above the caption, which starts at 336 of 400, or
        // 84%.
        gdImageRectangle(c.get(), w * 14 / 100, h * 8 / 100, w * 86 / 100, h * 80 / 100, rim);
        const int ink = Colour(c, {170, 180, 210});
        const int cx = w / 2, cy = h * 34 / 100, r = w * 12 / 100;
        // The hook drawn with a round pen from nine o'clock round to six.
        const int pen = w / 20;
        // y grows downwards, so rising angles turn clockwise: 180 is left, 270 top, 360 right and
        // 450 bottom. The one-degree steps overlap and form a smooth stroke.
        for (int degree = 180; degree <= 450; ++degree) {
          const double a = degree * 3.14159265 / 180.0;
          gdImageFilledEllipse(c.get(), cx + static_cast<int>(r * std::cos(a)), cy + static_cast<int>(r * std::sin(a)),
                               pen, pen, ink);
        }
        // Continues from the hook's end at (cx, cy + r), as wide as the pen; the dot's centre lies
        // one more radius below the stem, which leaves a gap between them.
        gdImageFilledRectangle(c.get(), cx - pen / 2, cy + r, cx + pen / 2, cy + r * 2, ink);
        gdImageFilledEllipse(c.get(), cx, cy + r * 3, w / 16, w / 16, ink);
      },
      [](const Image& c) { VerticalGradient(c, {36, 40, 56}, {10, 12, 20}); });
  BigText(image, "No Cover", kSplashSize / 2, kSplashSize - 64, 3, {200, 206, 224});
  Save(image, file);
}

void Splashes(const fs::path& web) {
  RecordSplash(web / "splash" / "record.jpg");
  EqualiserSplash(web / "splash" / "equaliser.jpg");
  NotesSplash(web / "splash" / "notes.jpg");
  // The placeholder goes to the album covers' folder, apart from the three splash images.
  NoCover(web / "albumcovers" / "notfnd.jpg");
}

// The host web site's header images: its logo, clock and sun pictures.
void HostImages(const fs::path& html) {
  Image logo = NewImage(133, 25);
  VerticalGradient(logo, {40, 60, 100}, {10, 16, 30});
  std::string name = "kvohost";
  gdImageString(logo.get(), gdFontGetLarge(), 8, 5, reinterpret_cast<unsigned char*>(name.data()), Colour(logo, {240, 244, 255}));
  Save(logo, html / "kesmall.jpg");
  // Shared frame of the small header pictures: a 25 × 25 image on a flat dark ground, so each
  // painter draws just its subject, on a 100 × 100 canvas.
  const auto round = [&](const fs::path& file, const Painter& paint) {
    Save(Smooth(25, 25, paint,
                [](const Image& c) { gdImageFilledRectangle(c.get(), 0, 0, gdImageSX(c.get()), gdImageSY(c.get()), Colour(c, {10, 16, 30})); }),
         file);
  };
  round(html / "clock.gif", [](const Image& c, int w, int h) {
    gdImageFilledEllipse(c.get(), w / 2, h / 2, w * 90 / 100, h * 90 / 100, Colour(c, {230, 236, 248}));
    Thick(c, w / 16);
    // The hands point straight up and to the right, with the upright one longer, so the clock
    // shows three o'clock.
    gdImageLine(c.get(), w / 2, h / 2, w / 2, h * 20 / 100, Colour(c, {20, 30, 50}));
    gdImageLine(c.get(), w / 2, h / 2, w * 72 / 100, h / 2, Colour(c, {20, 30, 50}));
    Thick(c, 1);
  });
  for (const bool rise : {true, false}) {
    round(html / (rise ? "sunrise.gif" : "sunset.gif"), [rise](const Image& c, int w, int h) {
      // From 180 to 360 degrees is the upper half of the disc, so the sun stands on the horizon
      // bar drawn next.
      gdImageFilledArc(c.get(), w / 2, h * 70 / 100, w * 70 / 100, h * 70 / 100, 180, 360, Colour(c, {255, 190, 60}), gdArc);
      gdImageFilledRectangle(c.get(), 0, h * 70 / 100, w, h * 74 / 100, Colour(c, {255, 140, 40}));
      const int k = Colour(c, {255, 240, 200});
      if (rise) {
        // The arrow tells the two pictures apart: its tip is at 4% for sunrise and at 30% for
        // sunset. Both stay above the sun, whose top is at 35%.
        Polygon(c, {{w / 2, h * 4 / 100}, {w * 38 / 100, h * 20 / 100}, {w * 62 / 100, h * 20 / 100}}, k);
      } else {
        Polygon(c, {{w / 2, h * 30 / 100}, {w * 38 / 100, h * 14 / 100}, {w * 62 / 100, h * 14 / 100}}, k);
      }
    });
  }
}

}  // namespace

// Returns 2 for a wrong call and 1 for a failure. The first exception ends the run, and images
// saved before it stay in the folder.
int main(int argc, char** argv) try {
  if (argc != 2) {
    std::cerr << "usage: interface-images HTML_FOLDER\n";
    return 2;
  }
  const fs::path html = argv[1];
  // The program's own images go into this subfolder, while HostImages writes straight into the
  // html folder.
  const fs::path web = html / "kvoMusic";
  ButtonSets(web);
  Digits(web);
  Pictures(web);
  Backgrounds(web);
  Splashes(web);
  HostImages(html);
  return 0;
} catch (const std::exception& error) {
  std::cerr << "interface-images: " << error.what() << "\n";
  return 1;
}
