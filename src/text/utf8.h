// UTF-8, the encoding of the world outside the disk: the terminal's characters
// and the host's file names. The one decoder and the one encoder of Tavin.
//
// The decoder goes a byte at a time, so a character may arrive in pieces:
// Utf8Length tells from the first byte how many there are, Utf8Follows whether
// the next byte belongs to the character, and DecodeUtf8 gives the character
// once all of its bytes are there. Everything is constexpr, so the code page
// 866 literals of text.h are decoded at compile time by the same rules.
#pragma once

namespace tavin {

// How many bytes a UTF-8 character that starts with `lead` has, 1 to 4; 0 when
// no character starts so (a continuation byte, or a lead of an overlong form or
// of a value past U+10FFFF).
constexpr int Utf8Length(unsigned char lead) {
  if (lead < 0xC2) return lead < 0x80 ? 1 : 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}

// Whether `byte` may stand at position `index` (1 to Utf8Length(lead) - 1) of
// a character that starts with `lead`. The second byte's range depends on the
// lead, which rules out overlong forms, surrogates and values past U+10FFFF.
constexpr bool Utf8Follows(unsigned char lead, int index, unsigned char byte) {
  unsigned char low = 0x80, high = 0xBF;
  if (index == 1) {
    switch (lead) {
      case 0xE0:
        low = 0xA0;
        break;
      case 0xED:
        high = 0x9F;
        break;
      case 0xF0:
        low = 0x90;
        break;
      case 0xF4:
        high = 0x8F;
        break;
      default:
        break;
    }
  }
  return byte >= low && byte <= high;
}

// The character of the `count` bytes at `bytes`: a whole character, its lead
// of length `count` and every other byte passed by Utf8Follows.
constexpr char32_t DecodeUtf8(const unsigned char* bytes, int count) {
  if (count == 1) return bytes[0];
  char32_t c = bytes[0] & (0x7F >> count);  // the lead's bits below its length mark
  for (int i = 1; i < count; ++i) c = (c << 6) | (bytes[i] & 0x3F);
  return c;
}

// The most bytes PutUtf8 puts: every code page 866 character is below U+10000.
inline constexpr int kMaxUtf8Bytes = 3;

// `c` (below U+10000) as UTF-8 at `out`; returns the byte count.
constexpr int PutUtf8(char32_t c, unsigned char* out) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 3;
}

}  // namespace tavin
