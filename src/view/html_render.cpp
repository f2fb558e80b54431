/*
 * Turns a display screen into one HTML page held in a string. renderHtml writes the head with the
 * style sheet, then a pre block for each screen, walking every line in runs of cells with equal
 * attributes and wrapping a coloured run in a single span. Cell bytes pass through the code page
 * 437 table and the title through the UTF-8 decoder; both then go through appendEscaped. The class
 * names that cellClasses writes must keep matching the rules that styleSheet emits.
 */
#include "view/html_render.h"

#include <cstddef>

#include "base/cp437.h"

namespace arealist {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The VGA text-mode palette, PC colours 0-15.
constexpr std::string_view kVgaColours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

void appendEscaped(std::string& out, char32_t codePoint) {
  switch (codePoint) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&#39;";
      return;
    default:
      // Carriage return is replaced too, and so are DEL and 0x80-0x9F; 0xA0, the no-break space,
      // is the first code point kept above that range.
      if ((codePoint < 0x20 && codePoint != '\t' && codePoint != '\n') ||
          (codePoint >= 0x7F && codePoint < 0xA0)) {
        codePoint = kReplacement;
      }
      appendUtf8(out, codePoint);
  }
}

// Decodes one UTF-8 sequence at `at`; sets `length` to the bytes it takes (1 for a
// byte that starts no well-formed sequence, which decodes as U+FFFD).
char32_t decodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = 1;
  if (lead < 0x80) {
    return lead;
  }
  std::size_t extra = 0;
  char32_t value = 0;
  char32_t least = 0;
  // 0xC0 and 0xC1 could only start over-long forms, so two-byte leads begin at 0xC2. A stray
  // continuation byte, 0x80-0xBF, falls through to the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07u;
    least = 0x10000;
  } else {
    return kReplacement;
  }
  // `at + extra` is the index of the last byte needed. For a lone 0xC3, 0 + 1 >= 1, so nothing is
  // read past the end.
  if (at + extra >= text.size()) {
    return kReplacement;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0u) != 0x80u) {
      return kReplacement;
    }
    // Each continuation byte adds six bits: 0xC3 0xBC gives (0x03 << 6) | 0x3C = 0xFC.
    value = (value << 6) | (next & 0x3Fu);
  }
  // `least` catches over-long forms that the lead byte does not give away: 0xE0 0x80 0xAF decodes
  // to 0x2F, below 0x800.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return kReplacement;
  }
  // Set only after every check has passed. On failure `length` stays 1, so the caller tries again
  // at the next byte: the surrogate 0xED 0xA0 0x80 becomes three replacement characters.
  length = extra + 1;
  return value;
}

// Built by appending: a literal put before a temporary string would be copied in
// front of it in place, which GCC 12 takes for an overlapping copy (-Wrestrict).
std::string cellClasses(const TextAttribute& attribute) {
  std::string classes = "f";
  // The masks keep the numbers within the rules of the style sheet, f0-f15 and b0-b7. Foreground
  // 14 on background 0 with blinking gives "f14 b0 k".
  classes += std::to_string(attribute.foreground & 15);
  classes += " b";
  classes += std::to_string(attribute.background & 7);
  if (attribute.blink) {
    classes += " k";
  }
  return classes;
}

std::string styleSheet() {
  std::string css =
      "body{margin:0;padding:1em;background:#000000}\n"
      ".screen{display:block;width:80ch;margin:0 0 1em 0;padding:0;overflow-x:auto;"
      "background:#000000;color:#aaaaaa;"
      "font-family:\"Perfect DOS VGA 437\",\"Px437 IBM VGA 8x16\",\"DejaVu Sans Mono\","
      "\"Liberation Mono\",monospace;font-size:16px;line-height:1.125;"
      "white-space:pre}\n";
  for (int c = 0; c < 16; ++c) {
    css += ".f" + std::to_string(c) +
           "{color:" + std::string(kVgaColours[static_cast<std::size_t>(c)]) + "}\n";
  }
  for (int c = 0; c < 8; ++c) {
    css += ".b" + std::to_string(c) +
           "{background:" + std::string(kVgaColours[static_cast<std::size_t>(c)]) + "}\n";
  }
  // With step-end the colour jumps instead of fading: the text shows for half the period and is
  // transparent for the other half, while its background stays.
  css +=
      ".k{animation:blink 1.07s step-end infinite}\n"
      "@keyframes blink{50%{color:transparent}}\n"
      "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
  return css;
}

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    appendEscaped(out, decodeUtf8(text, i, length));
    i += length;
  }
  return out;
}

std::string renderHtml(const DisplayScreen& screen, std::string_view title) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>";
  out += escapeHtml(title);
  out += "</title>\n<style>\n";
  out += styleSheet();
  out += "</style>\n</head>\n<body>\n";
  for (const Screen& shown : screen.screens) {
    // The parser drops one line feed straight after <pre>; writing it keeps an empty
    // first line.
    out += "<pre class=\"screen\">\n";
    for (const ScreenLine& line : shown.lines) {
      std::size_t i = 0;
      while (i < line.size()) {
        const TextAttribute& attribute = line[i].attribute;
        if (attribute.coloured) {
          out += "<span class=\"";
          out += cellClasses(attribute);
          out += "\">";
        }
        // `attribute` stays bound to the first cell of the run while `i` moves on. That cell
        // equals itself, so at least one cell is taken and the outer loop always advances.
        for (; i < line.size() && line[i].attribute == attribute; ++i) {
          appendEscaped(out, cp437ToCodePoint(line[i].byte));
        }
        if (attribute.coloured) {
          out += "</span>";
        }
      }
      out += '\n';
    }
    out += "</pre>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace arealist
