// ASCII forms and the stable hash.
#include "base/ascii_form.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>

namespace {

// The Russian, Ukrainian and Belarusian letters from U+0400 to U+045F, in
// a plain Latin spelling, capitals first (empty: left out).
const char* const kCyrillic[0x60] = {
    "E", "E", "Dj", "G", "Ye", "Dz", "I",  "Yi", "J",  "Lj",   "Nj", "C", "K", "I", "U",  "Dz",
    "A", "B", "V",  "G", "D",  "E",  "Zh", "Z",  "I",  "Y",    "K",  "L", "M", "N", "O",  "P",
    "R", "S", "T",  "U", "F",  "Kh", "Ts", "Ch", "Sh", "Shch", "",   "Y", "",  "E", "Yu", "Ya",
    "a", "b", "v",  "g", "d",  "e",  "zh", "z",  "i",  "y",    "k",  "l", "m", "n", "o",  "p",
    "r", "s", "t",  "u", "f",  "kh", "ts", "ch", "sh", "shch", "",   "y", "",  "e", "yu", "ya",
    "e", "e", "dj", "g", "ye", "dz", "i",  "yi", "j",  "lj",   "nj", "c", "k", "i", "u",  "dz",
};

}  // namespace

std::string AsciiForm(const std::string& utf8) {
  std::string ascii;
  const char* end = utf8.data() + utf8.size();
  for (const char* at = utf8.data(); at < end;) {
    unsigned char byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) {
      ascii += *at++;
      continue;
    }
    const char* next = g_utf8_find_next_char(at, end);
    if (!next) next = end;
    gunichar c = g_utf8_get_char_validated(at, next - at);
    if (c >= 0x400 && c < 0x460) {
      ascii += kCyrillic[c - 0x400];
    } else if (c == 0x490 || c == 0x491) {
      ascii += c == 0x490 ? "G" : "g";
    } else if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2)) {
      // GLib spells Latin letters with marks in ASCII, "?" for what it cannot.
      std::string one(at, next);
      gchar* spelt = g_str_to_ascii(one.c_str(), "C");
      if (spelt && std::string(spelt).find('?') == std::string::npos) ascii += spelt;
      g_free(spelt);
    }
    at = next;
  }
  return ascii;
}

std::string StableHash(const std::string& bytes) {
  // FNV-1a, 32 bits.
  std::uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hash));
  return text;
}
